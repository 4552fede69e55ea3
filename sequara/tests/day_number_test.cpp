/*
 * Checks the day numbers by which messages are aged, reached by three routes: the date text of a
 * message, the packed date in its header, and the clock's broken-down time. They share one scale,
 * on which 1 January 1980 is day 1, a year has 365 days and leap days are left out. Because the
 * scales agree, values from one route can be compared with those of another, and dates such as 20
 * January 1990, day 3670, appear in more than one test.
 */
#include "sequara/day_number.h"

#include <gtest/gtest.h>

#include "common/dos_time.h"
#include "msgbase/msg_header.h"

namespace {

using sequara::kUnreadableDate;

struct TextCase {
  const char* text;
  std::int32_t day_number;
};

class DateText : public testing::TestWithParam<TextCase> {};

TEST_P(DateText, GivesItsDayNumber) {
  EXPECT_EQ(sequara::day_number_of_text(GetParam().text), GetParam().day_number) << GetParam().text;
}

// An expected value is years since 1980 times 365, plus the days of the months before, plus the
// day: 3 May 1991 is 11 * 365 + 120 + 3. Missing or misplaced parts make a date unreadable, but an
// unknown month word does not. The last two rows fix the extremes: day and year are capped at
// 999999, and negative numbers go through the same sum, year -3 counting as -83.
INSTANTIATE_TEST_SUITE_P(Forms, DateText,
                         testing::Values(TextCase{"05 Dec 89 12:00:00", 3624},  // 9 * 365 + 334 + 5
                                         TextCase{"01 Jan 89 23:45:12", 9 * 365 + 1},
                                         TextCase{"Mon  1 Jan 89 23:45", 9 * 365 + 1},  // with the weekday
                                         TextCase{"Fri 03 MEI 91 10:00", 11 * 365 + 120 + 3},
                                         TextCase{"3 march 91", 11 * 365 + 59 + 3}, TextCase{"20 JANUARY 90", 3670},
                                         TextCase{"31 Dec 99 23:59:59", 19 * 365 + 334 + 31},
                                         TextCase{"01 Jan 00 00:00:00", 20 * 365 + 1},  // 2000 follows 1999
                                         TextCase{"15 Jun 26", 46 * 365 + 151 + 15},
                                         TextCase{"31 Dec 79", 99 * 365 + 334 + 31}, TextCase{"01 Jan 80", 1},
                                         TextCase{"03 Jan 1990 10:00:00", 1910 * 365 + 3},  // four digits: far ahead
                                         TextCase{"07 Foo 90", 10 * 365 + 7},  // no month: no days before it
                                         TextCase{"07 Ja 90", 10 * 365 + 7},   // two letters name no month
                                         TextCase{"", kUnreadableDate}, TextCase{"garbage", kUnreadableDate},
                                         TextCase{"12", kUnreadableDate}, TextCase{"12 Jan", kUnreadableDate},
                                         TextCase{"Mon Tue Jan 90", kUnreadableDate},
                                         TextCase{"99999999999999999 Jan 99999999999", 999999 + (999999 - 80) * 365},
                                         TextCase{"-5 Jan -3", -83 * 365 - 5}));

// Years 0 to 79 have 20 added and the others have 80 taken off. A four-digit year gets no
// treatment of its own, so 1989 becomes 1909 years.
TEST(TwoDigitYear, EightiesAndNinetiesAsBeforeTheRestAfter2000) {
  EXPECT_EQ(sequara::years_since_1980(80), 0);
  EXPECT_EQ(sequara::years_since_1980(99), 19);
  EXPECT_EQ(sequara::years_since_1980(0), 20);
  EXPECT_EQ(sequara::years_since_1980(79), 99);
  EXPECT_EQ(sequara::years_since_1980(1989), 1909);
}

// Fewer than three letters or an unknown name give 0, which the day number then treats as no days
// before the month. "Mei" is known while "Okt" is not.
TEST(MonthWord, FirstThreeLettersAnyCase) {
  EXPECT_EQ(sequara::month_of("jan"), 1);
  EXPECT_EQ(sequara::month_of("DECember"), 12);
  EXPECT_EQ(sequara::month_of("Mei"), 5);
  EXPECT_EQ(sequara::month_of("Okt"), 0);
  EXPECT_EQ(sequara::month_of("Ma"), 0);
}

// Builds a header whose text and packed date disagree: the default text is day 3286, so a reader
// that took the text by mistake would show up. The 0xFF marker goes in after the text, so that
// set_text cannot overwrite it. The date is stored low byte first.
msgbase::MsgHeader packed(std::uint16_t date, const char* text = "01 Jan 89") {
  msgbase::MsgHeader header;
  msgbase::set_text(header.date_text, text);
  header.date_text[19] = 0xFF;
  header.stamps[4] = static_cast<std::uint8_t>(date & 0xFF);
  header.stamps[5] = static_cast<std::uint8_t>(date >> 8);
  return header;
}

// A packed DOS date holds the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day
// in bits 0 to 4. The third value is put together by hand to get month 13.
TEST(MessageDate, PackedDateWhenTheLastByteIsFF) {
  EXPECT_EQ(sequara::message_day_number(packed(dos::pack_date(1990, 1, 20))), 3670);
  EXPECT_EQ(sequara::message_day_number(packed(dos::pack_date(2026, 12, 21))), 46 * 365 + 334 + 21);
  // A month outside 1 to 12 adds nothing.
  EXPECT_EQ(sequara::message_day_number(packed(10 << 9 | 13 << 5 | 4)), 10 * 365 + 4);
  // Here the last byte of the field is not 0xFF, so the text decides.
  msgbase::MsgHeader text_only;
  msgbase::set_text(text_only.date_text, "05 Dec 89 12:00:00");
  EXPECT_EQ(sequara::message_day_number(text_only), 3624);
  msgbase::MsgHeader full_field;
  full_field.date_text.fill('7');  // no zero byte: the whole field is the text
  EXPECT_EQ(sequara::message_day_number(full_field), kUnreadableDate);
}

// tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. The years go
// straight to a distance from 1980, 126 - 80 = 46, with no two-digit guess.
TEST(Today, FullYearFrom1980) {
  std::tm day{};
  day.tm_year = 90;
  day.tm_mon = 0;
  day.tm_mday = 20;
  EXPECT_EQ(sequara::today_day_number(day), 3670);
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 21;
  EXPECT_EQ(sequara::today_day_number(day), 46 * 365 + 334 + 21);
  EXPECT_GT(sequara::today_day_number(day), sequara::day_number_of_text("31 Dec 99"))
      << "today after 2000 is later than any date of the 1990s";
}

}  // namespace
