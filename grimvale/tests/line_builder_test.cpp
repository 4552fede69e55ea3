// The line builder gives what printf gives for the same conversions.
#include "grimvale/line_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace grimvale {
namespace {

// What snprintf writes for a literal format and its values.
#define PRINTED(...)                               \
  [&] {                                            \
    char text[256];                                \
    std::snprintf(text, sizeof text, __VA_ARGS__); \
    return std::string(text);                      \
  }()

TEST(LineBuilder, NumbersAsPrintfWritesThem) {
  // Digits go two at a time: every count of digits, odd and even, and each side of a pair's edge.
  for (const long value : {0L,      7L,      -7L,    9L,          10L,          -10L,     42L,     99L,    100L,
                           -100L,   101L,    999L,   1000L,       1234L,        -1234L,   9999L,   10000L, 99999L,
                           100000L, -32768L, 32767L, 2147483647L, -2147483648L, LONG_MAX, LONG_MIN}) {
    EXPECT_EQ(LineBuilder().number(value).view(), PRINTED("%ld", value));
    EXPECT_EQ(LineBuilder().number(value, 4).view(), PRINTED("%4ld", value));
    EXPECT_EQ(LineBuilder().number_left(value, 6).view(), PRINTED("%-6ld", value));
  }
}

TEST(LineBuilder, TextsAsPrintfWritesThem) {
  for (const char* value : {"", "1", "555", "1234567", "a longer text than the widths",
                            "a text longer than thirty-two characters and more"}) {
    EXPECT_EQ(LineBuilder().right(value, 3).view(), PRINTED("%3s", value));
    EXPECT_EQ(LineBuilder().left_cut(value, 10).view(), PRINTED("%-10.10s", value));
    // Columns up to 32 wide are blanked at once, wider ones piece by piece.
    for (const int width : {0, 1, 31, 32, 33, 60}) {
      EXPECT_EQ(LineBuilder().text("ab").right(value, width).character('|').view(), PRINTED("ab%*s|", width, value));
      EXPECT_EQ(LineBuilder().text("ab").left_cut(value, width).character('|').view(),
                PRINTED("ab%-*.*s|", width, width, value));
    }
    EXPECT_EQ(LineBuilder().text(value).character('|').view(), PRINTED("%s%c", value, '|'));
    // A text built in place, then fitted to its columns as "%-10.10s" would.
    EXPECT_EQ(LineBuilder().text("ab").text(value).fit_from(2, 10).character('|').view(),
              PRINTED("ab%-10.10s|", value));
  }
}

TEST(LineBuilder, StopsAtItsCapacity) {
  LineBuilder line;
  const std::string long_text(LineBuilder::kCapacity + 10, 'x');
  line.text(long_text).number(5, 8).character('\n');
  EXPECT_EQ(line.view(), long_text.substr(0, LineBuilder::kCapacity));
}

// The word copies give exactly the bytes copied at every length up to past
// the largest word path, and leave the bytes around the target alone.
TEST(ShortCopy, EveryLengthExactlyThere) {
  std::string source(100, ' ');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('!' + i % 90);
  for (std::size_t n = 0; n <= 80; ++n) {
    for (const std::size_t offset : {0u, 1u, 7u}) {
      std::string target(100, '.');
      copy_short(target.data() + offset, source.data() + 3, n);
      const std::string expected = std::string(offset, '.') + source.substr(3, n) + std::string(100 - offset - n, '.');
      ASSERT_EQ(target, expected) << "length " << n << ", offset " << offset;
    }
  }
}

}  // namespace
}  // namespace grimvale
