// The editor's start-up as its program runs it, up to the first showing of the window.
#include "bench/tools/sessioneditor/first_shown.h"
#include <orvo/tools/sessioneditor/editor_units.h>
#include <orvo/tools/sessioneditor/main_form.h>

int main(int argc, char** argv) {
  orvo::editor::EditorUnitsScope units;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ORVOSessionEditor"));
  orvo::TMainForm MainForm;
  return orvo::bench::RunUntilFirstShown(MainForm);
}
