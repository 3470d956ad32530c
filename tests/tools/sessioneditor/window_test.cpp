// The editor window as it is laid out: names, captions, shortcuts, hints, the order of menus,
// tool bar, fields and buttons, and the site menu through the real pop-up.
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

#include "tests/tools/sessioneditor/editor_test_support.h"

namespace orvo::edtest {
namespace {

// Checks the editor form against tables of expected strings and against the geometry its layout
// produces. Widgets and actions are looked up by object name through the fixture's helpers, then
// compared row by row, so the order of a table is often the order the window must show. Positions
// are compared through Top, which brings widgets with different parents into one coordinate
// system. The last two tests send real mouse events, and each waits with Settle before it reads
// what the form made of them.
class Window : public EditorTest {
 protected:
  // The y position of a widget in the window's coordinates.
  int Top(QWidget* w) const { return w->mapTo(form_.get(), QPoint(0, 0)).y(); }
  // Goes by the buddy link, not by position: a label that merely stands beside the field is not
  // found, and the result is then null.
  QLabel* LabelOf(QWidget* field) const {
    for (QLabel* l : form_->findChildren<QLabel*>())
      if (l->buddy() == field) return l;
    return nullptr;
  }
};

// The table holds one row per action. Each expectation carries the action's name, since the same
// comparison runs for eight rows and a bare mismatch would not say which one failed.
TEST_F(Window, CommandsWithTheirCaptionsShortcutsAndHints) {
  const struct {
    const char* name;
    const char* caption;
    const char* shortcut;
    const char* tooltip;
    const char* statusTip;
  } rows[] = {
      {"FileNew1", "&New", "Ctrl+N", "New", "Create a new file"},
      {"FileOpen1", "&Open", "Ctrl+O", "Open", "Open a file"},
      {"FileSave1", "&Save", "Ctrl+S", "Save", "Save current file"},
      {"FileSaveAs1", "Save &As...", "", "Save As", "Save current file with different name"},
      {"FileExit1", "E&xit", "", "Exit", "Exit application"},
      {"EditCut1", "Cu&t", "Ctrl+X", "Cut", "Cuts the selection and puts it on the Clipboard"},
      {"EditCopy1", "&Copy", "Ctrl+C", "Copy", "Copies the selection and puts it on the Clipboard"},
      {"EditPaste1", "&Paste", "Ctrl+V", "Paste", "Inserts Clipboard contents"},
  };
  auto* bar = W<QToolBar>("ToolBar1");
  for (const auto& r : rows) {
    QAction* a = Act(r.name);
    // An ASSERT rather than an EXPECT, because the lines below dereference the action.
    ASSERT_NE(a, nullptr) << r.name;
    EXPECT_EQ(a->text().toStdString(), r.caption) << r.name;
    // PortableText spells the keys the same on each platform and in each language. An action
    // without a shortcut gives an empty string, so the empty rows demand that there is none.
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText).toStdString(), r.shortcut) << r.name;
    EXPECT_EQ(a->toolTip().toStdString(), r.tooltip) << r.name;
    EXPECT_EQ(a->statusTip().toStdString(), r.statusTip) << r.name;
    // The tool button is the same action: its tooltip is the short hint.
    if (QWidget* button = bar->widgetForAction(a)) {
      // Reached only for actions the tool bar carries. widgetForAction gives null for the others,
      // such as FileSaveAs1 and FileExit1, which the order test below expects in the File menu
      // alone.
      EXPECT_EQ(button->toolTip().toStdString(), r.tooltip) << r.name;
    }
  }
  // A new document has no file name: Save is disabled.
  EXPECT_FALSE(Act("FileSave1")->isEnabled());
  EXPECT_TRUE(Act("FileSaveAs1")->isEnabled());
}

