#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "text/cp932.h"
#include "text/cp932_bytes.h"
#include "text/errors.h"
#include "text/format.h"
#include "text/line_list.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::TTempDir;
using Lines = std::vector<std::string>;

TEST(LineRules, SplitsAtEveryKindOfBreak) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},            // a final break adds no line
      {"a\r\n\r\n", {"a", ""}},  // but an empty line before it stays
      {"\r\n", {""}},
      {"a\r\r\nb", {"a", "", "b"}},            // lone CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},              // LF then CR is two breaks
      {std::string("ab\0cd\nef", 8), {"ab"}},  // NUL ends the text
      {std::string("\0x", 2), {}},
      {" \t a \v\f", {" \t a \v\f"}},  // white space inside lines stays
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(LineRules, JoinsWithCrLfAfterEveryLine) {
  TLineList list;
  EXPECT_EQ(list.Text(), "");
  list.SetText("a\nb\rc");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
  list.SetText("\n\n");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Text(), "\r\n\r\n");
}

TEST(LineList, IndexErrorCarriesTheIndexRead) {
  TLineList list;
  list.SetText("x\r\ny");
  EXPECT_EQ(list.Get(1), "y");
  for (int bad : {2, -1, 100}) {
    try {
      list.Get(bad);
      FAIL() << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(std::string(e.what()), "リストのインデックスが範囲を超えています (" + std::to_string(bad) + ")");
    }
  }
}

TEST(Formats, WidthsCountCp932BytesAndNeverCut) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {Format("(%2d/%2d)", 3, 12), "( 3/12)"},
      {Format("%2d", 123), "123"},
      {Format("%2d", -1), "-1"},
      {Format("%d バイト", 0), "0 バイト"},
      {Format("%10s|", "loto.html"), " loto.html|"},
      {Format("%10s|", "ロト.html"), " ロト.html|"},  // each kana is two bytes
      {Format("%10s|", "ロト"), "      ロト|"},
      {Format("%10s|", "loto60001.html"), "loto60001.html|"},
      {Format("%s%%", "50"), "50%"},
      {Format("%d から %d", 1, 2147483647), "1 から 2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Cp932, ConvertsAndNeverAbortsOnBadBytes) {
  const std::string kanji = "\x91\xe6\x31\x32\x89\xf1";  // 第12回
  EXPECT_EQ(Cp932ToUtf8(kanji), "第12回");
  EXPECT_EQ(Utf8ToCp932("第12回"), kanji);
  // 0x80, 0xA0 and 0xFD-0xFF decode to nothing; a lead byte at the end too.
  EXPECT_EQ(Cp932ToUtf8("a\x80"
                        "b\xa0"
                        "c\xfd\xfe\xff"
                        "d\x82"),
            "abcd");
  EXPECT_EQ(Cp932ToUtf8("\x82\xa0\x80\x82\xa2"), "あい");
  EXPECT_EQ(Utf8ToCp932("a\xe2\x82\xac"
                        "b"),
            "a?b");  // the euro sign has no code
  EXPECT_EQ(Cp932Width("loto"), 4u);
  EXPECT_EQ(Cp932Width("抽せん日"), 8u);
  EXPECT_EQ(Cp932Width("ｱ"), 1u);  // half-width kana is one byte
}

