// ORVOSessionEditor: creates, edits and saves session settings files section by section, and
// tries a section against the services.
//
//   ORVOSessionEditor [--help] [--version] [Qt options, e.g. -platform NAME]
//
// Exit code: the window's, or 1 when there is no display to open it on.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/tools/sessioneditor/editor_units.h>
#include <orvo/tools/sessioneditor/main_form.h>

#ifndef ORVO_VERSION_TEXT
#define ORVO_VERSION_TEXT "4.68"
#endif

namespace {

constexpr char kProgram[] = "ORVOSessionEditor";

bool IsSet(const char* name) {
  const char* v = ::getenv(name);
  return v && *v;
}

// The platforms Qt will try, separated by ';': from -platform, else QT_QPA_PLATFORM, else "".
std::string PlatformNames(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
  const char* env = ::getenv("QT_QPA_PLATFORM");
  return env ? env : "";
}

// The window needs a display where each platform Qt may try is one of a desktop (the default
// is one); a platform of another kind (offscreen, say) needs none.
bool DisplayMissing(std::string_view platforms) {
  do {
    const std::string_view p = platforms.substr(0, platforms.find(';'));
    platforms.remove_prefix(std::min(platforms.size(), p.size() + 1));
    if (p.starts_with("xcb")) {
      if (IsSet("DISPLAY")) return false;
    } else if (p.starts_with("wayland")) {
      if (IsSet("WAYLAND_DISPLAY")) return false;
    } else if (p.empty()) {
      if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return false;
    } else {
      return false;
    }
  } while (!platforms.empty());
  return true;
}

// While the application starts, Qt's messages are held back: a platform that cannot be opened
// ends in a fatal message (which would abort the program and suggest reinstalling it), and the
// program says instead, in one line, that there is no display it can use.
QtMessageHandler gPrevious = nullptr;
std::vector<std::pair<QtMsgType, std::string>>* gHeld = nullptr;
std::string* gLastWarning = nullptr;

void StartUpMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const std::string line = text.toStdString();
  if (type != QtFatalMsg) {
    gHeld->emplace_back(type, line);
    if (type == QtWarningMsg || type == QtCriticalMsg) *gLastWarning = line;
    return;
  }
  const std::string reason = gLastWarning->empty() ? line.substr(0, line.find('\n')) : *gLastWarning;
  const std::string out = std::string(kProgram) + ": cannot open a window on this display (" + reason + ")\n";
  (void)!::write(STDERR_FILENO, out.data(), out.size());
  ::_exit(1);  // the start-up cannot go on; nothing is left to finish
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("usage: %s [--help] [--version] [Qt options, e.g. -platform NAME]\n"
                  "Creates, edits and saves session settings files and tries a section against the services.\n"
                  "Needs a display (DISPLAY or WAYLAND_DISPLAY); without one it says so and exits with 1.\n",
                  kProgram);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s %s\n", kProgram, ORVO_VERSION_TEXT);
      return 0;
    }
  }
  if (DisplayMissing(PlatformNames(argc, argv))) {
    std::fprintf(stderr, "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one\n",
                 kProgram);
    return 1;
  }

  orvo::editor::EditorUnitsScope units;
  std::vector<std::pair<QtMsgType, std::string>> held;
  std::string lastWarning;
  gHeld = &held;
  gLastWarning = &lastWarning;
  gPrevious = qInstallMessageHandler(StartUpMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(gPrevious);
  if (gPrevious)
    for (const auto& [type, text] : held) gPrevious(type, QMessageLogContext(), QString::fromStdString(text));
  gHeld = nullptr;
  gLastWarning = nullptr;

  QApplication::setApplicationName(QStringLiteral("ORVOSessionEditor"));
  int result;
  {
    orvo::TMainForm MainForm;
    MainForm.show();
    result = QApplication::exec();
  }
  return result;
}