TEST_F(Window, MenusAndToolBarInOrder) {
  // Turns separators into "-", so that one vector comparison covers the order, the number of
  // entries and the place of each separator.
  auto names = [](const QList<QAction*>& actions) {
    std::vector<std::string> out;
    for (QAction* a : actions) out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    return out;
  };
  const QList<QAction*> menus = form().menuBar()->actions();
  // Must stop the test on a mismatch, since menus[0] and menus[1] are indexed below.
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text().toStdString(), "&File");
  EXPECT_EQ(menus[0]->statusTip().toStdString(), "File related commands");
  EXPECT_EQ(names(menus[0]->menu()->actions()),
            (std::vector<std::string>{"FileNew1", "FileOpen1", "FileSave1", "FileSaveAs1", "-", "FileExit1"}));
  EXPECT_EQ(menus[1]->text().toStdString(), "&Edit");
  EXPECT_EQ(menus[1]->statusTip().toStdString(), "Edit commands");
  EXPECT_EQ(names(menus[1]->menu()->actions()), (std::vector<std::string>{"EditCut1", "EditCopy1", "EditPaste1"}));
  EXPECT_EQ(names(W<QToolBar>("ToolBar1")->actions()),
            (std::vector<std::string>{"FileNew1", "FileOpen1", "FileSave1", "-", "EditCut1", "EditCopy1", "EditPaste1"}));
  // Counts children instead of calling statusBar(), which would create a bar if the window had
  // none and so hide its absence.
  EXPECT_EQ(form().findChildren<QStatusBar*>().size(), 1);
}

// The 21 rows stand in the order expected from top to bottom. The test walks them once and
// requires each field to start lower than the one before, with the reference point moved where the
// scroll box begins and ends.
TEST_F(Window, FieldsInLayoutOrderWithTheirLabels) {
  const struct {
    const char* name;
    const char* label;
  } rows[] = {
      {"DevIdEdit", "DevID :"},
      {"AppIdEdit", "AppID :"},
      {"CertIdEdit", "CertID :"},
      {"SiteIdEdit", "SiteID :"},
      {"GlobalIdEdit", "GlobalID :"},
      {"TradingUrlEdit", "Trading URL :"},
      {"EPSUrlEdit", "EpsURL :"},
      {"ShoppingUrlEdit", "ShoppingURL :"},
      {"FindingUrlEdit", "FindingURL :"},
      {"ProductUrlEdit", "ProductURL :"},
      {"ProductMetaUrlEdit", "ProductMetaURL :"},
      {"BestMatchUrlEdit", "BestMatchURL :"},
      {"MerchandisingURLEdit", "MerchandisingURL :"},
      {"ClientAlertURLEdit", "ClientAlertURL :"},
      {"FeedbackURLEdit", "FeedbackURL :"},
      {"BulkDataURLEdit", "BulkDataURL :"},
      {"FileTransferURLEdit", "FileTransferURL :"},
      {"ReturnMgtEdit", "ReturnMgtURL :"},
      {"ResoCaseMgtEdit", "ResolutionCaseMgtURL :"},
      {"BPMgtEdit", "BusinessPoliciesMgtURL :"},
      {"TokenEdit", "Token :"},
  };
  auto* scroll = W<QScrollArea>("ScrollBox1");
  // Starts at -1 so that a first field at y 0 still passes the strict comparison.
  int previous = -1;
  for (size_t k = 0; k < std::size(rows); ++k) {
    auto* field = W<QWidget>(rows[k].name);
    ASSERT_NE(field, nullptr) << rows[k].name;
    QLabel* label = LabelOf(field);
    ASSERT_NE(label, nullptr) << rows[k].name;
    EXPECT_EQ(label->text().toStdString(), rows[k].label);
    EXPECT_TRUE(label->font().bold()) << rows[k].name;
    // Rows 6 to 20 are the addresses of the scroll box, in order; the rest lie around it.
    const bool inScroll = k >= 5 && k < 20;
    // Compared with inScroll instead of merely expected true, so a field fails both when it is
    // missing from the scroll box and when it is wrongly inside it.
    EXPECT_EQ(scroll->widget()->isAncestorOf(field), inScroll) << rows[k].name;
    if (k == 5) previous = -1;  // the scroll box has coordinates of its own
    // The last pixel row of the scroll box. With a box at y 200 and 300 high, previous becomes
    // 499, and the token field must start at 500 or lower.
    if (k == 20) previous = Top(scroll) + scroll->height() - 1;
    // Fields in the box are measured against its content widget, so the result does not depend on
    // how far the box is scrolled.
    const int top = inScroll ? field->mapTo(scroll->widget(), QPoint(0, 0)).y() : Top(field);
    EXPECT_GT(top, previous) << rows[k].name;
    previous = top;
    // Index 4 is the last field above the box. As the tops grow strictly up to here, this one
    // comparison holds for all five.
    if (k == 4) {
      EXPECT_LT(Top(field), Top(scroll)) << "the five rows come before the scroll box";
    }
  }
  EXPECT_TRUE(qobject_cast<QLineEdit*>(W<QWidget>("DevIdEdit")));
  EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(W<QWidget>("TokenEdit")));
  // The fields and the token stretch with the window's width.
  const int fieldWidth = Line("AppIdEdit")->width(), tokenWidth = W<QWidget>("TokenStack")->width();
  // Both widths were taken before this resize. The height stays at the 672 that the next test
  // expects of a new window, so only the width grows, and Settle lets the layout reach the nested
  // widgets before they are measured again.
  form().resize(1200, 672);
  Settle();
  EXPECT_GT(Line("AppIdEdit")->width(), fieldWidth);
  EXPECT_GT(W<QWidget>("TokenStack")->width(), tokenWidth);
}

