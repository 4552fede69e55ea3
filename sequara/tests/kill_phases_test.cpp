/*
 * Checks the phases that mark messages as killed, by count, by age and by attribute, on tables
 * built in memory. A test fills a table, runs one or more phases over it, and compares the numbers
 * still alive, the returned count and the printed lines. The phases share the table and pass over
 * messages that are already dead, so their order decides which phase a message is counted under.
 */
#include "sequara/kill_phases.h"

#include <gtest/gtest.h>

#include "msgbase_fixtures.h"
#include "sequara/day_number.h"
#include "table_fixture.h"

namespace {

using msgbase_test::Output;
using namespace sequara_test;

// Both ends are included; a last below first gives an empty list.
std::vector<int> range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// save1 is how many of the lowest living messages are skipped and save2 how many of the highest
// are kept. line is the complete output, empty when nothing is killed.
struct CountCase {
  const char* name;
  std::vector<int> living;
  int save1;
  int save2;
  std::vector<int> left;
  std::string line;
};

class CountPhase : public testing::TestWithParam<CountCase> {};

TEST_P(CountPhase, KillsBetweenTheSkippedAndTheKept) {
  const CountCase& c = GetParam();
  auto table = table_of({});
  // The slots are filled by hand so that a case can have gaps. Old and new number start out equal,
  // as before any renumbering.
  for (int n : c.living) {
    (*table)[n].old_number = (*table)[n].new_number = static_cast<std::int16_t>(n);
    (*table)[n].state = sequara::SlotState::kExists;
  }
  // Takes the last entry as the highest number, so living has to be ascending and must not be
  // empty.
  table->set_highest(c.living.back());
  Output out;
  sequara::kill_by_count(*table, c.save1, c.save2, false, out.file());
  EXPECT_EQ(alive_numbers(*table), c.left);
  EXPECT_EQ(out.text(), c.line);
}

// The cases also fix the wording. The skipped part says "1 message" for one, "first 2 messages"
// above one, and plain "messages" for 0 or less; the kept part turns plural only above one, hence
// "keeping 0 message". Negative values are printed as given though they act as 0. In the gap case
// the counts go by living messages, not by numbers: keeping 1 of 2, 5 and 9 leaves 9. The huge
// values would overflow an int if simply added, and must still kill nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountPhase,
    testing::Values(CountCase{"OneToHundredSkipOneKeepTen", range(1, 100), 1, 10,
                              [] {
                                // The survivors are compared in ascending order, so 1 goes in
                                // front of 91 to 100. That is 11 of 100, which leaves 89 killed.
                                auto left = range(91, 100);
                                left.insert(left.begin(), 1);
                                return left;
                              }(),
                              "Killing 89 messages after skipping 1 message, keeping 10 messages ...\n"},
                    CountCase{"GapsAreNotCounted",
                              {2, 5, 9},
                              0,
                              1,
                              {9},
                              "Killing 2 messages after skipping 0 messages, keeping 1 message ...\n"},
                    CountCase{"ZeroZeroKillsEverythingWithOneMsg",
                              range(1, 5),
                              0,
                              0,
                              {},
                              "Killing 5 messages after skipping 0 messages, keeping 0 message ...\n"},
                    CountCase{"OneZeroSparesTheLowest",
                              range(1, 5),
                              1,
                              0,
                              {1},
                              "Killing 4 messages after skipping 1 message, keeping 0 message ...\n"},
                    CountCase{"SkipFirstAndOneKilled",
                              range(1, 4),
                              2,
                              1,
                              {1, 2, 4},
                              "Killing 1 message after skipping first 2 messages, keeping 1 message ...\n"},
                    CountCase{"NegativeValuesCountAsZero",
                              range(1, 3),
                              -4,
                              -2,
                              {},
                              "Killing 3 messages after skipping -4 messages, keeping -2 message ...\n"},
                    CountCase{"NothingWhenTheyCoverAll", range(1, 8), 3, 5, range(1, 8), ""},
                    CountCase{"HugeValuesKillNothing", range(1, 8), 2147483647, 2147483647, range(1, 8), ""}),
    [](const testing::TestParamInfo<CountCase>& param) { return std::string(param.param.name); });

