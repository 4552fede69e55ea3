/*
 * Checks how lastread pointers in the sysop, Velmora and Opus user files follow messages that were
 * killed or renumbered. A PointerMap is built from a finished table and turns an old pointer into
 * a new one under one of three rules. The update functions read a file, print their lines and
 * return a plan; the file changes only when made() runs the steps of that plan. Tests therefore
 * check the text and the bytes on disk separately, and compare whole files to show that nothing
 * else was touched.
 */
#include "sequara/lastread.h"

#include <gtest/gtest.h>

#include "msgbase/lastread_files.h"
#include "msgbase_fixtures.h"
#include "sequara/file_changes.h"
#include "sequara/relink.h"
#include "table_fixture.h"

namespace {

using namespace msgbase_test;
using namespace sequara_test;

// Makes the steps a plan worked out, as a run does after its checks; gives
// whether the plan could be made (nothing failed, no file stopped it).
bool made(const sequara::PointerPlan& plan) {
  Output ignored;
  // The directory is listed here, after the plan was worked out, and the runner's own output is
  // thrown away so that tests see just the lines of the planning.
  sequara::StepRunner runner(msgbase::MessageDirectory::list(), plan.steps, ignored.file());
  // A failure is remembered but does not stop the loop, so the remaining steps still run. Several
  // tests ignore the result and look at the files instead.
  bool all = !plan.failed;
  for (const auto& step : plan.steps)
    if (runner.run(step) != sequara::StepRunner::Outcome::kDone) all = false;
  return all;
}

// Messages 1 to 10 with 6 to 10 killed, no renumbering.
std::unique_ptr<sequara::MsgTable> upper_half_killed() {
  // Nothing is renumbered, so a pointer to 6 up to 10 falls back to 5, the highest message still
  // alive.
  auto table = table_of_range(1, 10);
  kill(*table, {6, 7, 8, 9, 10});
  return table;
}

// Messages 1, 4, 7 and 9 alive of 1 to 9, renumbered to 1, 2, 3, 4.
std::unique_ptr<sequara::MsgTable> four_alive_renumbered() {
  // Renumbering has to follow the killing, because the new numbers are handed out to the messages
  // alive at that moment: 4 becomes 2, 7 becomes 3 and 9 becomes 4.
  auto table = table_of_range(1, 9);
  kill(*table, {2, 3, 5, 6, 8});
  sequara::renumber(*table);
  return table;
}

// v is the old pointer; the other fields are what each of the three rules makes of it.
struct RuleCase {
  int v;
  int sysop;
  int user_bbs;
  int user_dat;
};

// The rules look for the nearest living message at or below the pointer and give its new number: 8
// falls back to 7, which is now 3. They differ at the edges. The sysop rule gives 0 where the
// others give 1, and 0 for a negative pointer, which the others leave alone. Beyond the highest
// message, 500 becomes the last number 4 under the sysop and USER.BBS rules but 0 under the
// USER.DAT rule.
TEST(PointerRules, ThreeRulesOverKilledAndRenumberedMessages) {
  auto table = four_alive_renumbered();
  const sequara::PointerMap map(*table);
  const RuleCase cases[] = {
      {0, 0, 0, 0}, {1, 0, 1, 1}, {-3, 0, -3, -3}, {3, 0, 1, 1},     {4, 2, 2, 2},
      {8, 3, 3, 3}, {9, 4, 4, 4}, {500, 4, 4, 0},  {32767, 4, 4, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(map.sysop(static_cast<std::int16_t>(c.v)), c.sysop);
    EXPECT_EQ(map.user_bbs(static_cast<std::int16_t>(c.v)), c.user_bbs);
    EXPECT_EQ(map.user_dat(static_cast<std::int16_t>(c.v)), c.user_dat);
  }
}

// Messages 4 and 5 are alive, so pointers 2 and 3 have nothing to fall back on and become 0. They
// do not move up to 4.
TEST(PointerRules, NothingAliveAtOrBelow) {
  auto table = table_of_range(1, 5);
  kill(*table, {1, 2, 3});
  const sequara::PointerMap map(*table);
  EXPECT_EQ(map.sysop(3), 0);
  EXPECT_EQ(map.user_bbs(2), 0);
  EXPECT_EQ(map.user_dat(3), 0);
  EXPECT_EQ(map.user_bbs(5), 5);
}

TEST(SysopLastread, ExactLinesAndPointersMoved) {
  InSandbox here;
  // le_words writes 16-bit words, low byte first, the form in which the pointers are stored. A
  // file with one word gets the singular line without a count.
  here.box().write("LASTREAD", msgbase_test::le_words({8}));
  auto table = upper_half_killed();
  Output out;
  EXPECT_TRUE(made(sequara::update_sysop_lastread(sequara::PointerMap(*table), false, out.file())));
  EXPECT_EQ(out.text(),
            "Checking Sysop LASTREAD pointer in LASTREAD ...\n"
            "Changed LASTREAD lastread #1 from 8 to 5 ...\n");
  EXPECT_EQ(here.box().read("LASTREAD"), msgbase_test::le_words({8 - 3}));
}

TEST(SysopLastread, ManyPointersAndTheFilesThatCannotBeUsed) {
  InSandbox here;
  // Six words and one odd byte: the odd byte is not counted as a pointer and has to survive the
  // rewrite. Pointer 5 is 0 and stays 0, so it gets no "Changed" line.
  here.box().write("LASTREA1", msgbase_test::le_words({8, 9, 3, 1, 0, 12}) + "\x7F");
  here.box().write("LASTREA2", "");
  here.box().write("LASTREAD.BBS", msgbase_test::le_words({8}));  // not a LASTREA? name
  here.box().write("LASTREA33", msgbase_test::le_words({8}));     // nor is this
  here.box().mkdir("LASTREA3");                                   // directories are not listed
  auto table = four_alive_renumbered();
  Output out;
  made(sequara::update_sysop_lastread(sequara::PointerMap(*table), false, out.file()));
  const std::string text = out.text();
  // The pieces are searched for one by one, so the test does not depend on which file is handled
  // first.
  EXPECT_NE(text.find("Checking 6 Sysop LASTREAD pointers in LASTREA1 ...\n"
                      "Changed LASTREA1 lastread #1 from 8 to 3 ...\n"
                      "Changed LASTREA1 lastread #2 from 9 to 4 ...\n"
                      "Changed LASTREA1 lastread #3 from 3 to 0 ...\n"
                      "Changed LASTREA1 lastread #4 from 1 to 0 ...\n"
                      "Changed LASTREA1 lastread #6 from 12 to 4 ...\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("It seems that the LASTREAD file 'LASTREA2' is empty!\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("LASTREA3"), std::string::npos);
  EXPECT_EQ(text.find("LASTREA33"), std::string::npos);
  EXPECT_EQ(here.box().read("LASTREA1"), msgbase_test::le_words({3, 4, 0, 0, 0, 4}) + "\x7F");
  EXPECT_EQ(here.box().read("LASTREAD.BBS"), msgbase_test::le_words({8}));
}

// Quiet drops the "Checking" and "Changed" lines but not the complaint about the empty file, and
// LASTREAD is still updated.
TEST(SysopLastread, QuietKeepsOnlyTheErrorLines) {
  InSandbox here;
  here.box().write("LASTREAD", msgbase_test::le_words({8}));
  here.box().write("LASTREAE", "");
  auto table = upper_half_killed();
  Output out;
  made(sequara::update_sysop_lastread(sequara::PointerMap(*table), true, out.file()));
  EXPECT_EQ(out.text(), "It seems that the LASTREAD file 'LASTREAE' is empty!\n");
  EXPECT_EQ(here.box().read("LASTREAD"), msgbase_test::le_words({5}));
  // Root may write to a read-only file, so the refusal can be tested only as another user.
  if (::geteuid() != 0) {
    fs::permissions(here.box().path("LASTREAD"), fs::perms::owner_read);
    // Gives the second file a valid pointer, so that its complaint about being empty does not mix
    // with the one expected here.
    here.box().write("LASTREAE", msgbase_test::le_words({1}));
    Output again;
    made(sequara::update_sysop_lastread(sequara::PointerMap(*table), true, again.file()));
    EXPECT_EQ(again.text(), "Unable to open the LASTREAD file 'LASTREAD'!\n");
  }
}

// The twenty pointers fill more than one block, hence two equal lines, and pointers in both blocks
// move from 8 to 5. An empty file prints nothing, while a missing one is reported even when quiet.
TEST(VelmoraLastread, OneCheckingLinePerBlockNoLinePerPointer) {
  InSandbox here;
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += msgbase_test::le_words({8});
  here.box().write("LASTREAD.BBS", bytes);
  auto table = upper_half_killed();
  Output out;
  made(sequara::update_velmora_lastread(sequara::PointerMap(*table), false, out.file()));
  EXPECT_EQ(out.text(), "Checking Velmora LASTREAD.BBS entries ...\nChecking Velmora LASTREAD.BBS entries ...\n");
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += msgbase_test::le_words({5});
  EXPECT_EQ(here.box().read("LASTREAD.BBS"), expected);

  here.box().write("LASTREAD.BBS", "");
  Output empty;
  made(sequara::update_velmora_lastread(sequara::PointerMap(*table), false, empty.file()));
  EXPECT_EQ(empty.text(), "");
  fs::remove(here.box().path("LASTREAD.BBS"));
  Output missing;
  made(sequara::update_velmora_lastread(sequara::PointerMap(*table), true, missing.file()));
  EXPECT_EQ(missing.text(), "Unable to open the LASTREAD.BBS file!\n");
}

// Builds one user record with ten pairs of words, area then pointer. The filler areas 100 to 109
// match no area the tests use, and the given pairs replace them from the front, so at most ten may
// be passed.
std::string user_bbs_record(std::initializer_list<std::pair<int, int>> pairs) {
  std::string record(msgbase::kUserBbsRecordSize, 'u');
  std::size_t at = msgbase::kUserBbsPairsOffset;
  for (int j = 0; j < 10; ++j, at += 4) record.replace(at, 4, msgbase_test::le_words({100 + j, 1}));
  at = msgbase::kUserBbsPairsOffset;
  for (const auto& [area, pointer] : pairs) {
    record.replace(at, 4, msgbase_test::le_words({area, pointer}));
    at += 4;
  }
  return record;
}

TEST(OpusUsers, UserBbsChangesTheFirstPairOfTheArea) {
  InSandbox here;
  // In the first record area 5 appears twice and just the first of the two may change. The second
  // record does not have the area, and the third is cut off after 100 bytes and has to stay as it
  // is.
  const std::string file = user_bbs_record({{1, 9}, {2, 9}, {5, 500}, {5, 9}}) + user_bbs_record({{7, 9}}) +
                           user_bbs_record({{5, 2}}).substr(0, 100);
  here.box().write("USER.BBS", file);
  auto table = four_alive_renumbered();
  Output out;
  made(sequara::update_opus10_users(sequara::PointerMap(*table), 5, out.file()));
  EXPECT_EQ(out.text(), "");
  std::string expected = file;
  expected.replace(msgbase::kUserBbsPairsOffset + 2 * 4 + 2, 2, msgbase_test::le_words({4}));  // pair 3 only: 500 -> 4
  EXPECT_EQ(here.box().read("USER.BBS"), expected);
  fs::remove(here.box().path("USER.BBS"));
  Output missing;
  made(sequara::update_opus10_users(sequara::PointerMap(*table), 5, missing.file()));
  EXPECT_EQ(missing.text(), "Cannot find Opus 1.0x user list\n");
}

TEST(OpusUsers, UserDatClearsAPointerBeyondHighest) {
  InSandbox here;
  // The filler byte surrounds the pointer, so comparing complete records also catches a write at a
  // wrong offset.
  auto record = [](int area, int pointer) {
    std::string r(msgbase::kUserDatRecordSize, '\x11');
    r.replace(msgbase::user_dat_pointer_offset(area), 2, msgbase_test::le_words({pointer}));
    return r;
  };
  // 500 lies beyond the highest message 9 and is cleared, where USER.BBS would get 4; 8 falls back
  // to 7, now 3; 0 stays.
  const std::string file = record(5, 500) + record(5, 8) + record(5, 0);
  here.box().write("USER.DAT", file);
  auto table = four_alive_renumbered();
  Output out;
  made(sequara::update_opus11_users(sequara::PointerMap(*table), 5, out.file()));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(here.box().read("USER.DAT"), record(5, 0) + record(5, 3) + record(5, 0));
  fs::remove(here.box().path("USER.DAT"));
  Output missing;
  made(sequara::update_opus11_users(sequara::PointerMap(*table), 5, missing.file()));
  EXPECT_EQ(missing.text(), "Cannot find Opus 1.1+ user list\n");
}

}  // namespace
