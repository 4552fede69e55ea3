// MS-DOS packed date and time:
//   date = (year - 1980) << 9 | month << 5 | day
//   time = hours << 11 | minutes << 5 | seconds / 2
// compared as unsigned numbers, date first.
#pragma once

#include <cstdint>
#include <ctime>

namespace dos {

struct DosDateTime {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  friend constexpr bool operator==(const DosDateTime&, const DosDateTime&) = default;
  // Date first, then time.
  constexpr std::uint32_t key() const { return static_cast<std::uint32_t>(date) << 16 | time; }
};

constexpr std::uint16_t pack_date(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}
constexpr std::uint16_t pack_time(int hours, int minutes, int seconds) {
  return static_cast<std::uint16_t>((hours & 0x1F) << 11 | (minutes & 0x3F) << 5 | ((seconds / 2) & 0x1F));
}
constexpr int date_year(std::uint16_t date) { return 1980 + (date >> 9); }
constexpr int date_month(std::uint16_t date) { return (date >> 5) & 0x0F; }
constexpr int date_day(std::uint16_t date) { return date & 0x1F; }
constexpr int time_hours(std::uint16_t time) { return time >> 11; }
constexpr int time_minutes(std::uint16_t time) { return (time >> 5) & 0x3F; }
constexpr int time_seconds(std::uint16_t time) { return (time & 0x1F) * 2; }

// Packed local date and time of a moment; moments before 1980 give
// 1980-01-01 00:00:00 and after 2107 give 2107-12-31 23:59:58.
DosDateTime to_dos_date_time(std::time_t moment);

// The clock. The environment variable DOS_CLOCK ("YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM:SS", local time) fixes it, so tests can choose "today".
std::time_t clock_now();
DosDateTime dos_now();

// Local broken-down time of clock_now().
std::tm local_now();

}  // namespace dos
