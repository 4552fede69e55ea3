/*
 * Checks how the living messages get new numbers and how the reply links and the high-water mark
 * follow them. The mark is kept in the reply link of the message numbered 1, so the same field
 * means two things, and the order of steps matters: renumber first, then move the mark, then
 * relink the rest. The tests build small tables, run these steps and compare the links and the
 * changed flag, which is set when a slot's links get new values or its mark has to be written.
 */
#include "sequara/relink.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace {

using namespace sequara_test;

// Gathers the three values the tests compare, so that one failure shows them together.
struct Links {
  int reply_to;
  int next_reply;
  bool changed;
  bool operator==(const Links&) const = default;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as Links.
void PrintTo(const Links& l, std::ostream* os) {
  *os << "{reply " << l.reply_to << ", next " << l.next_reply << (l.changed ? ", changed}" : "}");
}

Links links_of(const sequara::MsgTable& table, int n) {
  return {table[n].reply_to, table[n].next_reply, table[n].changed};
}

// Runs the steps in the order they depend on. The mark is translated through the new numbers, so
// renumbering comes first. It is read from slot 1 even if that message was killed, and has to be
// in its new place before relink, which leaves the holder's reply link alone.
void run_steps(sequara::MsgTable& table, bool renumber) {
  if (renumber) sequara::renumber(table);
  sequara::move_high_water_mark(table, table[1].reply_to);
  sequara::relink(table);
}

TEST(Renumber, AliveMessagesTakeOneToN) {
  auto table = table_of_range(1, 6);
  kill(*table, {3});
  (*table)[5].new_number = 0;  // as an unreadable one
  (*table)[5].kill();
  // Message 4 takes number 3, which the killed message 3 also still has, so a new number
  // identifies a message only among the living. The killed slot 5 stays at 0.
  sequara::renumber(*table);
  EXPECT_EQ((*table)[1].new_number, 1);
  EXPECT_EQ((*table)[2].new_number, 2);
  EXPECT_EQ((*table)[3].new_number, 3) << "a killed message keeps its old number";
  EXPECT_EQ((*table)[4].new_number, 3);
  EXPECT_EQ((*table)[5].new_number, 0);
  EXPECT_EQ((*table)[6].new_number, 4);
}

// killed and holder are old numbers; new_mark is given in the new numbering.
struct MarkCase {
  const char* name;
  int mark;
  std::vector<int> killed;
  bool renumber;
  int holder;  // the slot that will be 1.MSG
  int new_mark;
  bool changed;
};

class HighWaterMark : public testing::TestWithParam<MarkCase> {};

TEST_P(HighWaterMark, FollowsItsMessage) {
  const MarkCase& c = GetParam();
  auto table = table_of_range(1, 50);
  (*table)[1].reply_to = static_cast<std::int16_t>(c.mark);
  for (int n : c.killed) (*table)[n].kill();
  run_steps(*table, c.renumber);
  EXPECT_EQ((*table)[c.holder].reply_to, c.new_mark);
  EXPECT_EQ((*table)[c.holder].changed, c.changed);

  // The next run, on the area this one leaves, keeps the mark where it is:
  // a run stopped after its last change and run again gives the same area.
  const int survivors = 50 - static_cast<int>(c.killed.size());
  // After renumbering the survivors are numbered from 1 without gaps. Without it the full 50 are
  // used, which fits because those cases kill nothing.
  auto next = table_of_range(1, c.renumber ? survivors : 50);
  (*next)[1].reply_to = (*table)[c.holder].reply_to;
  run_steps(*next, c.renumber);
  EXPECT_EQ((*next)[1].reply_to, c.new_mark) << "moved again by the next run";
}

// The remaining messages are 1 and 41 to 50, so 41 becomes 2 and 45 becomes 6.
std::vector<int> killed_by_skip_one_keep_ten() {
  std::vector<int> killed;
  for (int n = 2; n <= 40; ++n) killed.push_back(n);
  return killed;
}

// The remaining messages are 31 to 50, so 31 becomes 1 and takes over the mark, and 45 becomes 15.
std::vector<int> killed_by_keep_twenty() {
  std::vector<int> killed;
  for (int n = 1; n <= 30; ++n) killed.push_back(n);
  return killed;
}

// A mark on a killed message is cleared, not moved to a lower living one. A mark that is negative,
// beyond the highest message, or ends up on number 1 itself also becomes 0. A result of 0 counts
// as changed even if the mark was 0 before; a valid mark that keeps its value does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, HighWaterMark,
    testing::Values(MarkCase{"MarkedMessageKilled", 40, killed_by_skip_one_keep_ten(), true, 1, 0, true},
                    MarkCase{"MarkedMessageRenumbered", 45, killed_by_skip_one_keep_ten(), true, 1, 6, true},
                    MarkCase{"UnchangedMarkNotWritten", 45, {}, false, 1, 45, false},
                    MarkCase{"MarkBeyondHighestCleared", 3000, {}, false, 1, 0, true},
                    MarkCase{"NoMarkStillWritten", 0, {}, false, 1, 0, true},
                    MarkCase{"MarkOnOneItselfCleared", 1, {}, false, 1, 0, true},
                    MarkCase{"NegativeMarkCleared", -7, {}, true, 1, 0, true},
                    MarkCase{"OneKilledLowestSurvivorHoldsIt", 45, killed_by_keep_twenty(), true, 31, 15, true},
                    MarkCase{"MarkOnTheNewOneCleared", 31, killed_by_keep_twenty(), true, 31, 0, true}),
    [](const testing::TestParamInfo<MarkCase>& param) { return std::string(param.param.name); });

