// The column helpers lay text out exactly as the printf conversions they replace.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "grimvale/text_columns.h"

namespace grimvale::columns {
namespace {

// Each helper adds one column to a string, and the result is compared with what snprintf gives for
// the same value and width. The bar put after both shows blanks at the end of a column.
TEST(TextColumns, TextMatchesPrintf) {
  for (const char* text : {"", "a", "Harbor_City", "exactly-ten", "a text well over twenty characters"}) {
    SCOPED_TRACE(text);
    char expected[64];
    std::string out;
    std::snprintf(expected, sizeof expected, "%-10.10s|", text);
    left(out, text, 10);
    EXPECT_EQ(out + "|", expected);
    // The helpers append, so the string is emptied before the next column.
    out.clear();
    std::snprintf(expected, sizeof expected, "%13.13s|", text);
    right(out, text, 13);
    EXPECT_EQ(out + "|", expected);
  }
}

TEST(TextColumns, NumbersMatchPrintf) {
  // 12345 and INT_MIN are wider than four columns and must come out whole.
  for (int value : {0, 7, -7, 1234, 12345, -32768, 32767, INT_MIN}) {
    SCOPED_TRACE(value);
    char expected[64];
    std::string out;
    std::snprintf(expected, sizeof expected, "%4d|", value);
    number(out, value, 4);
    EXPECT_EQ(out + "|", expected);
    out.clear();
    std::snprintf(expected, sizeof expected, "%-6d|", value);
    number_left(out, value, 6);
    EXPECT_EQ(out + "|", expected);
  }
}

}  // namespace
}  // namespace grimvale::columns
