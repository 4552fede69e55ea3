/*
 * Checks the three steps of the reply linker: build_link_table reads message headers into a table
 * sorted by subject key and number, link_table joins neighbours of equal key into chains and marks
 * what it changed, and write_back stores the marked entries. The first tests pass ready tables
 * straight to link_table; the later ones write message files into a sandbox directory and start
 * from build_link_table. There the directory listing has to be taken after the files are written,
 * and one listing serves both reading and writing back.
 */
#include "corvane/link_table.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "corvane/subject_key.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;
using corvane::LinkEntry;
using corvane::LinkTable;

// The casts narrow to 16 bits, so message numbers and links given here must stay within 32767;
// changed is not set here.
LinkEntry entry(int number, std::uint16_t key, int reply_to, int next_reply) {
  LinkEntry e;
  e.number = static_cast<std::int16_t>(number);
  e.subject_key = key;
  e.reply_to = static_cast<std::int16_t>(reply_to);
  e.next_reply = static_cast<std::int16_t>(next_reply);
  return e;
}

struct Expect {
  int number, reply_to, next_reply;
  bool changed;
};

void expect_links(const LinkTable& table, const std::vector<Expect>& expected) {
  // On a size mismatch ASSERT_EQ leaves this helper before expected[i] could be read past its end,
  // but the calling test still goes on.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].number, expected[i].number) << i;
    EXPECT_EQ(table[i].reply_to, expected[i].reply_to) << "message " << table[i].number;
    EXPECT_EQ(table[i].next_reply, expected[i].next_reply) << "message " << table[i].number;
    EXPECT_EQ(table[i].changed, expected[i].changed) << "message " << table[i].number;
  }
}

TEST(LinkTable, GroupsBecomeChainsAndEdgesAreCleared) {
  // Sorted by key, then number: a chain 10-12-15 of key 1, a lone 11 of key 2,
  // a chain 3-20 of key 3, with stale links pointing anywhere.
  LinkTable table = {entry(10, 1, 99, 12), entry(12, 1, 10, 0), entry(15, 1, 12, 3000),
                     entry(11, 2, 10, 12), entry(3, 3, -5, 20), entry(20, 3, 3, 0)};
  corvane::link_table(table);
  // One wrong link is enough to mark an entry: 12 already had reply_to 10, but its next_reply goes
  // from 0 to 15. Only 20 had both links right, so it alone stays unmarked. Message 11 loses its
  // links to 10 and 12 although both exist, because their key differs.
  expect_links(table, {{10, 0, 12, true},
                       {12, 10, 15, true},
                       {15, 12, 0, true},
                       {11, 0, 0, true},
                       {3, 0, 20, true},
                       {20, 3, 0, false}});
}

TEST(LinkTable, RightLinksAreNotMarked) {
  // Message 4 stands before 3 because the key orders the table first, and 7 comes before 9.
  LinkTable table = {entry(2, 7, 0, 4), entry(4, 7, 2, 0), entry(3, 9, 0, 0)};
  corvane::link_table(table);
  expect_links(table, {{2, 0, 4, false}, {4, 2, 0, false}, {3, 0, 0, false}});
}

TEST(LinkTable, SingleMessageGetsBothLinksCleared) {
  // A group of one has no neighbour on either side, so 4 and 6 both become 0. Links that are 0
  // already leave changed false, and an empty table is accepted.
  LinkTable lone = {entry(5, 1, 4, 6)};
  corvane::link_table(lone);
  expect_links(lone, {{5, 0, 0, true}});
  LinkTable clean = {entry(5, 1, 0, 0)};
  corvane::link_table(clean);
  expect_links(clean, {{5, 0, 0, false}});
  LinkTable empty;
  corvane::link_table(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(BuildLinkTable, ReadsNumberedMessagesAndReportsBadOnes) {
  InSandbox here;
  // Message 1 is left out of the table without any report.
  here.box().write("1.MSG", message_bytes("High water", 40));
  here.box().write("2.MSG", message_bytes("Test", 5, 6));
  here.box().write("5.msg", message_bytes("Re: test"));
  here.box().write("7.Msg", message_bytes("RE: TEST"));
  here.box().write("NOTE.MSG", message_bytes("Test"));
  // The number comes from the leading digits, and the message is then sought under its plain name:
  // 0009.MSG as 9.MSG and 12X.MSG as 12.MSG. Neither exists, hence the two open errors. NOTE.MSG
  // has no digits and is passed over silently.
  here.box().write("0009.MSG", message_bytes("Test"));
  here.box().write("12X.MSG", message_bytes("Test"));
  // One byte short of the 190-byte header, so the file opens but the read fails.
  here.box().write("13.MSG", message_bytes("Test").substr(0, 189));
  // 40000 does not fit a signed 16-bit message number, so the message is counted in a summary line
  // instead of being named.
  here.box().write("40000.MSG", message_bytes("Test"));
  Output out;
  const LinkTable table = corvane::build_link_table(msgbase::MessageDirectory::list(), out.file());
  std::vector<int> numbers;
  for (const auto& e : table) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<int>{2, 5, 7}));
  for (const auto& e : table) EXPECT_EQ(e.subject_key, table.front().subject_key);
  // The links come out as they stand in the file. Building the table does not relink; link_table
  // would turn them into 0 and 5.
  EXPECT_EQ(table.front().reply_to, 5);
  EXPECT_EQ(table.front().next_reply, 6);
  std::string text = out.text();
  for (const char* line : {"Error opening '9.MSG'\n", "Error opening '12.MSG'\n", "Error reading '13.MSG'\n",
                           "Left alone 1 message numbered above 32767\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
    // Each line found is removed, so that only unexpected output remains for the last check.
    text.erase(text.find(line), std::string(line).size());
  }
  EXPECT_EQ(text, "") << "nothing else is reported";
}

TEST(BuildLinkTable, SortsByKeyThenNumber) {
  InSandbox here;
  const std::map<int, std::string> subjects = {{9, "B"}, {3, "A"}, {7, "Re: B"}, {4, "b"}, {2, "A"}};
  for (const auto& [number, subject] : subjects)
    here.box().write(std::to_string(number) + ".MSG", message_bytes(subject));
  Output out;
  const LinkTable table = corvane::build_link_table(msgbase::MessageDirectory::list(), out.file());
  ASSERT_EQ(table.size(), 5u);
  // Messages 2 and 3 share one key and 4, 7 and 9 another, as case and the "Re: " prefix do not
  // count. Which group comes first depends on the CRC values, so the order is checked and not a
  // fixed list.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const LinkEntry& a, const LinkEntry& b) {
    return a.subject_key != b.subject_key ? a.subject_key < b.subject_key : a.number < b.number;
  }));
}

