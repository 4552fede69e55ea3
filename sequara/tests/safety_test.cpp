// What sequara never does: write, rename or delete anything but the regular
// message files of its area; change anything when one file it must change
// cannot be changed; trust a journal that is not this area's whole plan; run
// beside another run of the same area.
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "msgbase/area_records.h"
#include "sequara/journal.h"
#include "sequara/recovery.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Messages 1 to 8, 3 and 6 received, in one chain; a sysop pointer on 8.
void write_small_area(const Sandbox& box) {
  std::vector<AreaMsg> messages = {{1, 8}};
  for (int n = 2; n <= 8; ++n) {
    AreaMsg m{n, n > 2 ? n - 1 : 0, n < 8 ? n + 1 : 0};
    m.attribute = n % 3 == 0 ? msgbase::kAttrReceived : 0;
    messages.push_back(m);
  }
  write_area(box, "area", messages);
  box.write("area/LASTREAD", msgbase_test::le_words({8, 5}));
}

TEST(SequaraSafety, LinksNamedLikeMessagesAreNeverFollowedRenamedOrDeleted) {
  Sandbox box;
  write_small_area(box);
  box.write("outside.txt", std::string(400, 'o'));
  write_area(box, "other", {{3, 0, 0, msgbase::kAttrReceived}});
  box.mkdir("somewhere");
  fs::create_symlink("../outside.txt", box.path("area/9.MSG"));
  fs::create_symlink("../other/3.MSG", box.path("area/10.MSG"));
  fs::create_symlink("../somewhere", box.path("area/11.MSG"));
  const Snapshot outside = snapshot_of(box, "."), other = snapshot_of(box, "other");

  const RunResult result = run_sequara(box, {"-K", "-R", "area"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Left alone 3 entries named like a message but not a regular file, such as '10.MSG'\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Left alone", result.out.find("Left alone") + 1), std::string::npos) << "said once";
  EXPECT_EQ(differences(outside, snapshot_of(box, ".")), "") << "the file outside keeps every byte";
  EXPECT_EQ(differences(other, snapshot_of(box, "other")), "") << "so does the message of the other area";
  EXPECT_EQ(fs::read_symlink(box.path("area/9.MSG")), "../outside.txt");
  EXPECT_EQ(fs::read_symlink(box.path("area/10.MSG")), "../other/3.MSG");
  EXPECT_EQ(fs::read_symlink(box.path("area/11.MSG")), "../somewhere");
  EXPECT_TRUE(fs::is_empty(box.path("somewhere")));
  EXPECT_EQ(snapshot_of(box, "area").size(), 7u) << "1 to 6.MSG and LASTREAD";
}

// A message that is a hard link to a message of another area: renaming or
// deleting the area's name is harmless, but writing its header would change
// the other area's message, so a run that must write it changes nothing.
TEST(SequaraSafety, AMessageWithAnotherNameIsNeverWritten) {
  Sandbox box;
  write_small_area(box);
  write_area(box, "other", {{1}, {2}, {3, 8, 0}});  // its reply link names 8 in the area
  ASSERT_EQ(::link(box.path("other/3.MSG").c_str(), box.path("area/9.MSG").c_str()), 0);
  const Snapshot area = snapshot_of(box, "area"), other = snapshot_of(box, "other");
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Cannot write the header of '9.MSG': the file has another name too, which would change with it\n"
            "Nothing in the area has been changed\n");
  EXPECT_EQ(differences(area, snapshot_of(box, "area")), "");
  EXPECT_EQ(differences(other, snapshot_of(box, "other")), "");
  ASSERT_EQ(::unlink(box.path("other/3.MSG").c_str()), 0);
  EXPECT_EQ(run_sequara(box, {"-Q", "-K", "-R", "area"}).status, 0) << "once it is the area's own";
}

// The temporary names of the journal and of the pointer files are the
// program's own, in the area and in the start directory: links put there
// are removed, never written through, and the run goes on as if they were
// not there.
TEST(SequaraSafety, LinksUnderItsTemporaryNamesAreNeverWrittenThrough) {
  const auto prepare = [](const Sandbox& box) {
    write_small_area(box);
    const auto record = msgbase::encode_system_bbs({"area/"});
    box.write("SYSTEM2.BBS", std::string(record.begin(), record.end()));
    std::string user(msgbase::kUserBbsRecordSize, '\0');
    user.replace(msgbase::kUserBbsPairsOffset, 4, msgbase_test::le_words({2, 7}));
    box.write("USER.BBS", user);
  };
  Sandbox clean;
  prepare(clean);
  ASSERT_EQ(run_sequara(clean, {"-Q", "-K", "-R", "2"}).status, 0);

  Sandbox box;
  prepare(box);
  box.mkdir("outside");
  for (const char* name : {"a", "b", "c"}) box.write(fs::path("outside") / name, std::string(300, *name));
  fs::create_symlink("../outside/a", box.path("area/SEQUARA.JN$"));
  ASSERT_EQ(::link(box.path("outside/b").c_str(), box.path("area/SEQUARA.$$$").c_str()), 0);
  ASSERT_EQ(::link(box.path("outside/c").c_str(), box.path("SEQUARA.$$$").c_str()), 0);
  const Snapshot outside = snapshot_of(box, "outside");
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "2"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(differences(outside, snapshot_of(box, "outside")), "");
  EXPECT_EQ(differences(snapshot_of(clean, "area"), snapshot_of(box, "area")), "");
  EXPECT_EQ(box.read("USER.BBS"), clean.read("USER.BBS"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.path("area/SEQUARA.JN$"))));
}

