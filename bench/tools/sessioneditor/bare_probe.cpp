// The reference: a bare Qt Widgets program showing an empty main window of the editor's size.
#include <QMainWindow>

#include "bench/tools/sessioneditor/first_shown.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(949, 672);
  return orvo::bench::RunUntilFirstShown(window);
}
