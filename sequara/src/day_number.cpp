/*
 * Turns a message's date, packed or written as text, and today's date into day counts on one
 * scale, so that ages come from a plain subtraction. A packed stamp gives year, month and day
 * directly; a text goes through a scanner, then through the year and month conversions. Both ways
 * end in the same formula, which has to stay common to messages and today.
 */
#include "sequara/day_number.h"

#include <array>
#include <optional>

#include "common/ascii.h"
#include "common/record_fields.h"

namespace sequara {

namespace {

constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr std::array<std::string_view, 12> kMonthNames = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                          "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                          "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

// Numbers in a date text are held within this size, so no day number overflows.
constexpr std::int32_t kNumberLimit = 999999;

// The range from tab to carriage return also takes in line feed, vertical tab and form feed, as
// isspace does in the C locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads words and numbers of a date text as scanf's "%d" and "%s" do.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  std::optional<std::int32_t> number() {
    skip_blanks();
    std::size_t at = pos_;
    bool negative = false;
    if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
    if (at >= text_.size() || text_[at] < '0' || text_[at] > '9') return std::nullopt;
    std::int32_t value = 0;
    // Capping at each digit keeps value * 10 within 32 bits however long the digit run is.
    for (; at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; ++at)
      value = std::min<std::int32_t>(value * 10 + (text_[at] - '0'), kNumberLimit);
    pos_ = at;
    return negative ? -value : value;
  }

  std::optional<std::string_view> word() {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_blank(text_[pos_])) ++pos_;
    if (pos_ == start) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

struct TextDate {
  std::int32_t day = 0;
  // A view into the scanned text, so it must not outlive that text.
  std::string_view month;
  std::int32_t year = 0;
};

// day, month, year from the scanner's place on.
std::optional<TextDate> day_month_year(DateScanner& scan) {
  const auto day = scan.number();
  if (!day) return std::nullopt;
  const auto month = scan.word();
  if (!month) return std::nullopt;
  const auto year = scan.number();
  if (!year) return std::nullopt;
  return TextDate{*day, *month, *year};
}

bool same_first_three(std::string_view word, std::string_view name) {
  return word.size() >= 3 && dos::iequals(word.substr(0, 3), name.substr(0, 3));
}

}  // namespace

// Leap days are not counted: in year 0, 29 February (31 + 29) and 1 March (59 + 1) both give 60. A
// month outside 1 to 12 adds no days.
std::int32_t day_number(std::int32_t year, int month, std::int32_t day) {
  const int before = (month >= 1 && month <= 12) ? kDaysBeforeMonth[static_cast<std::size_t>(month - 1)] : 0;
  return year * 365 + before + day;
}

// 80 to 99 become 0 to 19 and 0 to 79 become 20 to 99, so 5 gives 25, meaning 2005.
std::int32_t years_since_1980(std::int32_t two_digit_year) {
  if (two_digit_year >= 0 && two_digit_year < 80) return two_digit_year + 20;
  return two_digit_year - 80;
}

int month_of(std::string_view word) {
  for (std::size_t m = 0; m < kMonthNames.size(); ++m)
    if (same_first_three(word, kMonthNames[m])) return static_cast<int>(m + 1);
  if (same_first_three(word, "MEI")) return 5;
  return 0;
}

std::int32_t day_number_of_text(std::string_view text) {
  DateScanner plain(text);
  auto date = day_month_year(plain);
  if (!date) {
    // A fresh scanner starts over at the beginning, since the failed try may have moved the first
    // one. Skipping one word lets "Mon 1 Jan 90" read as 1, Jan, 90.
    DateScanner with_weekday(text);
    if (with_weekday.word()) date = day_month_year(with_weekday);
  }
  if (!date) return kUnreadableDate;
  return day_number(years_since_1980(date->year), month_of(date->month), date->day);
}

std::int32_t message_day_number(const msgbase::MsgHeader& header) {
  // A last byte of 0xFF in the date text selects the packed stamp: year since 1980 in the top 7
  // bits, then 4 bits of month and 5 of day. 0x5A21 gives 45, 1, 1, hence 45 * 365 + 0 + 1 =
  // 16426.
  if (header.date_text.back() == 0xFF) {
    const std::uint16_t packed = dos::fields::get_u16(header.stamps, 4);
    return day_number(packed >> 9, (packed >> 5) & 0x0F, packed & 0x1F);
  }
  return day_number_of_text(msgbase::text_of(header.date_text));
}

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to the scale used for messages.
std::int32_t today_day_number(const std::tm& local) {
  return day_number(local.tm_year + 1900 - 1980, local.tm_mon + 1, local.tm_mday);
}

}  // namespace sequara
