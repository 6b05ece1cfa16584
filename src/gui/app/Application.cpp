#include "gui/app/Application.h"
#include <QApplication>
#include <QMainWindow>
namespace morvane {
int RunApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("Morvane");
  w.showMaximized();
  return app.exec();
}
}  // namespace morvane