TEST(SequaraSafety, ALinkInTheWayOfARenameStopsTheRunBeforeAnyChange) {
  Sandbox box;
  write_area(box, "area", {{1}, {2}, {3}, {5}});
  box.write("outside.txt", std::string(300, 'o'));
  fs::create_symlink("../outside.txt", box.path("area/4.msg"));  // 5 would become 4
  const Snapshot before = snapshot_of(box, "area");
  const RunResult result = run_sequara(box, {"-Q", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Left alone 1 entry named like a message but not a regular file, such as '4.msg'\n"
            "'4.MSG' is in the way of renumbering: it is no message of the area\n"
            "Nothing in the area has been changed\n");
  EXPECT_TRUE(fs::is_symlink(box.path("area/4.msg")));
  EXPECT_EQ(box.read("outside.txt"), std::string(300, 'o'));
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
}

// A file that must change but cannot be written: nothing is changed, the
// file is named, and the run ends with 1.
TEST(SequaraSafety, AReadOnlyFileItMustChangeStopsTheRunBeforeAnyChange) {
  if (!read_only_files_hold()) GTEST_SKIP() << "skipped: running as root without setpriv to drop privileges";
  struct Case {
    const char* read_only;
    std::string line;
  };
  const Case cases[] = {
      {"area/LASTREAD", "Unable to open the LASTREAD file 'LASTREAD'!\n"},
      {"USER.BBS", "Cannot open the Opus 1.0x user list 'USER.BBS' for writing (Permission denied)!\n"},
      {"area/4.MSG", "Cannot open '4.MSG' to write its header (Permission denied)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_only);
    Sandbox box;
    write_small_area(box);
    const auto record = msgbase::encode_system_bbs({"area/"});
    box.write("SYSTEM2.BBS", std::string(record.begin(), record.end()));
    std::string user(msgbase::kUserBbsRecordSize, '\0');
    user.replace(msgbase::kUserBbsPairsOffset, 4, msgbase_test::le_words({2, 7}));
    box.write("USER.BBS", user);
    fs::permissions(box.path(c.read_only), fs::perms::owner_read | fs::perms::group_read);
    const Snapshot area = snapshot_of(box, "area"), start = snapshot_of(box, ".");
    const RunResult result = run_unprivileged(box, SEQUARA_BIN, {"-Q", "-K", "-R", "2"});
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out, c.line + "Nothing in the area has been changed\n");
    EXPECT_EQ(differences(area, snapshot_of(box, "area")), "");
    EXPECT_EQ(differences(start, snapshot_of(box, ".")), "");
  }
}

// A journal of a run stopped right after it was written (the first two
// changes: its file and its rename), and the area as it was then.
std::vector<std::uint8_t> journal_of_a_stopped_run(const Sandbox& box) {
  write_small_area(box);
  const RunResult stopped = run_sequara(box, {"-Q", "-K", "-R", "area"}, {{"DOS_FAULT", "stop:2"}});
  EXPECT_EQ(stopped.status, 99) << stopped.out;
  return box.read_bytes("area/SEQUARA.JNL");
}

TEST(SequaraJournal, EncodedAndDecodedAndAnyCutOrChangedByteIsDamage) {
  Sandbox box;
  const std::vector<std::uint8_t> bytes = journal_of_a_stopped_run(box);
  const auto journal = sequara::decode_journal(bytes);
  ASSERT_TRUE(journal);
  EXPECT_EQ(sequara::encode_journal(*journal), bytes);
  std::map<sequara::StepKind, int> kinds;
  for (const auto& step : journal->steps) ++kinds[step.kind];
  EXPECT_EQ(kinds[sequara::StepKind::kPointers], 1);
  EXPECT_EQ(kinds[sequara::StepKind::kDelete], 2);  // 3 and 6, received
  EXPECT_EQ(kinds[sequara::StepKind::kRename], 4);  // 4, 5, 7, 8 move down
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(sequara::decode_journal(std::span(bytes).first(cut))) << "cut at " << cut;
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    auto changed = bytes;
    changed[at] ^= 0x20;
    EXPECT_FALSE(sequara::decode_journal(changed)) << "byte " << at;
  }
}

