#include <QApplication>

#include "run/folders.h"
#include "shell/application.h"
#include "shell/main_window.h"

int main(int argc, char* argv[]) {
  numloto::InitFolders();
  QApplication app(argc, argv);
  numloto::SetUpApplication();
  numloto::TForm1 form;
  form.show();
  return app.exec();
}
