#include "shell/error_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <optional>
#include <vector>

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
  // A sentence already ended gets no second stop of its own.
  EXPECT_EQ(ErrorMessageText("結果ファイルがありません。実行してください。"),
            "結果ファイルがありません。実行してください。");
  EXPECT_EQ(ErrorMessageText("使用中です．"), "使用中です．");
  EXPECT_EQ(ErrorMessageText("置き換えますか？"), "置き換えますか？");
  EXPECT_EQ(ErrorMessageText("Replace it?"), "Replace it?");
  EXPECT_EQ(ErrorMessageText("。の後"), "。の後.");
}

TEST(ErrorHandler, GuardedBodyReachesThePresenterWithTheSystemsReason) {
  test::TErrorBoxes boxes;
  const auto list = RunGuarded([] { throw EListError("リストのインデックスが範囲を超えています (3)"); });
  EXPECT_EQ(RunGuarded([] {}), std::nullopt);
  const auto create = RunGuarded([] { RaiseCreateError("/x/dat/a.html", ENOSPC); });
  ASSERT_EQ(boxes.texts.size(), 2u);
  // What the log and the status panel keep once the box is gone: the
  // reason in brackets where there is one, the box's text where not.
  ASSERT_TRUE(list && create);
  EXPECT_EQ(list->Line().toStdString(), "エラー: リストのインデックスが範囲を超えています (3)");
  EXPECT_EQ(create->Line().toStdString(),
            "エラー: ファイル /x/dat/a.html を作成できません (" + SystemErrorText(ENOSPC) + ")");
  EXPECT_EQ(boxes.titles[0], "numloto");
  EXPECT_EQ(boxes.texts[0], "リストのインデックスが範囲を超えています (3)");
  EXPECT_EQ(boxes.details[0], "");
  // The box keeps its text; the reason goes with it as the detail.
  EXPECT_EQ(boxes.texts[1], "ファイル /x/dat/a.html を作成できません.");
  EXPECT_EQ(boxes.details[1], SystemErrorText(ENOSPC));
  EXPECT_FALSE(boxes.details[1].empty());
}

TEST(ErrorHandler, MemoryRunningOutIsNamedInWords) {
  test::TErrorBoxes boxes;
  // Thrown rather than provoked: a sanitizer's allocator ends the process
  // instead of throwing.
  const auto shown = RunGuarded([] { throw std::bad_alloc(); });
  ASSERT_EQ(boxes.texts.size(), 1u);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Line().toStdString(), "エラー: メモリが不足しています.");
  EXPECT_EQ(boxes.texts[0], "メモリが不足しています.");
  EXPECT_EQ(boxes.details[0], "");
}

}  // namespace
}  // namespace numloto
