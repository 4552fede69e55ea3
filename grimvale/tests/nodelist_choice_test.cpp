// Choosing the nodelist to compile by day number.
#include "grimvale/nodelist_choice.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace grimvale {
namespace {

PresenceTable present(std::initializer_list<int> numbers) {
  PresenceTable table{};
  for (const int n : numbers) table[static_cast<std::size_t>(n)] = true;
  return table;
}

TEST(NodelistChoice, DayNumberRanges) {
  const struct {
    std::initializer_list<int> lists;
    int today;
    int expected;
  } cases[] = {
      {{3, 360}, 10, 3},       // this year's list wins
      {{360}, 2, 360},         // last year's list in the first days of January
      {{500}, 100, 500},       // numbers above 366 come last
      {{}, 100, 0},            // none
      {{100, 110}, 110, 110},  // today's list
      {{111, 90}, 110, 90},    // a list of a later day is last year's
      {{111, 400}, 110, 111},  // ... but still before the numbers above 366
      {{366, 1}, 366, 366},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_nodelist_number(present(c.lists), c.today), c.expected) << "day " << c.today;
  }
}

}  // namespace
}  // namespace grimvale
