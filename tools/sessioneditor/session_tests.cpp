// The test buttons: the current section, unsaved edits included, tried against the services
// with one of the window's components. A test changes the open document (the current section)
// but never the file, and leaves the changed flag alone. Calls run synchronously in the window's
// thread, bounded by the time-out and attempts of the component's HTTP settings.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/datetime.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/inifile.h>
#include <orvo/tools/sessioneditor/main_form.h>

namespace orvo {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A local date-time in the short date-and-time form of the user's locale.
QString LocalDateTimeText(TDateTime local) {
  DateTimeParts p;
  if (!TryDecodeDateTime(local, p)) throw EConvertError("the time stamp lies outside the years a date can hold");
  const QDateTime at(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.millisecond));
  return QLocale::system().toString(at, QLocale::ShortFormat);
}

QString Excerpt(const std::u16string& answer) { return QString::fromStdU16String(editor::AnswerExcerpt(answer)); }

// The wait cursor while a call runs.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

bool TMainForm::PrepareTest(TeBay& component) {
  const std::string section = Banner();
  if (section.empty()) return false;
  SaveSection(section);
  component.Session()->LoadFromINI(*Mif, section);  // the check below says what is missing
  return true;
}

bool TMainForm::CheckSession(TeBay& component) {
  if (component.IsSessionValid()) return true;
  ShowMessage(QStringLiteral("Session data invalid !"));
  return false;
}

bool TMainForm::CallService(TeBay& component) {
  bool ok;
  {
    BusyCursor busy;
    ok = component.Call();
  }
  if (!ok) ShowMessage(QStringLiteral("eBay request error: ") + Q(component.Error().EStr));
  return ok;
}

void TMainForm::RunTestSteps(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("eBay request error: ") + QString::fromUtf8(e.what()));
  }
}

// Trading: the official time, then the user of the token when there is one.
void TMainForm::Button6Click() {
  TeBayTrading& c = *eBayTrading1_;
  if (!PrepareTest(c) || !CheckSession(c)) return;
  RunTestSteps([&] {
    c.GeteBayOfficialTime().Request()->Clear();
    if (!CallService(c)) return;
    const TDateTime local = c.GeteBayOfficialTime().Response()->Timestamp()->AsLocalDateTime();
    ShowMessage(QStringLiteral("GeteBayOfficialTime Success ! (") + LocalDateTimeText(local) + QStringLiteral(")"));
    if (IsBlank(c.Session()->getToken())) return;
    c.GetUser().Request()->Clear();
    if (!CallService(c)) return;
    ShowMessage(QStringLiteral("GetUser Success ! (UserId : ") +
                Q(c.GetUser().Response()->User()->UserID()->GetW3CValue()) + QStringLiteral(")"));
  });
}

// Shopping takes a token of another kind now: the button only says so.
void TMainForm::Button9Click() { ShowMessage(QStringLiteral("A RESfull session token is now required")); }

// Finding: a search by keywords; nothing of the answer is shown.
void TMainForm::Button3Click() {
  TeBayFinding& c = *eBayFinding1_;
  if (!PrepareTest(c) || !CheckSession(c)) return;
  RunTestSteps([&] {
    TeBayF_FindItemsByKeywordsRequest* request = c.findItemsByKeywords().Request();
    request->Clear();
    request->keywords()->SetW3CValue("apple");
    if (!CallService(c)) return;
    ShowMessage(QStringLiteral("Finding - findItemsByKeywords Success..."));
  });
}

// Product / Meta: the compatibilities of one product, filtered by make, then the search names of
// a category from Product Metadata. Only a Motors session is tried, and that comes before the
// session check; the second call runs only after the first succeeded.
void TMainForm::Button4Click() {
  TeBayProduct& product = *eBayProduct1_;
  const std::string section = Banner();
  if (!PrepareTest(product)) return;
  if (product.Session()->getGlobalID() != "EBAY-MOTOR") {
    ShowMessage(QStringLiteral("Product service API requires EBAY MOTOR Production session parameters"));
    return;
  }
  if (!CheckSession(product)) return;
  RunTestSteps([&] {
    TeBayP_GetProductCompatibilitiesRequest* request = product.getProductCompatibilities().Request();
    request->Clear();  // one filter entry however often the button is pressed
    request->productIdentifier()->ePID()->SetW3CValue("76715700");
    request->applicationPropertyFilter()->New()->propertyName()->SetW3CValue("Make");
    request->applicationPropertyFilter()->Last()->value()->New()->text()->value()->SetW3CValue("Honda");
    if (!CallService(product)) return;
    ShowMessage(QStringLiteral("Product - getProductCompatibilities Success : \r\n") +
                Excerpt(product.XMLResponse(true, false)));

    TeBayProductMeta& meta = *eBayProductMeta1_;
    meta.Session()->LoadFromINI(*Mif, section);  // the section as the first call had it
    if (!CheckSession(meta)) return;
    TeBayPM_GetCompatibilitySearchNamesRequest* names = meta.getCompatibilitySearchNames().Request();
    names->Clear();
    names->categoryId()->SetW3CValue("170577");
    if (!CallService(meta)) return;
    ShowMessage(QStringLiteral("Produc Meta - getCompatibilitySearchNames Success : \r\n") +
                Excerpt(meta.XMLResponse(true, false)));
  });
}

// Merchandising: the deals for a keyword, with the start of the answer.
void TMainForm::Button7Click() {
  TeBayMerchandising& c = *eBayMerchandising1_;
  if (!PrepareTest(c) || !CheckSession(c)) return;
  RunTestSteps([&] {
    TeBayM_GetDealsRequest* request = c.getDeals().Request();
    request->Clear();
    request->keywords()->SetW3CValue("apple");
    if (!CallService(c)) return;
    ShowMessage(QStringLiteral("Merchandising - getDeals Success : \r\n") + Excerpt(c.XMLResponse(true, false)));
  });
}

}  // namespace orvo