// With 1 killed and no renumbering, no message will be number 1, so the mark has nowhere to go.
// The 1 in slot 2 must be treated as a link and not be taken for a mark.
TEST(HighWaterMark, NoHolderWithoutRenumberingWhenOneIsKilled) {
  auto table = table_of_range(1, 5);
  (*table)[1].reply_to = 4;
  (*table)[2].reply_to = 1;  // an ordinary reply link to message 1
  kill(*table, {1});
  run_steps(*table, false);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 0, true})) << "the link to the killed 1 is cleared, no mark moved";
}

// Message 5 becomes 1 and 9 becomes 2. Slot 5 then holds mark 2 in its reply link, and relinking
// it as if it were a reply would destroy the mark.
TEST(HighWaterMark, TheNewOneKeepsTheMarkInItsReplyLink) {
  auto table = table_of({{1, 9}, {5, 0, 0}, {9, 5, 0}});
  kill(*table, {1});
  run_steps(*table, true);
  EXPECT_EQ((*table)[5].new_number, 1);
  EXPECT_EQ(links_of(*table, 5), (Links{2, 0, true})) << "mark 9 is now 2 and is not relinked";
  EXPECT_EQ(links_of(*table, 9), (Links{1, 0, true})) << "its reply link follows 5 to 1";
}

// The links of the killed message lead on: 2 pointed to 3, whose next is 5, and 5 pointed back to
// 3, whose reply is 2.
TEST(Relink, ChainOverAKilledMessageWithoutRenumbering) {
  auto table = table_of({{1}, {2, 0, 3}, {3, 2, 5}, {5, 3, 0}});
  kill(*table, {3});
  run_steps(*table, false);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 5, true}));
  EXPECT_EQ(links_of(*table, 5), (Links{2, 0, true}));
}

// The same chain, but 5 is now number 3. The next link of 2 held 3 before and holds 3 after, so it
// is not marked as changed although it means another message.
TEST(Relink, ChainOverAKilledMessageWithRenumbering) {
  auto table = table_of({{1}, {2, 0, 3}, {3, 2, 5}, {5, 3, 0}});
  kill(*table, {3});
  run_steps(*table, true);
  EXPECT_EQ((*table)[5].new_number, 3);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 3, false})) << "3 now names the former 5";
  EXPECT_EQ(links_of(*table, 5), (Links{2, 0, true}));
}

// From 2 the walk goes over 4, 6 and 8 to 10, and back the same way, so one step over a killed
// message is not enough.
TEST(Relink, LongRunsOfKilledMessagesAreSteppedOver) {
  auto table = table_of({{1}, {2, 0, 4}, {4, 2, 6}, {6, 4, 8}, {8, 6, 10}, {10, 8, 0}});
  kill(*table, {4, 6, 8});
  run_steps(*table, false);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 10, true}));
  EXPECT_EQ(links_of(*table, 10), (Links{2, 0, true}));
}

// The highest message is 120, so 3000 lies beyond it, while 7 is inside the range but belongs to
// no message. The two link fields differ only in the first case.
TEST(Relink, LinksBeyondHighestAndToGaps) {
  auto table = table_of({{1}, {2, 3000, 3000}, {3, 7, 7}, {120, 0, 0}});
  run_steps(*table, false);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 3000, true})) << "next beyond highest stays, reply beyond is cleared";
  EXPECT_EQ(links_of(*table, 3), (Links{0, 0, true})) << "links to a gap are cleared";
  EXPECT_EQ(links_of(*table, 120), (Links{0, 0, false}));
}

// Messages 6 and 7 are alive and point at each other, which is left as it is. From 10 the walk
// enters the killed pair 8 and 9, which lead to each other, so it has to end by itself and give 0.
// 32767 stays as a next link because it is beyond the highest message.
TEST(Relink, AnyLinkValueEndsAndGivesASoundLink) {
  // Negative, 0x7FFF and -32768, links to themselves, and a cycle through killed messages.
  auto table = table_of({{1},
                         {2, -5, -1},
                         {3, 32767, 32767},
                         {4, -32768, -32768},
                         {5, 5, 5},
                         {6, 7, 7},
                         {7, 6, 6},
                         {8, 9, 9},
                         {9, 8, 8},
                         {10, 9, 8}});
  kill(*table, {8, 9});
  run_steps(*table, true);
  EXPECT_EQ(links_of(*table, 2), (Links{0, 0, true}));
  EXPECT_EQ(links_of(*table, 3), (Links{0, 32767, true}));
  EXPECT_EQ(links_of(*table, 4), (Links{0, 0, true}));
  EXPECT_EQ(links_of(*table, 5), (Links{5, 5, false}));
  EXPECT_EQ(links_of(*table, 6), (Links{7, 7, false}));
  EXPECT_EQ(links_of(*table, 7), (Links{6, 6, false}));
  EXPECT_EQ(links_of(*table, 10), (Links{0, 0, true})) << "walks over the killed cycle end";

  // With 3 killed, message 4 becomes 2, and both of its links to itself have to follow.
  auto moved = table_of({{1}, {3}, {4, 4, 4}});
  kill(*moved, {3});
  run_steps(*moved, true);
  EXPECT_EQ(links_of(*moved, 4), (Links{2, 2, true})) << "a self link follows the new number";
}

// Renumbering is on, but without gaps the numbers stay the same, so neither message is marked.
TEST(Relink, UnchangedLinksAreNotMarked) {
  auto table = table_of({{1}, {2, 0, 3}, {3, 2, 0}});
  run_steps(*table, true);
  EXPECT_FALSE((*table)[2].changed);
  EXPECT_FALSE((*table)[3].changed);
}

}  // namespace