TEST(Utf8, WellFormedOnly) {
  for (const char* text :
       {"", "site", "\xC2\x80", "例え", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(IsUtf8(text)) << text;
  for (const char* text : {"\x80", "a\xB9", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                           "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE4\xBE", "\xE4\xBE.", "\xFF"})
    EXPECT_FALSE(IsUtf8(text)) << text;
}

TEST(Cp932, FileNamesDecodeAndNeverMerge) {
  const std::pair<std::string, std::string> cases[] = {
      {"num0001.html", "num0001.html"},
      {"\x93\xfa\x96\x7b.html", "日本.html"},
      {"\xb1\xb2.html", "ｱｲ.html"},  // half-width kana
      {"a\xff.html", "a%FF.html"},   // undecodable bytes
      {"\x80\xa0\xfd\xfe", "%80%A0%FD%FE"},
      {"end\x82", "end%82"},  // a lead byte without its second byte
      {"\x85\x40", "%85@"},   // an unassigned pair: the second byte stands alone
      {"\xfa\x5c", "纊"},     // of two codes for one character, the one
      {"\xed\x40", "%ED@"},   // that encodes back is decoded
      {"\x87\x90", "%87%90"},
      {"\x81\xe0", "≒"},
      {"a%FF.html", "a%25FF.html"},  // a "%" that reads as an escape
      {"a%ff%80%25", "a%25ff%2580%2525"},
      {"a%20b.html", "a%20b.html"},  // one that cannot stays as written
      {"100%.html", "100%.html"},
      {"%7F%2", "%7F%2"},
      {"%\xff", "%%FF"},
  };
  for (const auto& [bytes, name] : cases) EXPECT_EQ(Cp932ToFileName(bytes), name) << bytes;

  // No two names of up to four bytes from an alphabet of escapes, "%", hex
  // digits, lead bytes, undecodable bytes and both codes of one character
  // give one file name.
  const std::string alphabet = "%2F8a\x80\xff\x81\x40\xed\xfa\x5c\x82\xa0";
  std::set<std::string> names;
  std::size_t inputs = 0;
  std::string s;
  std::function<void()> grow = [&] {
    ++inputs;
    names.insert(Cp932ToFileName(s));
    if (s.size() == 4) return;
    for (char c : alphabet) {
      s.push_back(c);
      grow();
      s.pop_back();
    }
  };
  grow();
  EXPECT_EQ(names.size(), inputs);
}

TEST(Cp932Bytes, LeadBytesAndCharacterLengths) {
  // The edges of the two lead-byte ranges; 0x80, 0xA0 and 0xFD-0xFF are no
  // character and stand alone like half-width kana.
  const std::pair<unsigned char, bool> leads[] = {
      {0x40, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false},
      {0xA1, false}, {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}, {0xFF, false},
  };
  for (const auto& [b, lead] : leads) EXPECT_EQ(IsLeadByte(b), lead) << int{b};

  // A lead byte at the end stands alone; so does 0xFD before a digit.
  const std::pair<std::string_view, std::size_t> lengths[] = {
      {"", 0},
      {"a", 1},
      {"\x82\x4F", 2},
      {"\x82", 1},
      {"\xFD"
       "3",
       1},
      {"\xFC\x40", 2},
      {"\xB1\x82", 1},
  };
  for (const auto& [text, length] : lengths) EXPECT_EQ(CharLength(text), length) << text;
}

TEST(Cp932Bytes, NamedBytesAreTheCodePagesOwn) {
  EXPECT_EQ(Cp932ToUtf8(kDaiBytes), "第");
  EXPECT_EQ(Cp932ToUtf8(kKaiBytes), "回");
  EXPECT_EQ(Cp932ToUtf8(kWideBlank), "　");
  EXPECT_EQ(Cp932ToUtf8(kWideOpen), "（");
  EXPECT_EQ(Cp932ToUtf8(kWideClose), "）");

  // Every full-width character with an ASCII form, encoded by iconv.
  const std::string_view wide[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９", "Ａ", "Ｍ",
                                   "Ｚ", "ａ", "ｍ", "ｚ", "　", "／", "．", "：", "（", "）", "＋", "－"};
  const std::string ascii = "0123456789AMZamz /.:()+-";
  for (std::size_t k = 0; k < std::size(wide); ++k) {
    const std::string bytes = Utf8ToCp932(wide[k]);
    ASSERT_EQ(bytes.size(), 2u) << wide[k];
    EXPECT_EQ(WideAscii(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])), ascii[k])
        << wide[k];
  }
  for (const std::string_view other : {"あ", "＊", "第", "ｱ"}) {
    const std::string bytes = Utf8ToCp932(other) + "?";
    EXPECT_EQ(WideAscii(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])), '\0') << other;
  }

  struct TDigit {
    std::string text;
    int value;
    std::size_t length;
  };
  const TDigit digits[] = {
      {"7x", 7, 1},
      {Utf8ToCp932("７x"), 7, 2},
      {Utf8ToCp932("Ａ"), -1, 0},
      {"\x82", -1, 0},
      {"", -1, 0},
      {"\xFD"
       "7",
       -1, 0},
  };
  for (const TDigit& d : digits) {
    std::size_t length = 99;
    EXPECT_EQ(DigitAt(d.text, length), d.value) << d.text;
    EXPECT_EQ(length, d.length) << d.text;
  }
}

}  // namespace
}  // namespace numloto
