// Starts as the program does and prints two of Qt's own texts, one a line:
// the Cancel button of a button box and QMessageBox's "Show Details...".
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "shell/application.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  numloto::SetUpApplication();
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  std::printf("%s\n%s\n", box.button(QDialogButtonBox::Cancel)->text().toUtf8().constData(),
              QMessageBox::tr("Show Details...").toUtf8().constData());
  return 0;
}
