// Pictures of the window for a person to look at (not compared): the start state, a loaded
// section with its secrets masked and shown, the site menu open. They go to screenshots/ in the
// test's build folder; each must have the window's size and show more than one colour.
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <iostream>
#include <set>

#include "tests/tools/sessioneditor/editor_test_support.h"

namespace orvo::edtest {
namespace {

class Screenshots : public EditorTest {
 protected:
  void Keep(const char* name, const QPixmap& picture) {
    const QString folder = QStringLiteral(ORVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png");
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    const QImage back(path);
    EXPECT_EQ(back.size(), form().size()) << name;
    std::set<QRgb> colours;
    for (int y = 0; y < back.height() && colours.size() < 2; y += 7)
      for (int x = 0; x < back.width() && colours.size() < 2; x += 7) colours.insert(back.pixel(x, y));
    EXPECT_GT(colours.size(), 1u) << name << " is all one colour";
  }
};

TEST_F(Screenshots, OfTheWindow) {
  Settle();
  Keep("start", form().grab());

  WriteFile(Path("sessions.ini"),
            "[PRODUCTION]\nDevID=0a1b2c3d-dev\nAppID=Example-App-PRD-0123\nCertID=PRD-cert-0123456789\n"
            "SiteID=77\nGlobalID=EBAY-DE\nToken=AgAAAA**AQAAAA**aAAAAA**example-token**line\n"
            "TradingURL=https://api.ebay.com/ws/api.dll\nEPSURL=https://api.ebay.com/ws/api.dll\n"
            "FindingURL=https://svcs.ebay.com/services/search/FindingService/v1\n[SANDBOX]\nDevID=sandbox\n");
  Open(Path("sessions.ini"));
  Settle();
  Keep("section-masked", form().grab());
  ShowSecrets(true);
  Settle();
  Keep("section-shown", form().grab());

  QLineEdit* site = Line("SiteIdEdit");
  QTest::mouseClick(site, Qt::LeftButton, {}, QPoint(20, site->height() / 2));
  Settle();
  auto* menu = W<QMenu>("PM1");
  ASSERT_TRUE(menu->isVisible());
  // The menu is a window of its own: painted onto the picture where it opened.
  QPixmap picture = form().grab();
  {
    QPainter p(&picture);
    p.drawPixmap(form().mapFromGlobal(menu->pos()), menu->grab());
  }
  menu->hide();
  Keep("site-menu", picture);
}

}  // namespace
}  // namespace orvo::edtest
