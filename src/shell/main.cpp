/*
 * Answers the information options before the folders and Qt exist, refuses unknown arguments once
 * Qt has taken its own, then shows the window and runs.
 */
#include <QApplication>

#include "run/folders.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/main_window.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = numloto::AnswerInfoOptions(argc, argv)) return *status;
  numloto::InitFolders();
  QApplication app(argc, argv);
  if (const std::optional<int> status = numloto::RefuseUnknownArguments()) return *status;
  numloto::SetUpApplication();
  numloto::TForm1 form;
  form.show();
  return QApplication::exec();
}
