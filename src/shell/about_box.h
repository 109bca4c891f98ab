#pragma once
// ヘルプ → "バージョン情報": what the program is, its version and licence,
// where it keeps its data and which site it reads.
#include <QString>

class QWidget;

namespace numloto {

// Rich text: the program's name and version, what it does, its licence,
// the three data folders (DatDir, WorkDir, ResultDir; InitFolders() must
// have run) and the site's root, or that none is set when `siteRoot` is
// empty.
QString AboutText(const QString& siteRoot);

// Shows AboutText in the desktop's about box, titled "バージョン情報".
void ShowAbout(QWidget* parent, const QString& siteRoot);

}  // namespace numloto
