// Areas whose numbers leave wide gaps (1, 2, then up to 32767): the table
// holds only the messages there, and a run must end exactly as it does on
// the same messages numbered without gaps.
#include <regex>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "sequara/relink.h"
#include "table_fixture.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

// The numbers of the sparse area, in order; message i + 1 of the dense twin
// is numbered kSparse[i] here.
const std::vector<int> kSparse = {1, 2, 3, 40, 41, 1000, 16384, 32000, 32766, 32767};

int sparse_of(int rank) { return rank == 0 ? 0 : kSparse[static_cast<std::size_t>(rank - 1)]; }

// Two reply chains by rank (2-4-6-9 and 3-5-8-10), 1.MSG marking rank 7;
// ranks 4, 8 and 10 (the highest) received. `sparse` numbers them and their
// links as kSparse; the bodies follow the rank, so both areas hold the same
// bytes once renumbered.
std::vector<AreaMsg> messages(bool sparse) {
  struct Rank {
    int reply_to, next_reply;
    bool received;
  };
  const std::vector<Rank> ranks = {{7, 0, false}, {0, 4, false}, {0, 5, false}, {2, 6, true},  {3, 8, false},
                                   {4, 9, false}, {0, 0, false}, {5, 10, true}, {6, 0, false}, {8, 0, true}};
  const auto number = [&](int rank) { return sparse ? sparse_of(rank) : rank; };
  std::vector<AreaMsg> area;
  for (int rank = 1; rank <= static_cast<int>(ranks.size()); ++rank) {
    const Rank& r = ranks[static_cast<std::size_t>(rank - 1)];
    AreaMsg m{rank, number(r.reply_to), number(r.next_reply)};
    m.attribute = r.received ? msgbase::kAttrReceived : 0;
    m.subject = rank == 1 ? "Mark" : (rank % 2 == 0 ? "Even" : "Odd");
    m.name = std::to_string(number(rank)) + ".MSG";
    area.push_back(m);
  }
  return area;
}

struct Ran {
  RunResult result;
  Snapshot after;
};

Ran run_on(bool sparse, const std::vector<std::string>& switches) {
  const SandboxesInMemory in_memory;
  Sandbox box;
  write_area(box, "area", messages(sparse));
  // Pointers at rank 9, at a number between ranks 7 and 8 (the dense twin
  // has rank 7 there) and at the received highest.
  box.write("area/LASTREAD",
            sparse ? msgbase_test::le_words({32766, 20000, 32767}) : msgbase_test::le_words({9, 7, 10}));
  std::vector<std::string> args = switches;
  args.push_back("area");
  Ran ran{run_sequara(box, args), {}};
  ran.after = snapshot_of(box, "area");
  return ran;
}

// The run's report without what differs by right: the sandbox's path and
// the old values of the pointers.
std::string report_of(const std::string& out) {
  static const std::regex place("Using Directory '[^']*'");
  static const std::regex old_value(" from -?[0-9]+ to ");
  return std::regex_replace(std::regex_replace(out, place, "Using Directory"), old_value, " to ");
}

TEST(SequaraSparseArea, EndsAsTheSameMessagesWithoutGaps) {
  const std::vector<std::vector<std::string>> cases = {
      {"-K", "-R"}, {"-N", "2", "3", "-R"}, {"-N", "1", "2", "-K", "-R"}};
  for (const auto& switches : cases) {
    std::string named;
    for (const auto& s : switches) named += s + " ";
    SCOPED_TRACE(named);
    const Ran dense = run_on(false, switches);
    const Ran sparse = run_on(true, switches);
    ASSERT_EQ(dense.result.status, 0) << dense.result.out;
    EXPECT_EQ(sparse.result.status, dense.result.status) << sparse.result.out;
    EXPECT_EQ(report_of(sparse.result.out), report_of(dense.result.out));
    EXPECT_EQ(differences(dense.after, sparse.after), "");
  }
}

TEST(SequaraSparseArea, KillingLeavesTheTwoChainsRelinkedOverTheGaps) {
  const Ran ran = run_on(true, {"-K", "-R"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.out;
  // Survivors by rank: 1 2 3 5 6 7 9 become 1..7.
  const std::map<std::string, Found> want = {{"1.MSG", {6, 0, 1}}, {"2.MSG", {0, 5, 2}}, {"3.MSG", {0, 4, 3}},
                                             {"4.MSG", {3, 0, 5}}, {"5.MSG", {2, 7, 6}}, {"6.MSG", {0, 0, 7}},
                                             {"7.MSG", {5, 0, 9}}};
  std::map<std::string, Found> found;
  for (const auto& [name, bytes] : ran.after) {
    if (name == "LASTREAD") continue;
    const auto links = msgbase_test::links_in(bytes);
    found[name] = {links.reply_to, links.next_reply, body_number(bytes)};
  }
  EXPECT_EQ(found, want);
  EXPECT_EQ(ran.after.at("LASTREAD"), msgbase_test::le_words({7, 6, 7}));
}

TEST(SequaraSparseTable, LinksIntoAGapGoToNothing) {
  // 2 points up into the gap, 3 down into it (from below: a link that goes
  // the wrong way), 32767 down to 2.
  auto table = table_of({{1}, {2, 0, 20000}, {3, 30000, 0}, {32767, 2, 0}});
  sequara::renumber(*table);
  sequara::move_high_water_mark(*table, std::as_const(*table)[1].reply_to);
  sequara::relink(*table);
  const sequara::MsgTable& t = *table;
  EXPECT_EQ(t[32767].new_number, 4);
  EXPECT_EQ(t[2].next_reply, 0);
  EXPECT_TRUE(t[2].changed);
  EXPECT_EQ(t[3].reply_to, 0);
  EXPECT_TRUE(t[3].changed);
  EXPECT_EQ(t[32767].reply_to, 2);
  EXPECT_FALSE(t[32767].changed);
  EXPECT_EQ(alive_numbers(t), (std::vector<int>{1, 2, 3, 32767}));
  EXPECT_EQ(t[20000].state, sequara::SlotState::kEmpty) << "looking up a gap makes no slot";
}

}  // namespace
