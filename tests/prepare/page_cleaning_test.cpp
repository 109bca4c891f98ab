// The cleaning of one page's bytes, held to the plain engine replaces.
#include "prepare/page_cleaning.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/reg_exp.h"
#include "support/reference_clean.h"
#include "text/line_list.h"

namespace numloto {
namespace {

using test::kTagPattern;
using test::ReferenceClean;

std::string Plain(const char* pattern, std::string_view text, std::string_view replacement) {
  TRegExp re;
  re.SetGlobal(true);
  re.SetPattern(pattern);
  return re.ReplaceBytes(text, replacement);
}

template <typename Step>
std::string Run(Step step, std::string text) {
  step(text);
  return text;
}

// Each step against its pattern replaced by the engine, and the whole
// cleaning against the plain pipeline (either case setting).
void ExpectSameAsPlain(const std::string& input) {
  SCOPED_TRACE(testing::PrintToString(input));
  EXPECT_EQ(Run(ReplaceTags, input), Plain(kTagPattern, input, " "));
  EXPECT_EQ(Run(TrimLeadingSpace, input), Plain("^\\s*", input, ""));
  EXPECT_EQ(Run(TrimTrailingSpace, input), Plain("\\s*$", input, ""));
  EXPECT_EQ(Run(JoinLineBreaks, input), Plain("\\s*(\r\n)+\\s*", input, "\r\n"));
  TLineList lines;
  lines.SetText(input);
  EXPECT_EQ(Run(RejoinLines, input), lines.Text());
  const std::string cleaned = CleanPage(input);
  EXPECT_EQ(cleaned, ReferenceClean(input, false));
  EXPECT_EQ(cleaned, ReferenceClean(input, true));
}

TEST(CleanPage, EdgeCases) {
  struct {
    const char* name;
    std::string page;
    std::string cleaned;
  } cases[] = {
      {"markup and white space only", "<html>\r\n <body> <!-- x -->\r\n\t<br>\v\f</body></html>\r\n\r\n", ""},
      {"empty page", "", ""},
      {"NUL ends the text", std::string("<p>a</p>\r\nb\0c\r\nd", 16), "a\r\nb\r\n"},
      {"two cells on one line", "<td>1</td><td>2</td>", "1  2\r\n"},
      {"LF-only and lone CR breaks", "a\nb\n\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
      {"each comment ends at its own -->",
       "<!-- head -->\r\n<td>1</td>\r\n<!-- mid -->\r\n<td>2</td>\r\n<!-- tail -->\r\n<td>3</td>\r\n",
       "1\r\n2\r\n3\r\n"},
      {"comments between cells on one line", "1<!--a-->2<!--b-->3", "1 2 3\r\n"},
      {"unclosed <!-- goes to the first >", "a<!-- b > c\r\nd", "a  c\r\nd\r\n"},
      {"unclosed <!-- after a closed comment", "<!--x-->a<!--b>c", "a c\r\n"},
      {"<!--> is a tag", "a<!-->b", "a b\r\n"},
      {"<!---> does not close itself", "a<!--->b-->c", "a c\r\n"},
      {"a tag across lines", "a<td\r\nclass=\"x\">b\r\n", "a b\r\n"},
      {"< without > stays", "a < b\r\n", "a < b\r\n"},
      {"full-width space and &nbsp; are kept", "<td>\x81\x40X\x81\x40</td>\r\n<td>&nbsp;</td>",
       "\x81\x40X\x81\x40\r\n&nbsp;\r\n"},
      {"white space inside a line stays, ends are trimmed", "\v a \t b \f\r\n \r\n", "a \t b\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanPage(c.page), c.cleaned);
    ExpectSameAsPlain(c.page);
  }
}

// Codes a round trip through Unicode would change or drop: NEC and IBM
// duplicates, bytes CP932 cannot decode, a lead byte with no second byte,
// and second bytes that look like ASCII ("\" and "|").
TEST(CleanPage, KeepsEveryByteOfEveryCell) {
  const std::vector<std::string> cells = {
      "\xED\x40\x87\x90",          // NEC-selected IBM extension, NEC row 13
      "\xFA\x40\xFA\x55",          // IBM extensions
      "\x80\xA0\xFD\xFE\xFF",      // undecodable single bytes
      "\x81",                      // a broken pair: lead byte, then "<"
      "\x95\x5C\x83\x7C\x81\x40",  // second bytes 0x5C, 0x7C; a full-width space
  };
  std::string page = "<html><body>\r\n<table>\r\n";
  std::string expected;
  for (const auto& cell : cells) {
    page += "<tr><td>" + cell + "</td><!-- c --><td>" + cell + "</td></tr>\n";
    expected += cell + "   " + cell + "\r\n";
  }
  page += "</table>\r\n</body></html>";
  EXPECT_EQ(CleanPage(page), expected);
  ExpectSameAsPlain(page);
}

TEST(CleanPage, SameAsPlainReplacesOnTrickyInputs) {
  const std::vector<std::string> inputs = {
      "<!--<!-- a -->b-->",
      "a-->b<!--c",
      "<!-- <td>1</td> -->2",
      "<!--<!--<!--x",
      "<!---->",
      "<!--->-->",
      "<<>>",
      "<!--a\n-->b\r-->c",
      "--><!--",
      "\r\n\r\n",
      " \r \n \r\n ",
      "\r\r\n\n",
      "\v\r\n\f",
      "a\r\n\x81\x40\r\nb",
      "<a\n>\r<b\r>\n",
      "<!--\r\n--> <!--\n-->",
      std::string("<a\0>b", 5),
      " ",
      "\r",
  };
  for (const auto& input : inputs) ExpectSameAsPlain(input);
}

// Random mixes of the pieces the patterns care about.
TEST(CleanPage, SameAsPlainReplacesOnRandomInputs) {
  const std::vector<std::string> pieces = {"<",  ">",  "!",  "-",    "<!--", "-->", "<td>",     "a",        "1",   " ",
                                           "\t", "\r", "\n", "\r\n", "\v",   "\f",  "\x81\x40", "\x87\x90", "\xFF"};
  std::mt19937 rnd(20240105);
  for (int i = 0; i < 3000; ++i) {
    std::string input;
    const int n = static_cast<int>(rnd() % 24);
    for (int k = 0; k < n; ++k) input += pieces[rnd() % pieces.size()];
    ExpectSameAsPlain(input);
    if (HasFailure()) return;
  }
}

// Many unclosed comments (the form the plain replace is slow on) and a
// comment spanning the whole page: same result as the plain replace.
TEST(CleanPage, SameAsPlainReplacesOnUnclosedComments) {
  std::string unclosed, spanning = "<!--";
  for (int i = 0; i < 300; ++i) {
    unclosed += "<!--<td>" + std::to_string(i) + "</td>\r\n";
    spanning += "<td>" + std::to_string(i) + "</td>\r\n";
  }
  ExpectSameAsPlain(unclosed);
  ExpectSameAsPlain(spanning + "-->x");
  ExpectSameAsPlain("-->" + unclosed);
  ExpectSameAsPlain(unclosed + "-->");
}

}  // namespace
}  // namespace numloto
