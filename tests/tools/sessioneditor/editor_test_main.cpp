// The main of the editor's tests: a QApplication on Qt's offscreen platform, and a scratch
// home for what Qt and the library keep per user (runtime folder, settings, the credential key
// file), so that a run leaves nothing behind and no two runs share a key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <QApplication>
#include <QtGlobal>
#include <filesystem>
#include <string>

#include <orvo/tools/sessioneditor/editor_units.h>

namespace {

// The offscreen platform says, for every popup and box, what it cannot do; nothing else is
// dropped.
QtMessageHandler gQtDefault = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  gQtDefault(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/orvo_editor_home_XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string home = tmpl;
  for (const char* sub : {"/runtime", "/config", "/cache", "/data"}) ::mkdir((home + sub).c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("ORVO_KEY_FILE", (home + "/session.key").c_str(), 1);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  gQtDefault = qInstallMessageHandler(QuietOffscreen);
  ::testing::InitGoogleTest(&argc, argv);
  int result;
  {
    orvo::editor::EditorUnitsScope units;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVOSessionEditor"));
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