// With 2 and 3 dead, eight messages are alive. Skipping 1 and keeping 9 and 10 kills 4 to 8, five
// in all. The count is returned even when nothing is printed.
TEST(CountPhase, QuietPrintsNothingAndKilledMessagesAreNotCounted) {
  auto table = table_of_range(1, 10);
  kill(*table, {2, 3});
  Output out;
  EXPECT_EQ(sequara::kill_by_count(*table, 1, 2, true, out.file()), 5);
  EXPECT_EQ(alive_numbers(*table), (std::vector<int>{1, 9, 10}));
  EXPECT_EQ(out.text(), "");
}

// A row gives the number, the reply link, the next link, the attributes and the day number. With a
// limit of 14 the border is 3670 - 14 = 3656, which stays, while 3655 goes. A date in the future
// and an unreadable one stay; a readable negative day number is simply very old.
TEST(AgePhase, OlderThanTheLimitStrictly) {
  // Today 20 January 1990 is day 3670.
  auto table = table_of({{2, 0, 0, 0, 3656},
                         {3, 0, 0, 0, 3655},
                         {4, 0, 0, 0, 3624},
                         {5, 0, 0, 0, 3700},
                         {6, 0, 0, 0, sequara::kUnreadableDate},
                         {7, 0, 0, 0, -100}});
  EXPECT_EQ(sequara::kill_by_age(*table, 14, 3670), 3);
  EXPECT_EQ(alive_numbers(*table), (std::vector<int>{2, 5, 6})) << "14 days old stays, 15 goes";
  auto none = table_of({{2, 0, 0, 0, 1}});
  // A limit of zero or less switches the phase off: this message is 3669 days old and still stays.
  EXPECT_EQ(sequara::kill_by_age(*none, 0, 3670), 0);
  EXPECT_EQ(sequara::kill_by_age(*none, -5, 3670), 0);
}

// The limit is 30 days. The message of 1 January 2026 is 354 days old and goes with the two older
// ones; the one of last week stays.
TEST(AgePhase, OldMessagesAreKilledAfter2000) {
  // Today 21 December 2026; messages of 1989, 1999, one packed in 2026 and one of last week.
  const std::int32_t today = 46 * 365 + 334 + 21;
  auto table = table_of(
      {{2, 0, 0, 0, 3624}, {3, 0, 0, 0, 19 * 365 + 334 + 31}, {4, 0, 0, 0, 46 * 365 + 1}, {5, 0, 0, 0, today - 7}});
  EXPECT_EQ(sequara::kill_by_age(*table, 30, today), 3);
  EXPECT_EQ(alive_numbers(*table), (std::vector<int>{5}));
}

// Message 2 has both attributes and is taken by the first phase, so the SENT phase finds just
// message 3. Message 4 has a different bit and stays. The repeated RECEIVED phase finds nothing
// and adds no line to the output.
TEST(AttributePhases, ReceivedAndSentWithTheirLines) {
  auto table = table_of({{1, 0, 0, msgbase::kAttrReceived},
                         {2, 0, 0, msgbase::kAttrReceived | msgbase::kAttrSent},
                         {3, 0, 0, msgbase::kAttrSent},
                         {4, 0, 0, 0x0100}});
  Output out;
  EXPECT_EQ(sequara::kill_by_attribute(*table, msgbase::kAttrReceived, false, out.file()), 2);
  EXPECT_EQ(sequara::kill_by_attribute(*table, msgbase::kAttrSent, false, out.file()), 1);
  EXPECT_EQ(sequara::kill_by_attribute(*table, msgbase::kAttrReceived, false, out.file()), 0) << "a second -K";
  EXPECT_EQ(out.text(), "Killing 2 RECEIVED messages ...\nKilling 1 SENT message ...\n");
  EXPECT_EQ(alive_numbers(*table), (std::vector<int>{4}));
}

// Skipping one and keeping one kills 2 and 3, the two received messages. The attribute phase is
// not quiet here, so the empty output shows that a count of zero prints nothing.
TEST(AttributePhases, AMessageKilledByCountIsNotCountedAgain) {
  auto table = table_of({{1}, {2, 0, 0, msgbase::kAttrReceived}, {3, 0, 0, msgbase::kAttrReceived}, {4}});
  Output out;
  sequara::kill_by_count(*table, 1, 1, true, out.file());
  EXPECT_EQ(sequara::kill_by_attribute(*table, msgbase::kAttrReceived, false, out.file()), 0);
  EXPECT_EQ(out.text(), "");
}

}  // namespace