TEST(SequaraJournal, ADamagedOrForeignJournalIsSetAsideAndNothingChanged) {
  Sandbox source;
  const std::vector<std::uint8_t> whole = journal_of_a_stopped_run(source);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> journal;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "is damaged"},
      {"cut in half", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)}, "is damaged"},
      {"one byte short", {whole.begin(), whole.end() - 1}, "is damaged"},
      {"from another area", whole, "belongs to another area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    write_small_area(box);
    box.write("area/SEQUARA.JNL", c.journal);
    Snapshot before = snapshot_of(box, "area");
    const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "The journal SEQUARA.JNL " + c.why +
                              "; it is kept as SEQUARA.BAD\n"
                              "Nothing in the area has been changed\n");
    before["SEQUARA.BAD"] = before.at("SEQUARA.JNL");
    before.erase("SEQUARA.JNL");
    EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
  }
}

// Inode numbers repeat across file systems (two made alike give their first
// files the same numbers), and on one a directory made again may take the
// number of one removed: a journal of the same inode from a directory made at
// another time belongs to another area.
TEST(SequaraJournal, AJournalOfTheSameInodeFromADirectoryMadeAtAnotherTimeIsForeign) {
  Sandbox box;
  const std::vector<std::uint8_t> bytes = journal_of_a_stopped_run(box);
  auto journal = sequara::decode_journal(bytes);
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->area_inode, sequara::area_id_of(box.path("area")).inode);
  if (journal->area_birth == 0) GTEST_SKIP() << "skipped: this file system does not say when a directory was made";
  journal->area_birth -= 1000;
  box.write("area/SEQUARA.JNL", sequara::encode_journal(*journal));
  Snapshot before = snapshot_of(box, "area");
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "The journal SEQUARA.JNL belongs to another area; it is kept as SEQUARA.BAD\n"
            "Nothing in the area has been changed\n");
  before["SEQUARA.BAD"] = before.at("SEQUARA.JNL");
  before.erase("SEQUARA.JNL");
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
}

