#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace numloto {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("numloto"));
  QApplication::setApplicationDisplayName(QStringLiteral("numloto"));
  // Lets the desktop match the window with its entry and icon.
  QApplication::setDesktopFileName(QStringLiteral(NUMLOTO_APP_ID));
  QApplication::setWindowIcon(ProgramIcon());
  InstallQtTranslations();
}

QFont LogFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The desktop may name an alias ("monospace"), which a list of families
  // would pass over: the family it stands for comes first.
  QStringList families{QFontInfo(font).family()};
  for (const char* fallback : {"Noto Sans Mono CJK JP", "IPAGothic", "VL Gothic"})
    if (!families.contains(QLatin1String(fallback))) families << QLatin1String(fallback);
  font.setFamilies(families);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

QIcon ProgramIcon() {
  // One PNG per size (":/icons/48x48/<id>.png"), rendered from the SVG when
  // the program is built.
  QIcon icon;
  for (const QFileInfo& size : QDir(QStringLiteral(":/icons")).entryInfoList())
    icon.addFile(size.filePath() + QStringLiteral("/" NUMLOTO_APP_ID ".png"));
  return icon;
}

bool InstallQtTranslations(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace numloto
