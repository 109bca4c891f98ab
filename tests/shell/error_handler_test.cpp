#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/error_handler.h"
#include "support/window_support.h"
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
  test::TErrorBoxes boxes;
  RunGuarded([] { throw EListError("リストのインデックスが範囲を超えています (3)"); });
  RunGuarded([] {});
  EXPECT_EQ(boxes.titles, std::vector<std::string>{"numloto"});
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"リストのインデックスが範囲を超えています (3)"});
}

}  // namespace
}  // namespace numloto