// A message tossed while a stopped run waits for its rerun can get the inode
// number of one the run deleted; only the time a file was made tells it
// apart. A step whose file has its inode but was made at another time is
// passed over: nothing tossed is deleted, renamed or written.
TEST(SequaraJournal, AFileOfTheStepsInodeMadeAtAnotherTimeIsPassedOver) {
  struct Case {
    sequara::StepKind kind;
    std::string why;
  };
  const Case cases[] = {
      {sequara::StepKind::kDelete, "is not the message the run killed"},
      {sequara::StepKind::kRename, "is not the message the run renumbers"},
      {sequara::StepKind::kHeader, "is not the message whose header the run writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Sandbox box;
    auto journal = sequara::decode_journal(journal_of_a_stopped_run(box));
    ASSERT_TRUE(journal);
    auto step = std::find_if(journal->steps.begin(), journal->steps.end(),
                             [&](const sequara::Step& s) { return s.kind == c.kind; });
    ASSERT_NE(step, journal->steps.end());
    if (step->birth == 0) GTEST_SKIP() << "skipped: this file system does not say when a file was made";
    step->birth -= 1000;  // as if the file were made again under the old number
    // The header step names the file by its new name: in place, as if renamed.
    if (c.kind == sequara::StepKind::kHeader) {
      const auto renamed = std::find_if(journal->steps.begin(), journal->steps.end(), [&](const sequara::Step& s) {
        return s.kind == sequara::StepKind::kRename && s.inode == step->inode;
      });
      if (renamed != journal->steps.end()) {
        const std::string from = renamed->name;
        journal->steps.erase(renamed);
        step = std::find_if(journal->steps.begin(), journal->steps.end(),
                            [&](const sequara::Step& s) { return s.kind == c.kind; });
        fs::rename(box.path("area/" + from), box.path("area/" + step->name));
      }
    }
    const std::string name = step->name;
    const std::string bytes = box.read("area/" + name);
    box.write("area/SEQUARA.JNL", sequara::encode_journal(*journal));
    const RunResult result = run_sequara(box, {"-Q", "area"});
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_TRUE(contains(result.out, "'" + name + "' " + c.why + ", passing over it\n")) << result.out;
    ASSERT_TRUE(box.exists("area/" + name));
    // The run's own job then links the area as it stands, that file included.
    if (c.kind != sequara::StepKind::kHeader) {
      EXPECT_EQ(box.read("area/" + name), bytes);
    }
  }
}

std::uint64_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return static_cast<std::uint64_t>(info.st_ino);
}

sequara::Step message_step(sequara::StepKind kind, std::string name, std::string new_name = "") {
  sequara::Step step;
  step.kind = kind;
  step.name = std::move(name);
  step.new_name = std::move(new_name);
  return step;
}

sequara::Step pointer_step(std::string directory, std::string name, msgbase::WordChange change) {
  sequara::Step step;
  step.kind = sequara::StepKind::kPointers;
  step.directory = std::move(directory);
  step.name = std::move(name);
  step.changes = {change};
  return step;
}

