#include <gtest/gtest.h>

#include <QString>

#include "shell/error_handler.h"
#include "text/errors.h"

namespace numloto {
namespace {

TEST(ErrorHandler, FullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorMessageText("Range check error"), "Range check error.");
  EXPECT_EQ(ErrorMessageText("ファイル /x は開けません"), "ファイル /x は開けません.");
  EXPECT_EQ(ErrorMessageText("(5)"), "(5)");  // ")" sorts before "."
  EXPECT_EQ(ErrorMessageText("done."), "done.");
  EXPECT_EQ(ErrorMessageText("x/"), "x/.");
  EXPECT_EQ(ErrorMessageText(""), "");
}

TEST(ErrorHandler, GuardedBodyReachesThePresenter) {
  QString title, text;
  int shown = 0;
  auto old = SetErrorPresenter([&](const QString& t, const QString& m) {
    title = t;
    text = m;
    ++shown;
  });
  RunGuarded([] { throw EListError("リストのインデックスが範囲を超えています (3)"); });
  RunGuarded([] {});
  SetErrorPresenter(old);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, QStringLiteral("numloto"));
  EXPECT_EQ(text, QStringLiteral("リストのインデックスが範囲を超えています (3)"));
}

}  // namespace
}  // namespace numloto