TEST(BuildLinkTable, TakesEveryFileOfABigAreaReadableOrNot) {
  InSandbox here;
  const std::string bytes = message_bytes("Same");
  // The multiples of 10 from 10 to 2100 are cut to 20 bytes, so 210 files fail to read and 1890
  // reach the table, 2100 together.
  for (int number = 2; number <= 2101; ++number) {
    const std::string name = std::to_string(number) + ".MSG";
    here.box().write(name, number % 10 == 0 ? bytes.substr(0, 20) : bytes);  // a few unreadable
  }
  here.box().write("1.MSG", bytes);
  here.box().write("README.MSG", bytes);
  Output out;
  const LinkTable table = corvane::build_link_table(msgbase::MessageDirectory::list(), out.file());
  std::size_t reported = 0;
  for (std::size_t at = out.text().find("Error reading"); at != std::string::npos;
       at = out.text().find("Error reading", at + 1))
    ++reported;
  EXPECT_EQ(table.size() + reported, 2100u) << "every message 2 to 2101, beyond the old 2048";
  // Without this check the sum would also hold if the cut files had been entered in the table as
  // readable.
  EXPECT_GT(reported, 150u);
}

TEST(BuildLinkTable, OneNumberUnderSeveralNamesIsTakenOnce) {
  InSandbox here;
  // 5.MSG and 5.msg are two files only on a file system that tells case apart, which this test
  // needs.
  here.box().write("5.MSG", message_bytes("Dup", 0, 0));
  here.box().write("5.msg", message_bytes("Dup", 0, 0));
  here.box().write("05.MSG", message_bytes("Dup", 0, 0));
  here.box().write("6.MSG", message_bytes("Dup", 0, 0));
  Output out;
  const auto listed = msgbase::MessageDirectory::list();
  LinkTable table = corvane::build_link_table(listed, out.file());
  corvane::link_table(table);
  expect_links(table, {{5, 0, 6, true}, {6, 5, 0, true}});
  corvane::write_back(table, listed);
  EXPECT_EQ(links_in(here.box().read("5.MSG")), (Links{0, 6}));
  EXPECT_EQ(links_in(here.box().read("5.msg")), (Links{0, 0})) << "the twin that was not read is not written";
  EXPECT_EQ(out.text(), "") << "05.MSG, a third name of message 5, is not read again";
}

TEST(WriteBack, OnlyChangedHeadersAreWritten) {
  InSandbox here;
  // Alpha gives the chain 2-4-6 and Beta a lone 3. Message 2 is right already; 3 loses its link to
  // 8, 4 gains 6 and 6 gains 4, which makes three writes.
  here.box().write("2.MSG", message_bytes("Alpha", 0, 4, "body two"));
  here.box().write("3.MSG", message_bytes("Beta", 8, 0, "body three"));
  here.box().write("4.msg", message_bytes("Re: Alpha", 2, 0, "body four"));
  here.box().write("6.MSG", message_bytes("Alpha", 0, 0, "body six"));
  // Aged before the times are recorded, so that a rewrite shows as a new time even when the file
  // clock is coarse.
  for (const char* name : {"2.MSG", "3.MSG", "4.msg", "6.MSG"}) age_file(here.box().path(name));
  std::map<std::string, fs::file_time_type> before;
  for (const char* name : {"2.MSG", "3.MSG", "4.msg", "6.MSG"})
    before[name] = fs::last_write_time(here.box().path(name));

  Output out;
  const auto listed = msgbase::MessageDirectory::list();
  LinkTable table = corvane::build_link_table(listed, out.file());
  corvane::link_table(table);
  EXPECT_EQ(corvane::write_back(table, listed), 3u);
  EXPECT_EQ(links_in(here.box().read("2.MSG")), (Links{0, 4}));
  EXPECT_EQ(links_in(here.box().read("3.MSG")), (Links{0, 0}));
  EXPECT_EQ(links_in(here.box().read("4.msg")), (Links{2, 6}));
  EXPECT_EQ(links_in(here.box().read("6.MSG")), (Links{4, 0}));
  EXPECT_EQ(fs::last_write_time(here.box().path("2.MSG")), before["2.MSG"]) << "its links were right";
  EXPECT_NE(fs::last_write_time(here.box().path("3.MSG")), before["3.MSG"]);
  EXPECT_NE(fs::last_write_time(here.box().path("4.msg")), before["4.msg"]);
  EXPECT_EQ(here.box().read("4.msg").substr(msgbase::kMsgHeaderSize), "body four");
  // The same four names remain, so the update leaves no extra file behind and 4.msg keeps its
  // lower case.
  EXPECT_EQ(here.box().list(), (std::vector<std::string>{"2.MSG", "3.MSG", "4.msg", "6.MSG"}));
}

}  // namespace