// A journal that is whole and names this area, but was put there by someone
// who may write the area: its steps name files outside it, or words of a
// pointer file that hold no pointer. It is set aside and nothing changes,
// inside the area or out.
TEST(SequaraJournal, AJournalThatNamesFilesNoRunChangesIsSetAside) {
  using sequara::Step;
  using sequara::StepKind;
  struct Case {
    std::string name;
    Step step;  // inode 0 stands for the inode of outside.txt
    std::string named;
  };
  const std::vector<Case> cases = {
      {"delete outside", message_step(StepKind::kDelete, "../outside.txt"), "../outside.txt"},
      {"rename from outside", message_step(StepKind::kRename, "../outside.txt", "9.MSG"), "../outside.txt"},
      {"rename to outside", message_step(StepKind::kRename, "2.MSG", "../2.MSG"), "../2.MSG"},
      {"header outside", message_step(StepKind::kHeader, "../outside.txt"), "../outside.txt"},
      {"message of no plain name", message_step(StepKind::kDelete, "SEQUARA.JNL"), "SEQUARA.JNL"},
      {"pointers of a file outside", pointer_step("", "../outside.txt", {0, 0x6f6f, 0}), "../outside.txt"},
      {"any file of the start directory", pointer_step("START", "outside.txt", {74, 0x6f6f, 0}), "START/outside.txt"},
      {"a word of LASTREAD beyond its pointers", pointer_step("", "LASTREAD", {32, 0, 1}), "LASTREAD"},
      {"a word of USER.BBS that is no pointer", pointer_step("START", "USER.BBS", {72, 0, 1}), "START/USER.BBS"},
      {"a user file named by a relative directory", pointer_step(".", "USER.BBS", {74, 0, 1}), "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    write_small_area(box);
    box.write("outside.txt", std::string(400, 'o'));
    box.write("USER.BBS", std::string(msgbase::kUserBbsRecordSize, '\0'));
    const std::string start = fs::canonical(box.root()).string();
    sequara::Journal journal;
    const sequara::AreaId area = sequara::area_id_of(box.path("area"));
    journal.area_inode = area.inode;
    journal.area_birth = area.birth;
    Step step = c.step;
    if (step.directory == "START") step.directory = start;
    if (step.kind != StepKind::kPointers) step.inode = inode_of(box.path("outside.txt"));
    journal.steps.push_back(step);
    box.write("area/SEQUARA.JNL", sequara::encode_journal(journal));
    Snapshot before = snapshot_of(box, "area");
    const Snapshot outside = snapshot_of(box, ".");
    const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
    EXPECT_EQ(result.status, 1);
    std::string named = c.named;
    if (named.starts_with("START")) named.replace(0, 5, start);
    EXPECT_EQ(result.out, "The journal SEQUARA.JNL names '" + named +
                              "', which no run changes; it is kept as SEQUARA.BAD\n"
                              "Nothing in the area has been changed\n");
    before["SEQUARA.BAD"] = before.at("SEQUARA.JNL");
    before.erase("SEQUARA.JNL");
    EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
    EXPECT_EQ(differences(outside, snapshot_of(box, ".")), "");
  }
}

// The user file of a journal is the one of the directory its run started in;
// a rerun started elsewhere leaves the journal for a run from there.
TEST(SequaraJournal, AJournalOfAnotherStartDirectoryWaitsForARunFromThere) {
  Sandbox box;
  write_small_area(box);
  box.mkdir("elsewhere");
  std::string user(msgbase::kUserBbsRecordSize, '\0');
  user.replace(msgbase::kUserBbsPairsOffset, 4, msgbase_test::le_words({2, 7}));
  box.write("elsewhere/USER.BBS", user);
  sequara::Journal journal;
  const sequara::AreaId area = sequara::area_id_of(box.path("area"));
  journal.area_inode = area.inode;
  journal.area_birth = area.birth;
  journal.steps.push_back(pointer_step(fs::canonical(box.path("elsewhere")).string(), "USER.BBS",
                                       {msgbase::kUserBbsPairsOffset + 2, 7, 5}));
  box.write("area/SEQUARA.JNL", sequara::encode_journal(journal));
  const Snapshot before = snapshot_of(box, "area"), users = snapshot_of(box, "elsewhere");
  const RunResult result = run_sequara(box, {"-Q", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "The journal SEQUARA.JNL changes the user file in '" +
                            fs::canonical(box.path("elsewhere")).string() +
                            "': run sequara from there to finish it\nNothing in the area has been changed\n");
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
  EXPECT_EQ(differences(users, snapshot_of(box, "elsewhere")), "");
  const RunResult there = run_sequara(box, {"-Q", "../area"}, {}, box.path("elsewhere"));
  EXPECT_EQ(there.status, 0) << there.out;
  EXPECT_EQ(box.read("elsewhere/USER.BBS").substr(msgbase::kUserBbsPairsOffset, 4), msgbase_test::le_words({2, 5}));
  EXPECT_FALSE(box.exists("area/SEQUARA.JNL"));
}

// A file of the journal's name far bigger than any plan (a damaged disk, a
// file put there) is damage too: it is not read into memory.
TEST(SequaraJournal, AJournalBiggerThanAnyPlanIsDamaged) {
  Sandbox box;
  write_small_area(box);
  const Snapshot before = snapshot_of(box, "area");
  const std::uintmax_t size = std::uintmax_t{1} << 36;
  box.write("area/SEQUARA.JNL", "SEQUARA JOURNAL 2\n");
  fs::resize_file(box.path("area/SEQUARA.JNL"), size);  // sparse: no disk used
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "The journal SEQUARA.JNL is damaged; it is kept as SEQUARA.BAD\n"
            "Nothing in the area has been changed\n");
  ASSERT_TRUE(box.exists("area/SEQUARA.BAD"));
  EXPECT_EQ(fs::file_size(box.path("area/SEQUARA.BAD")), size);
  fs::remove(box.path("area/SEQUARA.BAD"));
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
}

TEST(SequaraJournal, ADirectoryOfTheJournalsNameStopsTheRun) {
  Sandbox box;
  write_small_area(box);
  box.mkdir("area/sequara.jnl");
  const Snapshot before = snapshot_of(box, "area");
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "'SEQUARA.JNL' in the area is no journal file; move it away\n"
            "Nothing in the area has been changed\n");
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
  EXPECT_TRUE(fs::is_directory(box.path("area/sequara.jnl")));
}

