#include "analyze/short_date.h"

#include <gtest/gtest.h>

#include "support/cp932_pages.h"
#include "text/errors.h"

namespace numloto {
namespace {

using test::Sj;

constexpr const char* kNoDate = "Could not convert variant of type (String) into type (Date)";
constexpr const char* kOverflow = "Overflow while converting variant of type (String) into type (Date)";

struct TAccepted {
  const char* text;
  const char* field;
};

TEST(ShortDateFieldTest, AcceptedForms) {
  const TAccepted cases[] = {
      // year/month/day, "." read as "/", zero-padded
      {"2004/11/13", "2004/11/13"},
      {"1999.4.6", "1999/04/06"},
      {"2004.11/6", "2004/11/06"},
      {" 2004/1/5 ", "2004/01/05"},
      {"2000/2/29", "2000/02/29"},
      {"100/1/1", "0100/01/01"},
      {"0100/01/01", "0100/01/01"},
      {"9999/12/31", "9999/12/31"},
      // Japanese year-month-day, full-width digits and blanks
      {"1994年10月7日", "1994/10/07"},
      {"2004年 11月 13日", "2004/11/13"},
      {"２００４年１１月１３日", "2004/11/13"},
      {"２００４／１１／１３", "2004/11/13"},
      // eras, first year, letters, era boundaries
      {"平成16年11月13日", "2004/11/13"},
      {"平成元年1月8日", "1989/01/08"},
      {"昭和64年1月7日", "1989/01/07"},
      {"令和元年5月1日", "2019/05/01"},
      {"明治45年7月29日", "1912/07/29"},
      {"大正元年7月30日", "1912/07/30"},
      {"大正15年12月24日", "1926/12/24"},
      {"H16.11.13", "2004/11/13"},
      {"h16/11/13", "2004/11/13"},
      {"Ｈ１６．１１．１３", "2004/11/13"},
      {"S39.10.10", "1964/10/10"},
      {"R2.1.4", "2020/01/04"},
      {"T1.7.30", "1912/07/30"},
      {"M1.1.1", "1868/01/01"},
      // weekday in brackets, a time after the date
      {"2004/11/13(土)", "2004/11/13"},
      {"2004年11月13日（土曜日）", "2004/11/13"},
      {"平成16年11月13日 (土曜)", "2004/11/13"},
      {"2004/11/13 19:45", "2004/11/13"},
      {"2004/11/13(土) 18:45:30", "2004/11/13"},
      {"2004年11月13日19:45", "2004/11/13"},
  };
  // Day numbers, day 0 = 1899/12/30, both limits: no written date.
  const TAccepted dayNumbers[] = {
      {"38304", "2004/11/13"}, {"0", "1899/12/30"},       {"-1", "1899/12/29"},      {"+1", "1899/12/31"},
      {"61", "1900/03/01"},    {"-657434", "0100/01/01"}, {"2958465", "9999/12/31"}, {"2004", "1905/06/26"},
  };
  const auto check = [](const TAccepted& c, bool isWritten) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(ShortDateField(Sj(c.text)), c.field);
    } catch (const EError& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    std::string written = "untouched";
    EXPECT_EQ(ReadWrittenDate(Sj(c.text), written), isWritten);
    EXPECT_EQ(written, isWritten ? c.field : "untouched");
  };
  for (const auto& c : cases) check(c, true);
  for (const auto& c : dayNumbers) check(c, false);
}

struct TRefused {
  const char* text;
  const char* message;
};

TEST(ShortDateFieldTest, RefusedForms) {
  const TRefused cases[] = {
      {"", kNoDate},
      {"抽せん日", kNoDate},
      {"2004/11", kNoDate},
      {"2004/11/13/1", kNoDate},
      {"2004-11-13", kNoDate},
      {"2004年11/13", kNoDate},
      {"2004年/11/13", kNoDate},  // a form once begun is not taken for another
      {"第1回 2004/11/13", kNoDate},
      {"2004/11/13 当せん", kNoDate},
      // a two-digit year leaves the century to a guess
      {"04/11/13", kNoDate},
      {"4年11月13日", kNoDate},
      // impossible dates are never moved to another day
      {"2004/2/30", kNoDate},
      {"2003/2/29", kNoDate},
      {"1900/2/29", kNoDate},
      {"2004/13/1", kNoDate},
      {"2004/0/1", kNoDate},
      {"2004/11/0", kNoDate},
      {"2004年11月31日", kNoDate},
      // a date outside its era
      {"平成32年1月1日", kNoDate},
      {"平成31年5月1日", kNoDate},
      {"昭和64年1月8日", kNoDate},
      {"令和元年4月30日", kNoDate},
      {"H0.1.1", kNoDate},
      {"元年1月8日", kNoDate},
      // a weekday that is not the date's, a bad time
      {"2004/11/13(金)", kNoDate},
      {"2004/11/13(土", kNoDate},
      {"2004/11/13(祝)", kNoDate},
      {"2004/11/13 24:00", kNoDate},
      {"2004/11/13 19:5", kNoDate},
      {"2004/11/13 19:60", kNoDate},
      {"2004/11/13 19:45:", kNoDate},
      {"2004/11/13 (土)(土)", kNoDate},
      // "." is a date separator, so no fraction reaches the number reader
      {"38304.5", kNoDate},
      {"-", kNoDate},
      // out of range
      {"2958466", kOverflow},
      {"-657435", kOverflow},
      {"99999999999999999999999", kOverflow},
      {"10000/1/1", kOverflow},
      {"0099/12/31", kOverflow},
      {"R7982.1.1", kOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      std::string field = ShortDateField(Sj(c.text));
      ADD_FAILURE() << "accepted as " << field;
    } catch (const EVariantError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    std::string written;
    EXPECT_FALSE(ReadWrittenDate(Sj(c.text), written));
  }
  // Bytes that are no character, or whose character means nothing here.
  for (const char* raw : {"2004/11/13\xFF", "2004/11/13\x82",
                          "\xB1"
                          "2004/11/13",
                          "2004\x81\x5C"
                          "11/13"})
    EXPECT_THROW(ShortDateField(raw), EVariantError) << raw;
}

// 0xFD to 0xFF are no character of the code page and no lead byte: each
// stands alone, is part of no date form, and so makes the text no date
// wherever it stands, also before the byte that would complete a date.
TEST(ShortDateFieldTest, BytesThatAreNoCharacterAreLeftOver) {
  for (const char* b : {"\xFD", "\xFE", "\xFF"}) {
    for (const std::string& text :
         {b + std::string("2004/11/13"), "2004/11/1" + std::string(b) + "3", "H" + std::string(b) + "16.11.13",
          "2004/11/13" + std::string(b), "2004/11/13" + std::string(b) + " 19:45"})
      EXPECT_THROW(ShortDateField(text), EVariantError) << text;
  }
  // A full-width digit after such a byte is still read as a whole character
  // (a lead byte after it is not taken as its second byte).
  EXPECT_THROW(ShortDateField("\xFD" + Sj("２００４/11/13")), EVariantError);
  EXPECT_EQ(ShortDateField(Sj("２００４/11/13")), "2004/11/13");
}

}  // namespace
}  // namespace numloto
