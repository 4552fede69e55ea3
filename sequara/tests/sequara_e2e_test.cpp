// sequara end to end: the built program on scratch areas.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "common/drives.h"
#include "msgbase/area_records.h"
#include "msgbase/lastread_files.h"
#include "sequara/run.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;
using Files = std::map<std::string, Found>;

// The reports name a directory with its links resolved, so the expected text is built from the
// canonical path. fs::canonical throws when the path does not exist, so the directory has to be
// made before this is called.
std::string real_dir(const Sandbox& box, const char* dir) { return fs::canonical(box.path(dir)).string(); }

// Writes the file through which a run finds an area given by number. The path is encoded just as
// the caller spells it, so the tests can pass a host path, a path relative to the start directory
// or one with a drive letter.
void write_bbs(const Sandbox& box, const fs::path& name, const std::string& path) {
  const auto bytes = msgbase::encode_system_bbs({path});
  box.write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Does the same as write_bbs for the SYSTEM file that a run with -O reads; that file's number is
// in hexadecimal.
void write_dat(const Sandbox& box, const fs::path& name, const std::string& path) {
  const auto bytes = msgbase::encode_system_dat({path});
  box.write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The -Q cases matter most here: quiet mode must not swallow the usage text or the complaint
// before it. Each case exits with 1, and the text goes to standard output, leaving standard error
// empty.
TEST(SequaraUsage, HelpAndUnknownOptionsEvenWhenQuiet) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{}, kBanner + kUsage},
      {{"?"}, kBanner + kUsage},
      {{"-?", "area"}, kBanner + kUsage},
      {{"-Q", "/?"}, kBanner + kUsage},
      {{"-Q", "-X", "area"}, "Unknown option '-X'\n" + kBanner + kUsage},
      {{"-N", "1"}, "Option '-N' needs two numbers after it\n" + kBanner + kUsage},
  };
  for (const Case& c : cases) {
    const RunResult result = run_sequara(box, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(SequaraRun, UnknownAreaCannotBeMadeSenseOf) {
  Sandbox box;
  RunResult result = run_sequara(box, {"-Q", "NOWHERE"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Cannot make sense of 'NOWHERE'\n");
  // A bare number is looked up through a SYSTEM file. Without -O a missing one goes unreported, so
  // the only line is the general complaint about the argument.
  result = run_sequara(box, {"-Q", "7"});
  EXPECT_EQ(result.out, "Cannot make sense of '7'\n") << "Opus 1.0x says nothing of its area file";
  // With -O the missing file is named first, 7 becoming the two hex digits 07, and the same
  // complaint follows. Both show in spite of -Q.
  result = run_sequara(box, {"-Q", "-O", "7"});
  EXPECT_EQ(result.out, "\nError -1 openning 'SYSTEM07.DAT', aborting.\nCannot make sense of '7'\n");
}

TEST(SequaraRun, EveryLineOfAFullRunAndTheFilesAfterIt) {
  Sandbox box;
  // The fields run number, reply_to, next_reply, attribute; the number is also stored in the body,
  // so a file can be recognised after a rename. Here 3 is received and sits in the middle of the
  // chain 2-3-5, and 1.MSG holds the high water mark 6 in its reply_to.
  write_area(box, "area", {{1, 6}, {2, 0, 3}, {3, 2, 5, msgbase::kAttrReceived}, {4}, {5, 3, 0}, {6, 0, 0}});
  box.write("area/LASTREAD", msgbase_test::le_words({5}));
  const RunResult result = run_sequara(box, {"-K", "-R", "area"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + "Using Directory '" + real_dir(box, "area") +
                            "' ...\n"
                            "Reading in message data ...\n"
                            "Processing message data ...\n"
                            "Killing 1 RECEIVED message ...\n"
                            "Renumbering remaining message(s) ...\n"
                            "Updating 1.MSG High Water Mark ...\n"
                            "Relinking remaining message(s) ...\n"
                            "Checking Sysop LASTREAD pointer in LASTREAD ...\n"
                            "Changed LASTREAD lastread #1 from 5 to 4 ...\n"
                            "Renaming and deleting message(s) ...\n"
                            "Writing new message header links ...\n"
                            "Done!\n");
  // Killing 3 turns 1 2 4 5 6 into 1 to 5. The mark 6 becomes 5. The former 2 pointed on to 3, so
  // it takes over 3's next link 5, now 4; the former 5 replied to 3, so it now replies to 2. A
  // Found holds reply_to, next_reply and body; a file that is no message shows as -99999, -99999,
  // -1.
  const Files expected = {{"1.MSG", {5, 0, 1}}, {"2.MSG", {0, 4, 2}}, {"3.MSG", {0, 0, 4}},
                          {"4.MSG", {2, 0, 5}}, {"5.MSG", {0, 0, 6}}, {"LASTREAD", {-99999, -99999, -1}}};
  EXPECT_EQ(area_files(box, "area"), expected);
  EXPECT_EQ(box.read("area/LASTREAD"), msgbase_test::le_words({4}));

  // The area is now without gaps and without received messages, so the same switches find nothing
  // left to kill, and -Q leaves the output empty.
  const RunResult quiet = run_sequara(box, {"-Q", "-K", "-R", "area"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

// Skipping 2 and keeping the last 3 of six messages kills just 3.MSG, after which 4 has to take
// its name. The delete must come before the rename, so change 3 is the delete and change 4 the
// rename of 4.MSG to 3.MSG.
TEST(SequaraRun, ThreeIsDeletedBeforeFourBecomesThree) {
  // The first two changes write the journal (its file, then its rename).
  for (const char* stop : {"stop:3", "stop:4"}) {
    SCOPED_TRACE(stop);
    Sandbox box;
    write_area(box, "area", {{1}, {2}, {3}, {4}, {5}, {6}});
    const RunResult result = run_sequara(box, {"-N", "2", "3", "-R", "area"}, {{"DOS_FAULT", stop}});
    // 99 is the status of a run cut off by a stop plan, which sets it apart from the 1 of a run
    // that reports an error and ends by itself.
    EXPECT_EQ(result.status, 99);
    const Files files = area_files(box, "area");
    // Holds at both stops: a 3.MSG may be there, but not with the old body 3.
    EXPECT_FALSE(files.contains("3.MSG") && files.at("3.MSG").body == 3) << "3.MSG deleted first";
    // Stopped after the delete, the number 3 is free and 4.MSG still has its old name. One change
    // later, body 4 is found under 3.MSG and the old name is gone.
    if (std::string(stop) == "stop:3") {
      EXPECT_FALSE(files.contains("3.MSG"));
      EXPECT_EQ(files.at("4.MSG").body, 4);
    } else {
      EXPECT_EQ(files.at("3.MSG").body, 4);
      EXPECT_FALSE(files.contains("4.MSG"));
    }
  }
}

TEST(SequaraRun, WithoutRenumberingOrKillsLinksToGapsAreStillCleared) {
  Sandbox box;
  write_area(box, "area", {{1}, {2, 0, 4}, {3, 2, 0}, {5, 9, 3000}});
  box.write("area/LASTREAD", msgbase_test::le_words({4}));
  const RunResult result = run_sequara(box, {"-Q", "area"});
  EXPECT_EQ(result.status, 0);
  // 2.MSG pointed to the missing 4 and loses that link, while 3.MSG keeps its reply to 2. In 5.MSG
  // both links lie beyond the highest number, and they fare differently: the reply_to 9 is
  // cleared, the next_reply 3000 stays.
  const Files expected = {{"1.MSG", {0, 0, 1}},
                          {"2.MSG", {0, 0, 2}},
                          {"3.MSG", {2, 0, 3}},
                          {"5.MSG", {0, 3000, 5}},
                          {"LASTREAD", {-99999, -99999, -1}}};
  EXPECT_EQ(area_files(box, "area"), expected);
  // A pointer at a number with no message moves down to the nearest one below it, here from 4 to
  // 3.
  EXPECT_EQ(box.read("area/LASTREAD"), msgbase_test::le_words({3})) << "4 was never there";
}

TEST(SequaraRun, AgeKillsOldMessagesOfEveryCentury) {
  Sandbox box;
  // With the clock at 21 December 2026 and a limit of 30 days, message 1 is 20 days old, 4 is 6
  // days old and 7 is exactly 30, which is not yet too old. The two-digit years 89 and 99 must
  // count as 1989 and 1999, not as years still to come. The date with a four-digit year and the
  // unreadable one do not get their messages killed.
  write_area(box, "area",
             {{1, 0, 0, 0, "Mark", "01 Dec 26 00:00:00"},
              {2, 0, 0, 0, "Old", "05 Dec 89 12:00:00"},
              {3, 0, 0, 0, "Old", "Fri 31 Dec 99 10:00"},
              {4, 0, 0, 0, "Recent", "15 Dec 26 10:00:00"},
              {5, 0, 0, 0, "Four digits", "03 Jan 1990 10:00:00"},
              {6, 0, 0, 0, "Garbage", "\x01\xFEyesterday?"},
              {7, 0, 0, 0, "Border", "21 Nov 26 09:00:00"}});
  const RunResult result = run_sequara(box, {"-Q", "-D", "30", "area"}, {{"DOS_CLOCK", "2026-12-21"}});
  EXPECT_EQ(result.status, 0);
  std::vector<int> bodies;
  // Without -R the survivors keep their names, and the map yields these one-digit names in number
  // order, so the bodies come out ascending.
  for (const auto& [name, found] : area_files(box, "area")) bodies.push_back(found.body);
  EXPECT_EQ(bodies, (std::vector<int>{1, 4, 5, 6, 7})) << "30 days old stays, the 1980s and 1990s go";
}

TEST(SequaraRun, AreaNumberUsersAndBothLastreadFiles) {
  Sandbox box;
  // Skipping 1 and keeping the last 2 of five kills 2 and 3, so 4 becomes 2 and 5 becomes 3. The
  // mark 4 in 1.MSG must end as 2.
  write_area(box, "msgs/five", {{1, 4}, {2}, {3}, {4}, {5}});
  write_bbs(box, "SYSTEM5.BBS", real_dir(box, "msgs/five") + "/");
  std::string user(msgbase::kUserBbsRecordSize, '\0');
  // The word at offset 72 is the area number and the one at 74 that user's pointer in it. Both are
  // 5 here, so the check further down also shows that just the pointer is rewritten.
  user.replace(72, 4, msgbase_test::le_words({5, 5}));
  // A second record cut off after 50 bytes follows the whole one; it ends before the pointer at 74
  // and must come through unchanged.
  box.write("USER.BBS", user + user.substr(0, 50));
  box.write("msgs/five/LASTREAD.BBS", msgbase_test::le_words({4, 5, 3}));
  const RunResult result = run_sequara(box, {"-N", "1", "2", "-M", "-R", "5"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string start = real_dir(box, ".");
  // The file on disk is SYSTEM5.BBS, but the report prints the number two columns wide, hence the
  // space before the 5.
  EXPECT_NE(result.out.find("Using Opus 1.0x SYSTEM 5.BBS file in '" + start + "' ...\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Killing 2 messages after skipping 1 message, keeping 2 messages ...\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("Checking Velmora LASTREAD.BBS entries ...\n"
                            "Updating Opus 1.0x user lastread pointers ...\n"
                            "Renaming and deleting message(s) ...\n"),
            std::string::npos)
      << result.out;
  // The pointers 4 and 5 follow their messages to 2 and 3. The third stood at the killed 3 and
  // goes to 0, not to the survivor below it as a pointer in LASTREAD does.
  EXPECT_EQ(box.read("msgs/five/LASTREAD.BBS"), msgbase_test::le_words({2, 3, 0}));
  std::string expected_user = user;
  expected_user.replace(74, 2, msgbase_test::le_words({3}));
  EXPECT_EQ(box.read("USER.BBS"), expected_user + user.substr(0, 50)) << "the partial record stays";
  const Files expected = {
      {"1.MSG", {2, 0, 1}}, {"2.MSG", {0, 0, 4}}, {"3.MSG", {0, 0, 5}}, {"LASTREAD.BBS", {-99999, -99999, -1}}};
  EXPECT_EQ(area_files(box, "msgs/five"), expected);
}

TEST(SequaraRun, OpusElevenUserDatAndAreasBeyondItsRecord) {
  // 12 has a pointer within the user record, while 384 is the first area number beyond it. The run
  // must still renumber area 384 and succeed, without touching any byte of the user file.
  for (const int area : {12, 384}) {
    SCOPED_TRACE(area);
    Sandbox box;
    write_area(box, "echo", {{1}, {2}, {3}, {4}});
    char name[32];
    // The number is hexadecimal with at least two digits: 12 gives SYSTEM0C.DAT and 384 gives
    // SYSTEM180.DAT.
    std::snprintf(name, sizeof name, "SYSTEM%02X.DAT", static_cast<unsigned>(area));
    write_dat(box, name, real_dir(box, "echo"));
    // Filling the record with a nonzero byte makes a write at a wrong offset show up in the
    // comparison at the end.
    std::string record(msgbase::kUserDatRecordSize, '\x22');
    // The offset is asked for only when the area lies inside the record. For 384 the record stays
    // pure filler and is expected back as it was.
    if (area < 384) record.replace(msgbase::user_dat_pointer_offset(area), 2, msgbase_test::le_words({4}));
    // The short record ends after the first byte of area 12's two-byte pointer, so a half pointer
    // at the end of the file must be neither changed nor completed.
    const std::string short_record = record.substr(0, msgbase::user_dat_pointer_offset(12) + 1);
    box.write("USER.DAT", record + short_record);
    const RunResult result = run_sequara(box, {"-O", "-N", "1", "1", "-R", std::to_string(area)});
    EXPECT_EQ(result.status, 0) << result.out;
    char using_line[128];
    std::snprintf(using_line, sizeof using_line, "Using Opus 1.1+ SYSTEM%02X.DAT file in '",
                  static_cast<unsigned>(area));
    EXPECT_NE(result.out.find(using_line), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Updating Opus 1.1+ user lastread pointers ...\n"), std::string::npos);
    std::string expected = record;
    // Skipping 1 and keeping 1 of four kills 2 and 3, so 4.MSG becomes 2.MSG and the pointer goes
    // from 4 to 2.
    if (area < 384) expected.replace(msgbase::user_dat_pointer_offset(area), 2, msgbase_test::le_words({2}));
    EXPECT_EQ(box.read("USER.DAT"), expected + short_record);
  }
}

TEST(SequaraRun, NoMessageFileChangesWhenTheAreaCannotBeReturnedTo) {
  // The area is entered through a link; its real name holds a "\", which the
  // way back from the user file reads as a separator, so it cannot get back.
  Sandbox box;
  // On Linux this is a single directory whose name contains a backslash. Killing the received 2
  // would make 3.MSG into 2.MSG, so the run does have deletes, renames and header writes waiting
  // when it fails to get back.
  write_area(box, "msgs\\five", {{1}, {2, 0, 0, msgbase::kAttrReceived}, {3}});
  fs::create_directory_symlink("msgs\\five", box.path("five"));
  write_bbs(box, "SYSTEM5.BBS", "five");
  // Were the run to carry on in the start directory, this file would be renamed to 2.MSG or have
  // its header rewritten. The checks at the end look for both.
  write_message(box, ".", {3});  // a 3.MSG where the run stands after the user file
  const RunResult result = run_sequara(box, {"-Q", "-K", "-R", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Cannot find Opus 1.0x user list\n"
            "Cannot seem to change directories back to " +
                real_dir(box, "msgs\\five") +
                "\n"
                "Nothing in the area has been changed\n");
  const Files area = {{"1.MSG", {0, 0, 1}}, {"2.MSG", {0, 0, 2}}, {"3.MSG", {0, 0, 3}}};
  EXPECT_EQ(area_files(box, "msgs\\five"), area);
  EXPECT_EQ(area_files(box, ".").at("3.MSG"), (Found{0, 0, 3})) << "no rename or header write in the start directory";
  EXPECT_FALSE(fs::exists(box.path("2.MSG")));
}

TEST(SequaraRun, SlashSwitchesBesideALinuxPath) {
  Sandbox box;
  write_area(box, "echo", {{1}, {3}, {4}});
  // An absolute Linux path begins with the same slash as the switches, so the last argument must
  // be taken as the area and not as an unknown option.
  const RunResult result = run_sequara(box, {"/Q", "/R", box.path("echo").string()});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(box.list("echo"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
}

TEST(SequaraRun, UnreadableMessageStopsTheRunBeforeAnyChange) {
  Sandbox box;
  write_area(box, "area", {{1}, {3}, {4, 3, 0}});
  // Five bytes are too few for a message header, so reading fails on a file whose name is
  // perfectly valid.
  box.write("area/2.MSG", "short");
  box.write("area/0005.MSG", msgbase_test::message_bytes("Elsewhere"));
  box.write("area/LASTREAD", msgbase_test::le_words({4}));
  const auto before = snapshot_of(box, "area");
  const RunResult result = run_sequara(box, {"-K", "-R", "area"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Reading in message data ...\n"
                            "Error reading '2.MSG'\n"
                            "Left alone 1 file not named by a plain message number, such as '0005.MSG'\n"
                            "Nothing in the area has been changed\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Processing"), std::string::npos);
  EXPECT_EQ(result.out.find("Done!"), std::string::npos);
  // The comparison covers the whole directory, so LASTREAD, the oddly named file and the short
  // message must be untouched as well.
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "") << "the short message is never deleted";
}

TEST(SequaraRun, NamesWithLeadingZerosAreNoMessagesOfTheirNumber) {
  Sandbox box;
  // Three files carry the body 5, but only 5.MSG has a reply_to of 2. That link is what later
  // shows which of them became 3.MSG.
  write_area(box, "area",
             {{1},
              {2},
              {5, 0, 0, 0, "S", "01 Jan 90", "0005.MSG"},
              {5, 0, 0, 0, "S", "01 Jan 90", "05.MSG"},
              {5, 2, 0, 0, "S", "01 Jan 90", "5.MSG"}});
  const RunResult result = run_sequara(box, {"-Q", "-R", "area"});
  EXPECT_EQ(result.status, 0) << result.out;
  // The notice about skipped files appears even with -Q.
  EXPECT_EQ(result.out, "Left alone 2 files not named by a plain message number, such as '0005.MSG'\n");
  EXPECT_EQ(box.list("area"), (std::vector<std::string>{"0005.MSG", "05.MSG", "1.MSG", "2.MSG", "3.MSG"}));
  EXPECT_EQ(area_files(box, "area").at("3.MSG"), (Found{2, 0, 5})) << "5.MSG became 3.MSG, its link kept";
  EXPECT_EQ(area_files(box, "area").at("0005.MSG").body, 5);
}

TEST(SequaraBadInput, StrangeLinksAndEntriesThatAreNoMessages) {
  Sandbox box;
  // Message 5 is left out to make room for the directory below. The links cover numbers beyond the
  // area, negative ones and messages that point to themselves.
  write_area(box, "area", {{1, 32767}, {2, -5, 2}, {3, 3, -1}, {4, 32767, 9}, {6, 6, 4}, {7}, {8, 4, 6}, {9, 2, 2}});
  box.mkdir("area/5.MSG");  // a directory of a message's name
  // Opening a FIFO for reading can block until a writer comes, so a run that tried to read this as
  // a message could hang. It has to be recognised by its type, not by its name.
  ASSERT_EQ(::mkfifo(box.path("area/10.MSG").c_str(), 0600), 0);
  box.write("area/LASTREA0", "");
  box.write("area/LASTREA1", "\x09");
  // The four files hold 0, 1, 33 and 40 bytes: empty, half a pointer, sixteen pointers with a
  // stray byte, and twenty pointers, of which the run looks at sixteen.
  box.write("area/LASTREA2", msgbase_test::le_words({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}) + "\x33");
  box.write("area/LASTREA3", msgbase_test::le_words({1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 6, 6, 6, 6}));
  const auto before = snapshot_of(box, "area");

  // Renumbering would put 6.MSG where the directory 5.MSG is.
  const RunResult renumbered = run_sequara(box, {"-R", "area"});
  // The obstacle is found before anything is written, so the refusal leaves the area as it was
  // instead of half renumbered.
  EXPECT_EQ(renumbered.status, 1);
  EXPECT_NE(renumbered.out.find("Left alone 2 entries named like a message but not a regular file, such as "),
            std::string::npos)
      << renumbered.out;
  EXPECT_NE(renumbered.out.find("'5.MSG' is in the way of renumbering: it is no message of the area\n"
                                "Nothing in the area has been changed\n"),
            std::string::npos)
      << renumbered.out;
  EXPECT_EQ(differences(before, snapshot_of(box, "area")), "");
  EXPECT_TRUE(fs::is_directory(box.path("area/5.MSG")));

  // Without -R no file is renamed, so the directory is in nobody's way and the same area goes
  // through with status 0.
  const RunResult relinked = run_sequara(box, {"area"});
  EXPECT_EQ(relinked.status, 0) << relinked.out;
  EXPECT_NE(relinked.out.find("It seems that the LASTREAD file 'LASTREA0' is empty!\n"), std::string::npos);
  EXPECT_NE(relinked.out.find("Checking Sysop LASTREAD pointer in LASTREA1 ...\n"), std::string::npos);
  EXPECT_NE(relinked.out.find("Checking 16 Sysop LASTREAD pointers in LASTREA3 ...\n"), std::string::npos);
  const Files files = area_files(box, "area");
  EXPECT_EQ(files.at("1.MSG"), (Found{0, 0, 1})) << "a mark beyond the area is cleared";
  EXPECT_EQ(files.at("2.MSG"), (Found{0, 2, 2})) << "a negative reply link is cleared";
  // A message may point to itself: the reply_to 3 in 3.MSG stays, as does the next_reply 2 in
  // 2.MSG. The -1 is cleared.
  EXPECT_EQ(files.at("3.MSG"), (Found{3, 0, 3}));
  EXPECT_EQ(files.at("4.MSG"), (Found{0, 9, 4}));
  EXPECT_EQ(box.read("area/LASTREA1"), "\x09");
  EXPECT_EQ(box.read("area/LASTREA3").substr(32), msgbase_test::le_words({6, 6, 6, 6})) << "bytes after 32 left alone";
  EXPECT_TRUE(fs::is_directory(box.path("area/5.MSG")));
  EXPECT_TRUE(fs::is_fifo(box.path("area/10.MSG")));
}

TEST(SequaraFaults, AFailedChangeIsReportedAndTheRerunFinishesTheRun) {
  struct Case {
    const char* plan;
    std::string lines;
  };
  const std::string run_again =
      "The rest of the run is kept in SEQUARA.JNL: run sequara again on this area to finish it\n";
  // Changes in order: the journal (written, renamed), LASTREAD (written,
  // renamed), delete 2, rename 3 -> 2, header 1, header 2 (the former 3),
  // the journal removed.
  const Case cases[] = {
      {"fail:1:ENOSPC",
       "Cannot write the journal SEQUARA.JNL (No space left on device)\n"
       "Nothing in the area has been changed\n"},
      {"fail:3:ENOSPC", "Error writing 'LASTREAD' (No space left on device), stopping\n" + run_again},
      {"fail:5:EACCES", "Error deleting '2.MSG' (Permission denied), stopping\n" + run_again},
      {"fail:8:EIO", "Error writing the header of '2.MSG' (Input/output error), stopping\n" + run_again},
  };
  // -S kills the sent 2, so 3 becomes 2. LASTREAD and the mark in 1.MSG go from 3 to 2, and the
  // former 3 loses its reply to the killed message.
  const auto write = [](const Sandbox& box) {
    write_area(box, "area", {{1, 3}, {2, 0, 3, msgbase::kAttrSent}, {3, 2, 0}});
    box.write("area/LASTREAD", msgbase_test::le_words({3}));
  };
  // An undisturbed run on the same files gives the state that each failed and repeated run must
  // reach.
  Sandbox clean;
  write(clean);
  ASSERT_EQ(run_sequara(clean, {"-Q", "-S", "-R", "area"}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    Sandbox box;
    write(box);
    const RunResult result = run_sequara(box, {"-Q", "-S", "-R", "area"}, {{"DOS_FAULT", c.plan}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.lines);
    const RunResult again = run_sequara(box, {"-Q", "-S", "-R", "area"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(differences(snapshot_of(clean, "area"), snapshot_of(box, "area")), "");
  }
}

// On mapped drives, with the area on one and the start directory and its
// user file on the other: a run stopped after any change is finished by the
// next exactly, whether the area is named by its number or by its path.
TEST(SequaraDrives, AStoppedRunOnMappedDrivesIsFinishedByTheNext) {
  // The received 2 goes, and 1 3 4 6 become 1 to 4. The user's pointer therefore moves from 6 to 4
  // and the two in LASTREAD from 6 and 4 to 4 and 3, so a run has changes to make on both drives.
  const auto prepare = [](const Sandbox& box) {
    write_area(box, "d/MSGS/ECHO", {{1, 6}, {2, 0, 0, msgbase::kAttrReceived}, {3, 0, 4}, {4, 3, 6}, {6, 4, 0}});
    box.write("d/MSGS/ECHO/LASTREAD", msgbase_test::le_words({6, 4}));
    write_bbs(box, "c/BBS/SYSTEM9.BBS", "D:\\MSGS\\ECHO\\");
    std::string user(msgbase::kUserBbsRecordSize, '\0');
    user.replace(72, 4, msgbase_test::le_words({9, 6}));
    box.write("c/BBS/USER.BBS", user);
  };
  // Runs start in c/BBS, where the SYSTEM and USER files are. With an empty fault the variable is
  // left unset and the run goes undisturbed.
  const auto run = [](const Sandbox& box, std::vector<std::string> args, std::string fault = "") {
    std::map<std::string, std::string> env = {{"DOSDRIVE_C", box.path("c").string()},
                                              {"DOSDRIVE_D", box.path("d").string()}};
    if (!fault.empty()) env["DOS_FAULT"] = fault;
    return run_sequara(box, std::move(args), env, box.path("c/BBS"));
  };
  Sandbox clean;
  prepare(clean);
  ASSERT_EQ(run(clean, {"-Q", "-K", "-R", "9"}).status, 0);
  const Snapshot area = snapshot_of(clean, "d/MSGS/ECHO"), start = snapshot_of(clean, "c/BBS");
  // The rerun names the area by its number after odd stops, by its path after even ones.
  int stops = 0;
  for (int k = 1; k < 50; ++k) {
    const std::string rerun_area = k % 2 == 1 ? "9" : "D:\\MSGS\\ECHO";
    SCOPED_TRACE("stopped after change " + std::to_string(k) + ", then run on " + rerun_area);
    Sandbox box;
    prepare(box);
    // Once k is greater than the number of changes, the stop is not reached and the run ends with
    // 0, so the loop needs no fixed count. The limit of 50 merely bounds it.
    if (run(box, {"-Q", "-K", "-R", "9"}, "stop:" + std::to_string(k)).status == 0) break;
    ++stops;
    // Stopped before its journal was in place, the run made no change, and
    // a run on the path alone leaves the user file as it is.
    const bool planned = box.exists("d/MSGS/ECHO/SEQUARA.JNL");
    const RunResult rerun = run(box, {"-Q", "-K", "-R", rerun_area});
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_EQ(differences(area, snapshot_of(box, "d/MSGS/ECHO")), "");
    // A path tells the rerun nothing of area 9 or its user file. When a journal was in place, the
    // rerun must bring USER.BBS to its final state all the same.
    if (planned || rerun_area == "9") {
      EXPECT_EQ(differences(start, snapshot_of(box, "c/BBS")), "");
    }
    if (HasFailure()) return;
  }
  // Guards against an empty test: if the stop plan had no effect, the first run would end with 0
  // and the loop would leave before comparing anything.
  EXPECT_GT(stops, 5);
}

// In-process, so that the drives' current directories can be looked at after the run.
TEST(SequaraDrives, MixedCaseAreaOnAMappedDriveAndTheWayBack) {
  msgbase_test::InSandbox here({{"C", "c"}, {"D", "d"}});
  const Sandbox& box = here.box();
  write_area(box, "d/MSGS/ECHO",
             {{1, 4, 0, 0, "Mark", "01 Jan 90", "1.msg"},
              {2, 0, 0, msgbase::kAttrReceived, "S", "01 Jan 90", "2.MSG"},
              {3, 0, 4, 0, "S", "01 Jan 90", "3.msg"},
              {4, 3, 6, 0, "S", "01 Jan 90", "4.Msg"},
              {6, 4, 0, 0, "S", "01 Jan 90", "6.mSG"}});
  box.mkdir("d/OTHER");
  box.mkdir("c/BBS");
  write_bbs(box, "c/BBS/SYSTEM9.BBS", "D:\\MSGS\\ECHO\\");
  std::string user(msgbase::kUserBbsRecordSize, '\0');
  user.replace(72, 4, msgbase_test::le_words({9, 6}));
  box.write("c/BBS/USER.BBS", user);
  // The inode of 4.Msg is noted so that the file can be recognised under its new name.
  struct stat before {};
  ASSERT_EQ(::stat(box.path("d/MSGS/ECHO/4.Msg").c_str(), &before), 0);

  // Each drive has its own current directory, and changing D's does not make D current. Drives
  // count from 1 for A, so 3 is C and 4 is D. The run thus starts in C:\BBS, with D standing
  // somewhere other than the area.
  ASSERT_EQ(dos::chdir("D:\\OTHER"), 0);
  ASSERT_EQ(dos::select_disk(3), 0);
  ASSERT_EQ(dos::chdir("C:\\BBS"), 0);
  msgbase_test::Output out;
  EXPECT_EQ(sequara::run({"-K", "-R", "9"}, out.file()), 0);
  EXPECT_NE(out.text().find("Using Opus 1.0x SYSTEM 9.BBS file in 'C:\\BBS' ...\n"
                            "Using Directory 'D:\\MSGS\\ECHO' ...\n"),
            std::string::npos)
      << out.text();
  EXPECT_EQ(out.text().find("Cannot seem"), std::string::npos) << out.text();

  // The start directory first, then the area drive's own directory, which
  // leaves that drive current.
  EXPECT_EQ(dos::current_directory(3), std::optional<std::string>("C:\\BBS"));
  EXPECT_EQ(dos::current_directory(4), std::optional<std::string>("D:\\OTHER")) << "drive D is set back";
  EXPECT_EQ(dos::current_disk(), 4);

  // Most names are lower case, so the renamed ones are too.
  const Files expected = {{"1.msg", {3, 0, 1}}, {"2.msg", {0, 3, 3}}, {"3.msg", {2, 4, 4}}, {"4.msg", {3, 0, 6}}};
  // The received 2.MSG is gone and 3, 4 and 6 have become 2, 3 and 4. A rename that missed a name
  // because of its case would leave an extra file here.
  EXPECT_EQ(area_files(box, "d/MSGS/ECHO"), expected) << "renumbered, never duplicated";
  struct stat after {};
  ASSERT_EQ(::stat(box.path("d/MSGS/ECHO/3.msg").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the former 4.Msg, renamed and rewritten in place";
  std::string expected_user = user;
  expected_user.replace(74, 2, msgbase_test::le_words({4}));
  EXPECT_EQ(box.read("c/BBS/USER.BBS"), expected_user);
}

}  // namespace