TEST(SequaraJournal, MessagesTossedAfterTheStopAreKeptByTheRerun) {
  Sandbox clean;
  write_small_area(clean);
  ASSERT_EQ(run_sequara(clean, {"-Q", "-K", "-R", "area"}).status, 0);
  for (const char* stop : {"stop:2", "stop:6"}) {
    SCOPED_TRACE(stop);
    Sandbox box;
    write_small_area(box);
    ASSERT_EQ(run_sequara(box, {"-Q", "-K", "-R", "area"}, {{"DOS_FAULT", stop}}).status, 99);
    write_message(box, "area", {9});  // tossed while the area waits for its rerun
    const RunResult result = run_sequara(box, {"-K", "-R", "area"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(contains(result.out,
                         "Finishing the interrupted run recorded in SEQUARA.JNL ...\n"
                         "The interrupted run is finished\n"))
        << result.out;
    Snapshot expected = snapshot_of(clean, "area");
    const auto files = area_files(box, "area");
    ASSERT_TRUE(files.contains("7.MSG")) << "the new message follows the old ones";
    EXPECT_EQ(files.at("7.MSG").body, 9);
    Snapshot now = snapshot_of(box, "area");
    now.erase("7.MSG");
    EXPECT_EQ(differences(expected, now), "") << "the rest is the uninterrupted run's";
  }
}

// What the BBS writes to a header while a stopped run waits (a message read
// gets its received bit) is kept: the rerun writes only the links.
TEST(SequaraJournal, AnAttributeChangedWhileTheRunWaitsIsKept) {
  Sandbox box;
  write_small_area(box);
  ASSERT_EQ(run_sequara(box, {"-Q", "-K", "-R", "area"}, {{"DOS_FAULT", "stop:2"}}).status, 99);
  std::string four = box.read("area/4.MSG");
  const std::uint16_t attribute = msgbase::kAttrReceived | msgbase::kAttrSent;
  four[msgbase::header_offset::kAttribute] = static_cast<char>(attribute & 0xFF);
  four[msgbase::header_offset::kAttribute + 1] = static_cast<char>(attribute >> 8);
  box.write("area/4.MSG", four);
  const RunResult result = run_sequara(box, {"-Q", "-R", "area"});
  EXPECT_EQ(result.status, 0) << result.out;
  const auto header = msgbase::read_header(box.path("area/3.MSG").string());
  ASSERT_EQ(header.status, msgbase::HeaderReadStatus::kOk);
  EXPECT_EQ(header.header.attribute, attribute) << "old 4 is now 3";
  EXPECT_EQ(area_files(box, "area").at("3.MSG"), (Found{2, 4, 4})) << "and its links are the run's";
}

// A pointer or user file larger than any real one (here sparse, one byte
// over the limit) is never read into memory: the run says which file it is
// and changes nothing, also when it grew while a stopped run waited.
TEST(SequaraBadInput, APointerFileLargerThanAnyRealOneStopsTheRunBeforeAnyChange) {
  const std::uintmax_t too_large = msgbase::kMaxPointerFileSize + 1;
  struct Case {
    const char* file;
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {"area/LASTREAD", {"-Q", "-K", "-R", "area"}, "LASTREAD"},
      {"area/LASTREAD.BBS", {"-Q", "-K", "-M", "-R", "area"}, "LASTREAD.BBS"},
      {"USER.BBS", {"-Q", "-K", "-R", "2"}, "USER.BBS"},
      {"USER.DAT", {"-Q", "-O", "-K", "-R", "2"}, "USER.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Sandbox box;
    write_small_area(box);
    const auto bbs = msgbase::encode_system_bbs({"area/"});
    box.write("SYSTEM2.BBS", std::string(bbs.begin(), bbs.end()));
    const auto dat = msgbase::encode_system_dat({box.path("area").string()});
    box.write("SYSTEM02.DAT", std::string(dat.begin(), dat.end()));
    Snapshot area = snapshot_of(box, "area");
    const Snapshot start = snapshot_of(box, ".");
    box.write(c.file, msgbase_test::le_words({8, 8}));
    fs::resize_file(box.path(c.file), too_large);  // sparse: no disk used
    const RunResult result = run_sequara(box, c.args);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out, "'" + c.shown +
                              "' is larger than 64 MiB, more than any pointer or user file holds: mend or move it\n"
                              "Nothing in the area has been changed\n");
    EXPECT_EQ(fs::file_size(box.path(c.file)), too_large);
    std::string head(4, '\0');
    std::ifstream(box.path(c.file), std::ios::binary).read(head.data(), 4);
    EXPECT_EQ(head, msgbase_test::le_words({8, 8}));
    fs::remove(box.path(c.file));
    if (std::string_view(c.file) == "area/LASTREAD") area.erase("LASTREAD");
    EXPECT_EQ(differences(area, snapshot_of(box, "area")), "");
    EXPECT_EQ(differences(start, snapshot_of(box, ".")), "");
  }

  Sandbox box;
  write_small_area(box);
  const RunResult stopped = run_sequara(box, {"-Q", "-K", "-R", "area"}, {{"DOS_FAULT", "stop:2"}});
  ASSERT_EQ(stopped.status, 99) << "stopped right after the journal: " << stopped.out;
  fs::resize_file(box.path("area/LASTREAD"), too_large);
  const RunResult rerun = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(rerun.status, 1);
  EXPECT_TRUE(contains(rerun.out, "'LASTREAD' is larger than 64 MiB")) << rerun.out;
  EXPECT_TRUE(contains(rerun.out, "run sequara again")) << rerun.out;
  EXPECT_TRUE(box.exists("area/SEQUARA.JNL"));
  fs::resize_file(box.path("area/LASTREAD"), 4);  // mended: the next run finishes the plan
  const RunResult mended = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(mended.status, 0) << mended.out;
  EXPECT_FALSE(box.exists("area/SEQUARA.JNL"));
  EXPECT_EQ(box.read("area/LASTREAD"), msgbase_test::le_words({6, 4}));
}

TEST(SequaraBadInput, NumbersAboveWhatLinksCanAddressAreLeftAlone) {
  Sandbox box;
  write_small_area(box);
  write_message(box, "area", {32768});
  write_message(box, "area", {99999});
  const std::string big = box.read("area/32768.MSG");
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "Left alone 2 messages numbered above 32767\n");
  EXPECT_EQ(box.read("area/32768.MSG"), big);
  EXPECT_TRUE(box.exists("area/99999.MSG"));
  EXPECT_TRUE(box.exists("area/6.MSG"));
  EXPECT_FALSE(box.exists("area/7.MSG"));
}

TEST(SequaraSafety, OneRunAtATimePerArea) {
  Sandbox box;
  write_small_area(box);
  const Snapshot before = snapshot_of(box, "area");
  const int held = ::open(box.path("area").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "area"});
  ::close(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Another run is working on '" + fs::canonical(box.path("area")).string() + "' now; try again later\n");
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
  EXPECT_EQ(run_sequara(box, {"-Q", "-K", "-R", "area"}).status, 0) << "once the other run is over";
}

}  // namespace