TEST_F(Window, LeftColumnBannerAndClientArea) {
  EXPECT_EQ(form().windowTitle().toStdString(), "ORVO eBay Session file Editor");
  EXPECT_EQ(form().size(), QSize(949, 672));
  EXPECT_EQ(W<QWidget>("LeftColumn")->width(), 193);
  auto* banner = W<QLabel>("Panel3");
  EXPECT_TRUE(banner->font().bold());
  EXPECT_TRUE(banner->font().italic());
  EXPECT_EQ(W<QPushButton>("Button1")->text().toStdString(), "Add");
  EXPECT_EQ(W<QPushButton>("Button2")->text().toStdString(), "Delete");
  // The section list must start above its Add button; further down the group box must start below
  // Delete.
  EXPECT_LT(Top(W<QWidget>("lbSection")), Top(W<QWidget>("Button1")));
  auto* group = W<QGroupBox>("GroupBox1");
  EXPECT_EQ(group->title().toStdString(), "Test && Validate :");  // shows one "&"
  EXPECT_LT(Top(W<QWidget>("Button2")), Top(group));
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
  } buttons[] = {
      {"Button6", "Trading", ""},
      {"Button9", "Shopping", "Production Only"},
      {"Button3", "Finding", "Production Only"},
      {"Button4", "Product / Meta", "Ebay Motors Only : GlobalId = EBAY-MOTOR"},
      {"Button7", "Merchandising", "Production Only"},
  };
  int previous = -1;
  for (const auto& b : buttons) {
    auto* button = W<QPushButton>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_TRUE(group->isAncestorOf(button)) << b.name;
    EXPECT_EQ(button->text().toStdString(), b.caption);
    // An empty hint in the table is a demand too: Button6 must have no status tip.
    EXPECT_EQ(button->statusTip().toStdString(), b.hint) << b.name;
    EXPECT_TRUE(button->isEnabled()) << b.name;
    // Strictly greater, so two buttons side by side at the same height fail: the group is one
    // column in table order.
    EXPECT_GT(Top(button), previous) << b.name;
    previous = Top(button);
  }
}

