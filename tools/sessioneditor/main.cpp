// ORVOSessionEditor: creates, edits and saves session settings files section by section, and
// tries a section against the services.
#include <QApplication>

#include <orvo/tools/sessioneditor/editor_units.h>
#include <orvo/tools/sessioneditor/main_form.h>

int main(int argc, char** argv) {
  orvo::editor::EditorUnitsScope units;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ORVOSessionEditor"));
  int result;
  {
    orvo::TMainForm MainForm;
    MainForm.show();
    result = QApplication::exec();
  }
  return result;
}
