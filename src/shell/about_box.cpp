/*
 * Builds the version box's rich text from the build's version, the three data folders and the site
 * root, and shows it in Qt's standard about dialog. Each folder path and the root are
 * HTML-escaped, so a '<' or '&' in them shows as itself and is not read as markup.
 */
#include "shell/about_box.h"

#include <QMessageBox>
#include <string>

#include "run/folders.h"

namespace numloto {
namespace {

QString Escaped(const std::string& utf8) { return QString::fromStdString(utf8).toHtmlEscaped(); }

}  // namespace

QString AboutText(const QString& siteRoot) {
  // An empty root shows as 未設定. Any other root is escaped here because %5 is inserted into markup
  // as it stands.
  const QString site = siteRoot.isEmpty() ? QStringLiteral("未設定") : siteRoot.toHtmlEscaped();
  return QStringLiteral(
             "<h3>numloto %1</h3>"
             "<p>ナンバーズ・ロトの当せん番号を取得して CSV ファイルに保存します。</p>"
             "<p>ライセンス: MIT License<br>Copyright (c) 2026 numloto developers</p>"
             "<p>データフォルダ:<br>取得: %2<br>解析準備: %3<br>解析: %4</p>"
             "<p>サイト: %5</p>")
      .arg(QStringLiteral(NUMLOTO_VERSION), Escaped(DatDir), Escaped(WorkDir), Escaped(ResultDir), site);
}

void ShowAbout(QWidget* parent, const QString& siteRoot) {
  QMessageBox::about(parent, QStringLiteral("バージョン情報"), AboutText(siteRoot));
}

}  // namespace numloto