namespace {

// Renamed messages take the case most of the area's names have; upper case
// when there is no majority. A second file of a message's number in another
// case is in the way of that name.
TEST(SequaraNames, RenamedMessagesFollowTheAreasCase) {
  struct Case {
    std::vector<std::string> names;  // of messages 1, 3, 4, 6
    std::string renamed;             // the name message 4 gets as the new 3
  };
  const Case cases[] = {
      {{"1.MSG", "3.MSG", "4.MSG", "6.MSG"}, "3.MSG"},
      {{"1.msg", "3.msg", "4.MSG", "6.msg"}, "3.msg"},
      {{"1.msg", "3.msg", "4.MSG", "6.MSG"}, "3.MSG"},
      {{"1.Msg", "3.msg", "4.mSG", "6.MSG"}, "3.MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[1] + " " + c.names[3]);
    Sandbox box;
    const int numbers[] = {1, 3, 4, 6};
    std::vector<AreaMsg> messages;
    for (std::size_t i = 0; i < 4; ++i) messages.push_back({numbers[i], 0, 0, 0, "S", "01 Jan 90", c.names[i]});
    write_area(box, "area", messages);
    const RunResult result = run_sequara(box, {"-Q", "-R", "area"});
    EXPECT_EQ(result.status, 0) << result.out;
    const auto files = area_files(box, "area");
    ASSERT_TRUE(files.contains(c.renamed)) << "3 became 2, 4 became 3";
    EXPECT_EQ(files.at(c.renamed).body, 4);
  }
}

// A second file of a message's number in another case is left alone while
// the message stays. A run that would move or delete the message stops before
// any change: the next run would take the second file for the message and
// renumber it, so a stopped run and its rerun would not end as one run does.
TEST(SequaraNames, ASecondFileOfAMessageThatMovesStopsTheRun) {
  const std::string left_alone = "Left alone 1 file not named by a plain message number, such as '4.msg'\n";
  struct Case {
    const char* name;
    std::vector<AreaMsg> messages;
    std::vector<std::string> args;
    std::string out;  // "" for a run that goes on
  };
  const AreaMsg twin{4, 0, 0, 0, "Twin", "01 Jan 90", "4.msg"};
  const AreaMsg received{4, 0, 0, msgbase::kAttrReceived};
  const Case cases[] = {
      {"renumbered",
       {{1}, {2}, {4}, twin},
       {"-Q", "-R", "area"},
       left_alone + "'4.msg' is a second file of message 4, which the run renumbers: move one of them away\n"},
      {"deleted",
       {{1}, {2}, received, twin},
       {"-Q", "-K", "area"},
       left_alone + "'4.msg' is a second file of message 4, which the run deletes: move one of them away\n"},
      {"staying", {{1}, {2}, {3}, {4}, twin, {6}}, {"-Q", "-R", "area"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    write_area(box, "area", c.messages);
    const Snapshot before = snapshot_of(box, "area");
    const RunResult result = run_sequara(box, c.args);
    if (!c.out.empty()) {
      EXPECT_EQ(result.status, 1) << result.out;
      EXPECT_EQ(result.out, c.out + "Nothing in the area has been changed\n");
      EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, left_alone);
    EXPECT_EQ(box.read("area/4.msg"), before.at("4.msg"));
    const Snapshot after = snapshot_of(box, "area");
    EXPECT_EQ(run_sequara(box, c.args).status, 0);
    EXPECT_EQ(differences(after, snapshot_of(box, "area")), "") << "a second run changes nothing";
  }
}

TEST(SequaraNames, ASecondFileOfANumberInAnotherCaseIsInTheWay) {
  Sandbox box;
  write_area(box, "area", {{1}, {2}, {3}, {3, 0, 0, 0, "S", "01 Jan 90", "3.msg"}, {4}, {6}});
  const Snapshot before = snapshot_of(box, "area");
  // 3 is killed and 4 would take its name, which 3.msg has too.
  const RunResult result = run_sequara(box, {"-Q", "-N", "2", "2", "-R", "area"});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out,
            "Left alone 1 file not named by a plain message number, such as '3.msg'\n"
            "'3.MSG' is in the way of renumbering: it is no message of the area\n"
            "Nothing in the area has been changed\n");
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
}

}  // namespace
