#include "regex/reg_exp.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp932.h"

namespace numloto {
namespace {

const std::string kCrLf = "\r\n";
const std::string kComment = "<!--(.|\\n)*-->|<[^>]*>";
const std::string kCommentLazy = "<!--(.|\\n)*?-->|<[^>]*>";
const std::string kLead = "^\\s*";
const std::string kTrail = "\\s*$";
const std::string kBreaks = "\\s*(" + kCrLf + ")+\\s*";

struct TestCase {
  const char* pattern;
  std::string text;  // UTF-8
  bool match;
};

TEST(RegExpDialect, TestSemantics) {
  const TestCase cases[] = {
      {"a.b", "a\rb", true},   // "." takes CR
      {"a.b", "a\nb", false},  // but not LF
      {"a\\sb", "a b", true},
      {"a\\sb", "a\tb", true},
      {"a\\sb", "a\vb", true},
      {"a\\sb", "a\fb", true},
      {"a\\sb", "a\rb", true},
      {"a\\sb", "a\nb", true},
      {"a\\sb", "a\u3000b", false},  // ideographic space is not white space
      {"a\\sb", "a\u00a0b", false},  // nor is NBSP
      {"a[\\s]b", "a\vb", true},
      {"a\\Sb", "a\vb", false},
      {"^a", "b\na", false},  // "^" only at the start of the whole text
      {"a$", "a\nb", false},  // "$" only at its end
      {"a$", "b\na", true},
      {"a$", "a\n", false},
      {"loto[0-9]{4}.html", "old_loto0001.html.bak", true},  // unanchored
      {"loto[0-9]{4}.html", "loto0001xhtml", true},          // "." is any character
      {"loto[0-9]{4}.html", "LOTO0001.HTML", false},
      {"第[0-9]+回", "第１２回", false},  // full-width digits are no [0-9]
      {"第[0-9]+回", "ＭＩＮＩ第12回抽せん", true},
  };
  TRegExp re;
  for (const auto& c : cases) {
    re.SetPattern(c.pattern);
    EXPECT_EQ(re.TestUtf8(c.text), c.match) << c.pattern << " on " << testing::PrintToString(c.text);
    EXPECT_EQ(re.Test(Utf8ToCp932(c.text)), c.match) << c.pattern << " (CP932)";
  }
}

TEST(RegExpDialect, IgnoreCase) {
  TRegExp re;
  re.SetPattern("loto[0-9]{4}.html");
  EXPECT_FALSE(re.TestUtf8("LOTO0001.HTML"));
  re.SetIgnoreCase(true);
  EXPECT_TRUE(re.TestUtf8("LOTO0001.HTML"));
  EXPECT_TRUE(re.TestBytes("LOTO0001.HTML"));
}

struct ReplaceCase {
  std::string pattern, text, replacement, want;
  bool global = true;
};

TEST(RegExpDialect, ReplaceSemantics) {
  const ReplaceCase cases[] = {
      {"a.*b", "aXbYb", "-", "-"},     // greedy
      {"a.*?b", "aXbYb", "-", "-Yb"},  // lazy
      {"a|ab", "ab", "-", "-b"},       // alternation left to right
      {"ab|a", "ab", "-", "-"},
      {"an", "banana", "-", "b--a"},          // every non-overlapping match
      {"an", "banana", "-", "b-ana", false},  // only the first without Global
      {"x*", "abc", "-", "-a-b-c-"},          // empty matches between characters
      {"a*", "baa", "-", "-b--"},             // and right after a non-empty one
      {"a", "a", "$&\\1$1", "$&\\1$1"},       // the replacement is literal
      {"\\s+", "日\u3000本 語", "", "日\u3000本語"},
  };
  TRegExp re;
  for (const auto& c : cases) {
    re.SetPattern(c.pattern);
    re.SetGlobal(c.global);
    EXPECT_EQ(re.ReplaceUtf8(c.text, c.replacement), c.want) << c.pattern << " on " << c.text;
  }
}

// The four cleaning steps over the whole text,
// without the re-split that cleaning does between the steps.
std::string Clean(TRegExp& re, std::string text, bool bytes, const std::string& comment) {
  auto step = [&](const std::string& pattern, const std::string& replacement) {
    re.SetPattern(pattern);
    text = bytes ? re.ReplaceBytes(text, replacement) : re.Replace(text, replacement);
  };
  step(comment, " ");
  step(kLead, "");
  step(kTrail, "");
  step(kBreaks, kCrLf);
  return text;
}

TEST(RegExpDialect, CleaningPatternsOnMixedBreaksAndSpaces) {
  struct Case {
    std::string page, want;  // UTF-8
  };
  const Case cases[] = {
      {"<td>1</td><td>2</td>", "1  2"},
      {"\r\n \t<tr>\r\n  <td>第1回</td>\r\n\v<td>\u30002004/11/13\u3000</td>\f\r\n</tr>\n \n",
       "第1回\r\n\u30002004/11/13\u3000"},
      {"<td\r\nclass=\"x\">抽せん日</td>\r\n<td>&nbsp;</td>", "抽せん日\r\n&nbsp;"},
      {"a<!-- x -->b<!-- y\r\n -->c", "a b c"},
      {"a\r\rb\n\nc", "a\r\rb\n\nc"},  // lone CR and LF are no CR LF break
      {" \v\f\r\n", ""},
  };
  TRegExp re;
  re.SetGlobal(true);
  for (const auto& c : cases) {
    const std::string page = Utf8ToCp932(c.page);
    EXPECT_EQ(Cp932ToUtf8(Clean(re, page, false, kCommentLazy)), c.want) << c.page;
    EXPECT_EQ(Cp932ToUtf8(Clean(re, page, true, kCommentLazy)), c.want) << c.page << " (bytes)";
  }
}

TEST(RegExpDialect, CommentBranchGreedyAndLazy) {
  // An unterminated "<!--" goes as an ordinary tag up to the first ">".
  const std::string page = "<!--a-->1<!--b-->2<!--c>3";
  TRegExp re;
  re.SetGlobal(true);
  re.SetPattern(kComment);
  EXPECT_EQ(re.ReplaceBytes(page, " "), " 2 3");  // one match spans both comments
  re.SetPattern(kCommentLazy);
  EXPECT_EQ(re.ReplaceBytes(page, " "), " 1 2 3");
}

TEST(RegExpBytes, KeepsEveryByteOfACell) {
  // NEC/IBM duplicates and bytes CP932 cannot decode, between tags.
  const std::string cell = "\xed\x40\x87\x90\xfa\x40\x80\xa0\xfd";
  const std::string page = "<td>" + cell + "</td>";
  TRegExp re;
  re.SetGlobal(true);
  re.SetPattern("<[^>]*>");
  EXPECT_EQ(re.ReplaceBytes(page, ""), cell);
  EXPECT_NE(re.Replace(page, ""), cell);  // a decode and encode would not keep it
  re.SetIgnoreCase(true);                 // as after an analysis run: bytes still kept
  EXPECT_EQ(re.ReplaceBytes(page, ""), cell);
}

TEST(RegExpBytes, RefusesPatternsBeyondAscii) {
  TRegExp re;
  re.SetPattern("第[0-9]+回");
  EXPECT_THROW(re.TestBytes("x"), std::invalid_argument);
  re.SetPattern("(");
  EXPECT_THROW(re.TestUtf8("x"), std::invalid_argument);
}

}  // namespace
}  // namespace numloto
