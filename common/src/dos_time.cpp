/*
 * Gives the current time as a time_t, a local tm or a packed DOS date and time, all drawn from
 * clock_now. That reads DOS_CLOCK afresh on each call and falls back to the system clock when the
 * value is unset, empty or does not parse.
 */
#include "common/dos_time.h"

#include <cstdio>
#include <cstdlib>

namespace dos {

DosDateTime to_dos_date_time(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return {pack_date(1980, 1, 1), 0};
  const int year = local.tm_year + 1900;
  if (year < 1980) return {pack_date(1980, 1, 1), pack_time(0, 0, 0)};
  // The last moment the format holds: seven bits of year reach 1980 + 127, and seconds go in steps
  // of two.
  if (year > 2107) return {pack_date(2107, 12, 31), pack_time(23, 59, 58)};
  // A leap second (tm_sec 60) still fits the 5-bit field as 30.
  return {pack_date(year, local.tm_mon + 1, local.tm_mday), pack_time(local.tm_hour, local.tm_min, local.tm_sec)};
}

namespace {

// DOS_CLOCK: "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" in local time.
bool parse_fixed_clock(const char* text, std::time_t& moment) {
  // A date without a time means noon, as the hour keeps its default.
  int year = 0, month = 0, day = 0, hour = 12, minute = 0, second = 0;
  char tail = 0;
  const int fields = std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail);
  // Five fields, as in "2024-05-01 10:30", are refused; a character after the seconds makes seven
  // and is refused too.
  if (fields != 3 && fields != 6) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return false;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  moment = std::mktime(&local);
  return moment != static_cast<std::time_t>(-1);
}

}  // namespace

std::time_t clock_now() {
  if (const char* fixed = std::getenv("DOS_CLOCK"); fixed != nullptr && *fixed != '\0') {
    std::time_t moment = 0;
    if (parse_fixed_clock(fixed, moment)) return moment;
  }
  return std::time(nullptr);
}

DosDateTime dos_now() { return to_dos_date_time(clock_now()); }

std::tm local_now() {
  const std::time_t now = clock_now();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace dos
