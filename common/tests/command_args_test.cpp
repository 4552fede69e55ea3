/*
 * Checks the decimal reader and the Linux path test against tables of arguments and expected
 * answers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "common/command_args.h"

namespace {

using dos::LeadingSpace;

TEST(DecimalValue, ReadsAsAtoiWithEachSpaceRule) {
  struct Case {
    std::string_view text;
    LeadingSpace rule;
    std::int32_t value;
  };
  constexpr auto kBlank = LeadingSpace::kBlankAndTab;
  constexpr auto kAny = LeadingSpace::kAnyAsciiSpace;
  // Reading stops at the first character that is not a digit, no digits give 0, and values beyond
  // 32 bits stop at the nearest limit. The lowest value is written as a subtraction because
  // 2147483648 does not fit an int. "\x0e" stands apart from "5" because the escape would
  // otherwise take the 5 as another hex digit.
  const Case cases[] = {
      {"30", kBlank, 30},
      {" \t-7", kBlank, -7},
      {"+12abc", kBlank, 12},
      {"abc", kBlank, 0},
      {"", kBlank, 0},
      {"-", kBlank, 0},
      {"+-3", kBlank, 0},
      {"2147483647", kBlank, 2147483647},
      {"2147483648", kBlank, 2147483647},
      {"-2147483648", kBlank, -2147483647 - 1},
      {"99999999999999999999", kBlank, 2147483647},
      {"-99999999999999999999", kBlank, -2147483647 - 1},
      // The two rules part at the other ASCII space characters.
      {"\n5", kBlank, 0},
      {"\n5", kAny, 5},
      {"\v\f\r 5", kBlank, 0},
      {"\v\f\r 5", kAny, 5},
      {"\x0e"
       "5",
       kAny, 0},
      {" \t-7", kAny, -7},
      {"99999999999", kAny, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::decimal_value(c.text, c.rule), c.value)
        << '"' << c.text << "\" with rule " << static_cast<int>(c.rule);
  }
}

// Depends on the machine's root directory: /tmp must exist, while /R, /Q and
// /no-such-top-directory must not.
TEST(NamesLinuxPath, ASecondSlashOrAnExistingName) {
  struct Case {
    std::string_view arg;
    bool path;
  };
  const Case cases[] = {
      {"/srv/bbs/msgs/echo", true},  // a second "/", existing or not
      {"/no-such-top-directory/x", true},
      {"/tmp", true},  // exists
      {"/TMP", true},  // exists, found without regard to case
      {"/R", false},
      {"/Q", false},
      {"/no-such-top-directory", false},
      {"-R", false},
      {"tmp", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::names_linux_path(c.arg), c.path) << c.arg;
}

}  // namespace
