/*
 * Checks how dates and times are packed into 16-bit DOS fields, converted from local time and
 * fixed through DOS_CLOCK.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/dos_time.h"

namespace {

TEST(DosTime, PacksAndUnpacksFields) {
  const std::uint16_t date = dos::pack_date(2024, 10, 25);
  // Years count from 1980, so 2024 is stored as 44, above the month and day.
  EXPECT_EQ(date, (44u << 9) | (10u << 5) | 25u);
  EXPECT_EQ(dos::date_year(date), 2024);
  EXPECT_EQ(dos::date_month(date), 10);
  EXPECT_EQ(dos::date_day(date), 25);
  const std::uint16_t time = dos::pack_time(23, 59, 59);
  // Seconds are kept in units of two: 59 is stored as 29 and reads back as 58.
  EXPECT_EQ(time, (23u << 11) | (59u << 5) | 29u);
  EXPECT_EQ(dos::time_seconds(time), 58);
  // Date first: a later day with an earlier time still compares greater.
  EXPECT_GT((dos::DosDateTime{dos::pack_date(2024, 1, 2), 0}.key()),
            (dos::DosDateTime{dos::pack_date(2024, 1, 1), dos::pack_time(23, 0, 0)}.key()));
}

TEST(DosTime, ConvertsLocalMomentsAndClampsOutOfRange) {
  std::tm local{};
  local.tm_year = 2014 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 2;
  local.tm_hour = 13;
  local.tm_min = 7;
  local.tm_sec = 41;
  // Lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const auto stamp = dos::to_dos_date_time(std::mktime(&local));
  EXPECT_EQ(stamp.date, dos::pack_date(2014, 5, 2));
  EXPECT_EQ(stamp.time, dos::pack_time(13, 7, 40));
  // Moment 0 lies around the start of 1970, before the first DOS date, so it becomes 1 January
  // 1980.
  EXPECT_EQ(dos::to_dos_date_time(0).date, dos::pack_date(1980, 1, 1));
}

TEST(DosTime, ClockCanBeFixedThroughTheEnvironment) {
  ::setenv("DOS_CLOCK", "2025-12-19 08:30:00", 1);
  EXPECT_EQ(dos::dos_now().date, dos::pack_date(2025, 12, 19));
  EXPECT_EQ(dos::dos_now().time, dos::pack_time(8, 30, 0));
  ::setenv("DOS_CLOCK", "2024-01-10", 1);
  // tm_yday counts from 0, so 10 January is 9 before the addition.
  EXPECT_EQ(dos::local_now().tm_yday + 1, 10);
  ::setenv("DOS_CLOCK", "not a date", 1);  // ignored: the real clock runs
  EXPECT_GE(dos::date_year(dos::dos_now().date), 2025);
  ::unsetenv("DOS_CLOCK");
}

}  // namespace
