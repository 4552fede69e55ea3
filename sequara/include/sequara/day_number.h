// Day numbers: days counted from 1 January 1980 as year * 365 + days before
// the month + day of the month, without leap days, so that message dates and
// today can be compared by subtraction.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "msgbase/msg_header.h"

namespace sequara {

// The day number of a date text that cannot be read; no real date reaches it.
constexpr std::int32_t kUnreadableDate = 600000;

// year counted from 1980; a month outside 1..12 adds no days before the month.
std::int32_t day_number(std::int32_t year, int month, std::int32_t day);

// Years since 1980 of a two-digit year: 80 to 99 are 1980 to 1999 (0 to 19),
// 0 to 79 are 2000 to 2079 (20 to 99). Other values (a four-digit year, a
// negative one) are taken as yy - 80, so 1989 lies far in the future.
std::int32_t years_since_1980(std::int32_t two_digit_year);

// Month 1..12 of a month word by its first three letters, any case (the Dutch
// "MEI" too); 0 when it names no month.
int month_of(std::string_view word);

// The day number of a date text: "01 Jan 89 23:45:12" or "Mon  1 Jan 89 23:45",
// or kUnreadableDate.
std::int32_t day_number_of_text(std::string_view text);

// The day number of a message: its packed date when the last byte of the date
// text is 0xFF, its date text otherwise.
std::int32_t message_day_number(const msgbase::MsgHeader& header);

// Today's day number from a local date.
std::int32_t today_day_number(const std::tm& local);

}  // namespace sequara
