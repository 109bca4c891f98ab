#include <QApplication>

#include "run/folders.h"
#include "shell/main_window.h"

int main(int argc, char* argv[]) {
  numloto::InitFolders();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("numloto"));
  // Lets the desktop match the window with its entry and icon.
  QApplication::setDesktopFileName(QStringLiteral(NUMLOTO_APP_ID));
  numloto::TForm1 form;
  form.show();
  return app.exec();
}