// The status bar shows the long hint of what the pointer is over.
TEST_F(Window, StatusBarShowsTheHintUnderThePointer) {
  // Without a position QTest aims at the widget's centre. Qt sends the status tip when the pointer
  // enters the widget, so the message can be read only after the events have run.
  QTest::mouseMove(W<QPushButton>("Button4"));
  Settle();
  EXPECT_EQ(form().statusBar()->currentMessage().toStdString(), "Ebay Motors Only : GlobalId = EBAY-MOTOR");
  // Moving on to a second widget shows that its hint replaces the first one. The tool button has
  // the hint from its action.
  QTest::mouseMove(W<QToolBar>("ToolBar1")->widgetForAction(Act("FileNew1")));
  Settle();
  EXPECT_EQ(form().statusBar()->currentMessage().toStdString(), "Create a new file");
}

// Every entry of the site menu, opened by a click into the site id field, puts its id there.
TEST_F(Window, SiteMenuEntriesPutTheirIdIntoTheField) {
  // Captions are compared exactly, spacing included, and are also the key by which the entry is
  // found below. A caption changed in the menu has to be changed here as well.
  const std::pair<const char*, const char*> entries[] = {
      {"United States - US - 0", "0"},          {"US eBay Motors - 100", "100"},
      {"Australia - AU -15", "15"},             {"Austria - AT - 16", "16"},
      {"Belgium (Dutch) - BENL - 123", "123"},  {"Belgium (French) - BEFR - 23", "23"},
      {"Canada - CA - 2", "2"},                 {"China - CN - 223", "223"},
      {"France - FR - 71", "71"},               {"Germany - DE - 77", "77"},
      {"Hong Kong - HK - 201", "201"},          {"Ireland - IE - 205", "205"},
      {"India - IN - 203", "203"},              {"Italy - IT -101", "101"},
      {"Malaysia - MY - 207", "207"},           {"Netherlands - NL - 146", "146"},
      {"Phillipines - PH - 211", "211"},        {"Poland - PL - 212", "212"},
      {"Singapore - SG - 216", "216"},          {"Spain - ES - 186", "186"},
      {"Sweden - SE - 218", "218"},             {"Switzerland - CH - 193", "193"},
      {"Taiwan - TW - 196", "196"},             {"United Kingdom - UK - 3", "3"},
  };
  QLineEdit* site = Line("SiteIdEdit");
  auto* menu = W<QMenu>("PM1");
  std::vector<std::string> captions;
  for (QAction* a : menu->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  std::vector<std::string> want;
  for (size_t k = 0; k < std::size(entries); ++k) {
    // The separator follows the first two entries, which makes 25 expected items out of 24 sites.
    if (k == 2) want.push_back("-");
    want.push_back(entries[k].first);
  }
  EXPECT_EQ(captions, want);

  // Cleared before the loop, so the true value expected after it must have been set while the loop
  // ran.
  form().Save = false;
  for (const auto& [caption, id] : entries) {
    site->setText(QStringLiteral("999"));  // differs from every id
    // The same point serves for the click and for the expected menu position. Qt shifts a pop-up
    // that would leave the screen, so the position check also needs room for the menu there.
    const QPoint at(12, site->height() / 2);
    QTest::mouseClick(site, Qt::LeftButton, {}, at);
    Settle();
    // Ends the test if the menu did not open, since the click on an entry below would then mean
    // nothing.
    ASSERT_EQ(QApplication::activePopupWidget(), menu) << caption;
    EXPECT_EQ(menu->pos(), site->mapToGlobal(at)) << "the menu opens at the pointer";
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromUtf8(caption)) entry = a;
    ASSERT_NE(entry, nullptr) << caption;
    // actionGeometry is in the menu's own coordinates, so the click can go to the menu itself and
    // takes the path of a user's click instead of triggering the action directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    Settle();
    EXPECT_EQ(site->text().toStdString(), id) << caption;
    // A menu still open here would let the next round's pop-up check pass without its click having
    // opened anything.
    EXPECT_FALSE(menu->isVisible());
  }
  EXPECT_TRUE(form().Save) << "a menu choice is a change of the field";
  // The field still takes typed text.
  TypeInto(site, "42");
  // The last menu choice left "3" in the field, so exactly "42" means the typed text replaced it.
  EXPECT_EQ(site->text().toStdString(), "42");
}

}  // namespace
}  // namespace orvo::edtest
