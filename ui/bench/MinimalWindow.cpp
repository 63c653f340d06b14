// The yardstick of startup_bench: a Qt main window with a menu bar, a toolbar, a central widget and a status bar,
// nothing else, at quarn-eval's default size.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "ui/FirstPaintExit.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu("File")->addAction("Quit", &window, &QWidget::close);
  window.addToolBar("Toolbar")->addAction("Open");
  window.setCentralWidget(new QWidget(&window));
  window.statusBar()->showMessage("Ready");
  window.resize(1001, 678 + window.menuBar()->sizeHint().height());
  quarn::ui::ExitAfterFirstPaintWhenAsked(window);
  window.show();
  return app.exec();
}
