// corvane end to end: the built program run in scratch areas.
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/sandbox.h"
#include "msgbase/area_dir.h"
#include "msgbase/area_records.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;
using e2e::RunResult;
using e2e::Sandbox;

// Spelled out here and not shared with the program, so a change to the printed text has to be made
// on purpose in both places.
const std::string kBanner = "\nCorvane 1.0c\nReply-chain linker for *.MSG message areas\n\n";
const std::string kUsage =
    "\nUsage: Corvane [-o] [-q] dir [dir] [dir] ...\n"
    "       Corvane -f areas.lst [-o] [-q] [+areas.bbs]\n\n"
    "       Switches must be given in the order shown\n"
    "       Switches f, o and q can follow '/' or '-'\n"
    "       f = process echomail areas named in the areas.lst specified\n"
    "       o = Opus 1.1 operation\n"
    "       q = quiet operation\n"
    "       dir is a directory path, a SYSTEMxx.BBS/DAT number, or msg area name\n"
    "       areas.lst is a list of echomail areas to process\n"
    "       areas.bbs is the areas.bbs file to read to find the echomail areas\n";

// The expected output for one area that is worked through without -q. The directory must be given
// as the program shows it, with capitals as in "C:\Msgs\Five", not as it was typed. The empty line
// at the end is the one printed on leaving the area.
std::string area_block(const std::string& directory, const std::string& errors = "") {
  return "Corvane using directory '" + directory + "'\nReading in message data...\n" + errors +
         "Relinking reply chains...\n\n";
}

// The environment is how a test maps DOS drives, with DOSDRIVE_C naming the Linux directory that
// stands for C. No working directory is set here; tests that need another one fill in RunOptions
// themselves.
RunResult corvane(const Sandbox& box, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  return box.run(CORVANE_BIN, options);
}

// Every file of a directory with its bytes and modification time.
struct FileState {
  std::string bytes;
  fs::file_time_type time;
};
// Leaves out whatever is not a regular file, so a directory named like a journal doesn't count.
// Two snapshots compared by name, bytes and time show which files a run has written.
std::map<std::string, FileState> files_of(const Sandbox& box, const std::string& dir) {
  std::map<std::string, FileState> files;
  for (const auto& name : box.list(dir)) {
    const fs::path path = box.path(dir) / name;
    if (fs::is_regular_file(path)) files[name] = {box.read(fs::path(dir) / name), fs::last_write_time(path)};
  }
  return files;
}

// Must come before the snapshot that is compared later. A file written a moment ago could get the
// same time again when rewritten, and the write would go unnoticed.
void age_all(const Sandbox& box, const std::string& dir) {
  for (const auto& name : box.list(dir)) age_file(box.path(dir) / name);
}

void write_bbs(const Sandbox& box, const std::string& name, const std::string& path) {
  const auto bytes = msgbase::encode_system_bbs({path});
  box.write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Without areas the run ends with status 1, but the area file is tried first, so its message comes
// before the usage. -q takes away the banner and leaves both of those.
TEST(CorvaneRun, NoAreaGivesTheUsageText) {
  Sandbox box;
  const RunResult result = corvane(box, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + "Could not process AREAS file\n" + kUsage);
  EXPECT_EQ(result.err, "");
  const RunResult quiet = corvane(box, {"-q"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "Could not process AREAS file\n" + kUsage);
  EXPECT_EQ(corvane(box, {"-f"}).status, 1) << "-f without a list file name";
}

// 10, 12 and 15 share the key of "TEST" and form one chain in number order. 15 already holds the
// right links, 12 and 0, so it must not be written. 11 lacks the blank after "Re:" and stays
// alone, NOTES has no number, and message 1 keeps its 15 because it takes no part in the linking.
TEST(CorvaneRun, LinksTheChainAndWritesOnlyChangedHeaders) {
  Sandbox box;
  box.write_dos_text("AREAS.BBS", "Origin line of this system\n");
  box.write("area/1.MSG", message_bytes("High water mark", 15, 0, ""));
  box.write("area/10.MSG", message_bytes("Test", 3, 99, "first body\r\n"));
  box.write("area/12.MSG", message_bytes("Re: test", 10, 0, "second body\r\n"));
  box.write("area/15.MSG", message_bytes("RE: TEST", 12, 0, "third body\r\n"));
  box.write("area/11.MSG", message_bytes("Re:Test", 0, 0, "no space, other chain\r\n"));
  box.write("area/NOTES.MSG", message_bytes("Test", 7, 7));
  age_all(box, "area");
  const auto before = files_of(box, "area");

  const RunResult result = corvane(box, {"area"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + area_block("Area") + "Done!\n");
  const auto after = files_of(box, "area");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(links_in(after.at("10.MSG").bytes), (Links{0, 12}));
  EXPECT_EQ(links_in(after.at("12.MSG").bytes), (Links{10, 15}));
  EXPECT_EQ(links_in(after.at("15.MSG").bytes), (Links{12, 0}));
  EXPECT_EQ(links_in(after.at("11.MSG").bytes), (Links{0, 0}));
  // The links lie within bytes 184 to 189 of the 190-byte header. Everything before them and the
  // whole body must come through a rewrite unchanged.
  for (const char* written : {"10.MSG", "12.MSG"}) {
    EXPECT_NE(after.at(written).time, before.at(written).time) << written;
    EXPECT_EQ(after.at(written).bytes.substr(0, 184), before.at(written).bytes.substr(0, 184)) << written;
    EXPECT_EQ(after.at(written).bytes.substr(190), before.at(written).bytes.substr(190)) << written;
  }
  for (const char* untouched : {"1.MSG", "15.MSG", "11.MSG", "NOTES.MSG"}) {
    EXPECT_EQ(after.at(untouched).time, before.at(untouched).time) << untouched;
    EXPECT_EQ(after.at(untouched).bytes, before.at(untouched).bytes) << untouched;
  }

  // A second run finds each link already right, so no file may get a new time. This guards the
  // rule that only changed headers are written.
  const RunResult again = corvane(box, {"area"});
  EXPECT_EQ(again.out, result.out) << "the relinking line is printed also when nothing changes";
  for (const auto& [name, state] : files_of(box, "area")) EXPECT_EQ(state.time, after.at(name).time) << name;
}

TEST(CorvaneRun, QuietPrintsOnlyErrors) {
  Sandbox box;
  box.write_dos_text("AREAS.BBS", "Origin\n");
  box.write("area/2.MSG", message_bytes("One", 5, 5));
  // 100 bytes is less than a header, so the message is reported and left out, while 2.MSG beside
  // it is still linked. Neither that error nor the unknown area changes the exit status.
  box.write("area/3.MSG", message_bytes("One").substr(0, 100));
  const RunResult result = corvane(box, {"-q", "area", "nowhere"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Error reading '3.MSG'\nUnknown Area Name 'nowhere'\n");
  EXPECT_EQ(links_in(box.read("area/2.MSG")), (Links{0, 0}));
}

// The directory and the message files are found whatever their case, and links join them by
// number. The names on disk must stay as they were: a rewrite under the upper-case name would
// leave a second file beside the first.
TEST(CorvaneRun, MixedCaseNamesAreRewrittenInPlace) {
  Sandbox box;
  box.write("area/5.msg", message_bytes("Mixed", 0, 0, "five"));
  box.write("area/7.Msg", message_bytes("re: mixed", 0, 0, "seven"));
  const RunResult result = corvane(box, {"-q", "AREA"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(box.list("area"), (std::vector<std::string>{"5.msg", "7.Msg"}));
  EXPECT_EQ(links_in(box.read("area/5.msg")), (Links{0, 7}));
  EXPECT_EQ(links_in(box.read("area/7.Msg")), (Links{5, 0}));
  EXPECT_EQ(box.read("area/7.Msg").substr(190), "seven");
}

// A name is reduced to its leading number and then opened by that number. 0005.MSG is looked for
// as 5.MSG and 12X.MSG as 12.MSG, which don't exist. 13.MSG is there but one byte short of a
// header. Only 20 is left for the chain, so both its links become 0 although all four share a
// subject.
TEST(CorvaneRun, NamesThatOnlyStartWithANumberGiveOpenErrors) {
  Sandbox box;
  box.write("area/0005.MSG", message_bytes("Same", 1, 2));
  box.write("area/12X.MSG", message_bytes("Same", 3, 4));
  box.write("area/13.MSG", message_bytes("Same", 8, 8).substr(0, 189));
  box.write("area/20.MSG", message_bytes("Same", 8, 8));
  age_all(box, "area");
  const auto before = files_of(box, "area");
  const RunResult result = corvane(box, {"-q", "area"});
  EXPECT_EQ(result.status, 0);
  // The three errors are taken out one at a time because their order is not part of the test. What
  // remains must be exactly the one other message, so an extra or repeated error would show.
  std::string out = result.out;
  for (const char* line : {"Error opening '5.MSG'\n", "Error opening '12.MSG'\n", "Error reading '13.MSG'\n"}) {
    ASSERT_NE(out.find(line), std::string::npos) << line;
    out.erase(out.find(line), std::string(line).size());
  }
  EXPECT_EQ(out, "Could not process AREAS file\n");
  const auto after = files_of(box, "area");
  for (const char* untouched : {"0005.MSG", "12X.MSG", "13.MSG"}) {
    EXPECT_EQ(after.at(untouched).bytes, before.at(untouched).bytes) << untouched;
    EXPECT_EQ(after.at(untouched).time, before.at(untouched).time) << untouched;
  }
  EXPECT_EQ(links_in(after.at("20.MSG").bytes), (Links{0, 0}));
  EXPECT_EQ(box.list("area").size(), 4u);
}

// One argument for each way of naming an area: a number through SYSTEM5.BBS, a tag in the wrong
// case, and a directory with a trailing backslash. "100" is too long for a number and matches
// nothing else. The unknown names come last, and the status is still 0.
TEST(CorvaneRun, AreaNumberTagDirectoryAndUnknown) {
  Sandbox box;
  box.mkdir("c/MSGS/FIVE");
  box.mkdir("c/MSGS/ECHO");
  box.write("c/MSGS/FIVE/2.MSG", message_bytes("Five", 9, 9));
  box.write("c/MSGS/ECHO/2.MSG", message_bytes("Echo", 9, 9));
  box.write("local/2.MSG", message_bytes("Local", 9, 9));
  write_bbs(box, "SYSTEM5.BBS", "C:\\MSGS\\FIVE\\");
  box.write_dos_text("AREAS.BBS", "; comment\nOrigin line\nC:\\MSGS\\ECHO\\ ECHO_TAG 1:2/3\n");
  const RunResult result =
      corvane(box, {"5", "echo_tag", "local\\", "100", "NO_SUCH"}, {{"DOSDRIVE_C", box.path("c").string()}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + area_block("C:\\Msgs\\Five") + area_block("C:\\Msgs\\Echo") + area_block("Local") +
                            "Unknown Area Name '100'\nUnknown Area Name 'NO_SUCH'\nDone!\n");
  for (const char* file : {"c/MSGS/FIVE/2.MSG", "c/MSGS/ECHO/2.MSG", "local/2.MSG"})
    EXPECT_EQ(links_in(box.read(file)), (Links{0, 0})) << file;
}

// The tag resolves to the directory 5AREA, but on entry a name starting with a digit is taken for
// an area number, so SYSTEM5.BBS is looked for and the area fails. The run then goes on to ECHO,
// which is quiet because it succeeds.
TEST(CorvaneRun, OtherAreaFileAndTagsBeginningWithADigit) {
  Sandbox box;
  box.mkdir("5AREA");
  box.mkdir("echo");
  box.write_dos_text("MY.BBS", "Origin\n5AREA DIGIT_TAG\necho ECHO\n");
  const RunResult result = corvane(box, {"-q", "+my.bbs", "DIGIT_TAG", "ECHO"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\nError -1 openning 'SYSTEM5.BBS', aborting.\nCannot make sense of '5AREA'\n");
  // With no table left, "echo" can only be found as a directory, and it is.
  const RunResult missing = corvane(box, {"-q", "+none.bbs", "echo"});
  EXPECT_EQ(missing.out, "Could not process AREAS file\n");
}

TEST(CorvaneRun, OpusElevenAreaNumber) {
  Sandbox box;
  box.mkdir("ten");
  box.write("ten/2.MSG", message_bytes("Ten", 4, 4));
  // The number in the file name is hexadecimal with two digits, so area 10 is SYSTEM0A.DAT and
  // area 11, which has no file, is looked for as SYSTEM0B.DAT.
  const auto dat = msgbase::encode_system_dat({box.path("ten").string() + "/"});
  box.write("SYSTEM0A.DAT", std::vector<std::uint8_t>(dat.begin(), dat.end()));
  box.write_dos_text("AREAS.BBS", "Origin\n");
  const RunResult result = corvane(box, {"-o", "10", "11"});
  EXPECT_EQ(result.status, 0);
  // The program shows a directory with its words capitalised, so the sandbox path has to go
  // through the same function before it is compared. The '/' stored at its end is not shown.
  std::string shown = box.path("ten").string();
  msgbase::title_case(shown);
  EXPECT_EQ(result.out, kBanner + area_block(shown) +
                            "\nError -1 openning 'SYSTEM0B.DAT', aborting.\nCannot make sense of '11'\nDone!\n");
  EXPECT_EQ(links_in(box.read("ten/2.MSG")), (Links{0, 0}));
}

// A switch out of its order would be an unknown area and the run would end
// with 0 having linked nothing; it gives the usage and 1 instead, unless an
// area tag or a directory of that name exists.
TEST(CorvaneRun, SwitchesOutOfOrderGiveTheUsage) {
  Sandbox box;
  box.write("area/2.MSG", message_bytes("A", 1, 1));
  box.write("area/3.MSG", message_bytes("Re: A", 0, 0));
  box.write_dos_text("ECHO.LST", "area\n");
  // In each case args[1] is the stray one. After -q the parser no longer accepts -o or -f, and
  // after "area" it no longer accepts the '+' word, so all three end up among the area texts.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "-o", "area"}, {"-q", "-f", "ECHO.LST"}, {"area", "+AREAS.BBS"}}) {
    const RunResult result = corvane(box, args);
    EXPECT_EQ(result.status, 1) << args[1];
    const std::string quiet_start = args[0] == "-q" ? "" : kBanner;
    EXPECT_EQ(result.out,
              quiet_start + "Could not process AREAS file\nSwitch '" + args[1] + "' is out of order\n" + kUsage);
    // The stray switch is found before the first area is entered, so even "area", which was named
    // correctly, keeps its old links.
    EXPECT_EQ(links_in(box.read("area/2.MSG")), (Links{1, 1})) << "nothing linked";
  }

  // The table now has a tag "-O", so the same arguments name the area twice, once by tag and once
  // by directory. The second pass finds nothing to change, and the run ends well without output.
  box.write_dos_text("AREAS.BBS", "Origin\narea -O\n");
  const RunResult tag = corvane(box, {"-q", "-o", "area"});
  EXPECT_EQ(tag.status, 0);
  EXPECT_EQ(tag.out, "");
  EXPECT_EQ(links_in(box.read("area/2.MSG")), (Links{0, 3}));

  // A directory called "-f" turns the switch into an area. ECHO.LST is then an ordinary area text
  // and not a list to open, hence the unknown-name message for it.
  box.mkdir("-f");
  box.write("-f/2.MSG", message_bytes("F", 5, 5));
  const RunResult directory = corvane(box, {"-q", "-f", "ECHO.LST"});
  EXPECT_EQ(directory.status, 0);
  EXPECT_EQ(directory.out, "Unknown Area Name 'ECHO.LST'\n");
  EXPECT_EQ(links_in(box.read("-f/2.MSG")), (Links{0, 0}));
}

// "one" is named on the command line and comes before the list's "two". In the list only the first
// word of a line is used, and the garbage line is an unknown area that doesn't stop the run.
TEST(CorvaneRun, ListFileAreasAfterTheCommandLine) {
  Sandbox box;
  for (const char* dir : {"one", "two", "three"}) box.write(std::string(dir) + "/2.MSG", message_bytes(dir, 6, 6));
  box.write_dos_text("AREAS.BBS", "Origin\n");
  box.write("AREAS.LST", std::string("two comment after a blank\r\n  three\r\n\r\n\xFF\x01garbage\0\r\n", 47));
  const RunResult result = corvane(box, {"-f", "areas.lst", "one"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            kBanner + area_block("One") + area_block("Two") + "Unknown Area Name '\xFF\x01garbage'\nDone!\n");
  EXPECT_EQ(links_in(box.read("three/2.MSG")), (Links{6, 6})) << "a line starting with a blank is skipped";

  // A list that cannot be opened ends the run with status 2 before the area file is loaded, so no
  // area is linked and no other message appears.
  const RunResult missing = corvane(box, {"-f", "NONE.LST", "-q", "one"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "Cannot open 'NONE.LST'- exiting\n");
}

// A drive keeps a current directory of its own. If the first area left D inside \MSGS\ECHO,
// D:OTHER would be looked for below that directory and not be found.
TEST(CorvaneRun, AreaOnAnotherDriveLeavesThatDriveAsItWas) {
  Sandbox box;
  box.write("d/MSGS/ECHO/2.MSG", message_bytes("Echo", 3, 3));
  box.write("d/OTHER/2.MSG", message_bytes("Other", 3, 3));
  box.write("local/2.MSG", message_bytes("Local", 3, 3));
  box.write_dos_text("AREAS.BBS", "Origin\n");
  // D:OTHER is relative to drive D's current directory, and LOCAL to the start
  // directory: both are found only when the way back after each area worked.
  const RunResult result =
      corvane(box, {"D:\\MSGS\\ECHO", "D:OTHER", "LOCAL"}, {{"DOSDRIVE_D", box.path("d").string()}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            kBanner + area_block("D:\\Msgs\\Echo") + area_block("D:Other") + area_block("Local") + "Done!\n");
  for (const char* file : {"d/MSGS/ECHO/2.MSG", "d/OTHER/2.MSG", "local/2.MSG"})
    EXPECT_EQ(links_in(box.read(file)), (Links{0, 0})) << file;
}

// The run starts inside the mapped drive C, and its first area lies on D. "local" can be found
// only if both the drive and the directory C:\BBS are regained. The area file is read from the
// start directory too, so there is no message about it.
TEST(CorvaneRun, StartOnADriveAndAnAreaOnAnother) {
  Sandbox box;
  box.write("c/bbs/AREAS.BBS", "Origin\r\n");
  box.write("c/bbs/local/2.MSG", message_bytes("Local", 3, 3));
  box.write("d/ECHO/2.MSG", message_bytes("Echo", 3, 3));
  e2e::RunOptions options;
  options.args = {"d:\\echo\\", "local"};
  options.env = {{"DOSDRIVE_C", box.path("c").string()}, {"DOSDRIVE_D", box.path("d").string()}};
  options.cwd = box.path("c/bbs");
  const RunResult result = box.run(CORVANE_BIN, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + area_block("D:\\Echo") + area_block("Local") + "Done!\n");
  EXPECT_EQ(links_in(box.read("c/bbs/local/2.MSG")), (Links{0, 0}));
}

TEST(CorvaneRun, StartDirectoryThatCannotBeRegainedEndsTheRun) {
  // A Linux directory name holding "\\" cannot be named again as a DOS path,
  // so the way back from the area fails.
  Sandbox box;
  const std::string start = "odd\\start";
  box.write(start + "/area/2.MSG", message_bytes("Linked", 4, 4));
  box.write(start + "/other/2.MSG", message_bytes("Never", 4, 4));
  e2e::RunOptions options;
  options.args = {"-q", "area", "other"};
  options.cwd = box.path(start);
  const RunResult result = box.run(CORVANE_BIN, options);
  // The way back is tried after the area has been linked and written. "area" is therefore
  // finished, the run ends with status 1, and "other" is never entered.
  EXPECT_EQ(result.status, 1);
  const std::string back = "Cannot seem to change directories back to " + box.path(start).string() + "\n";
  EXPECT_EQ(result.out, "Could not process AREAS file\n" + back + back);
  EXPECT_EQ(links_in(box.read(start + "/area/2.MSG")), (Links{0, 0}));
  EXPECT_EQ(links_in(box.read(start + "/other/2.MSG")), (Links{4, 4})) << "no area after the failure";
}

// An area file that is too short is judged by what is left of it. The empty SYSTEM8.BBS cannot be
// read, 100 zero bytes in SYSTEM09.DAT hold no path, and the first 400 bytes of SYSTEM0C.DAT still
// hold "short", so area 12 works. All of these leave the status at 0.
TEST(CorvaneBadInput, AreaFilesShorterThanTheirRecordAndOverLongTexts) {
  Sandbox box;
  box.write_dos_text("AREAS.BBS", "Origin\n");
  box.write("SYSTEM8.BBS", "");
  box.write("SYSTEM09.DAT", std::string(100, '\0'));
  box.mkdir("short");
  box.write("short/2.MSG", message_bytes("Short", 1, 1));
  const auto bytes = msgbase::encode_system_dat({"short"});
  box.write("SYSTEM0C.DAT", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 400));
  // 100 characters against a limit of 79: the text is refused before any lookup, so there is no
  // unknown-name message for it.
  const std::string long_text(100, 'L');
  const RunResult result = corvane(box, {"-q", "8", long_text});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Can't read from SYSTEM8.BBS\nUnknown Area Name '8'\n"
            "Area text '" +
                long_text + "' is longer than 79 characters, skipping it\n");
  const RunResult opus11 = corvane(box, {"-o", "-q", "9", "12"});
  EXPECT_EQ(opus11.status, 0);
  EXPECT_EQ(opus11.out, "\nArea file 'SYSTEM09.DAT' names no message directory, aborting.\nCannot make sense of '9'\n");
  EXPECT_EQ(links_in(box.read("short/2.MSG")), (Links{0, 0})) << "a short record that holds the path is used";
}

// Random headers and bodies may lead to any links, but never to damage elsewhere. The seed is
// fixed, so a failing file comes back the same in the next run.
TEST(CorvaneBadInput, GarbageHeadersNeverDamageABody) {
  Sandbox box;
  std::mt19937 random(42);
  std::map<std::string, std::string> written;
  for (int number = 2; number < 60; ++number) {
    std::string bytes(190 + random() % 400, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    // Fills the whole subject field, bytes 72 to 143. The key must then stop at its own length, as
    // there is no zero byte to end it.
    if (number % 3 == 0) std::fill(bytes.begin() + 72, bytes.begin() + 144, 'S');  // subject without a zero byte
    // Gives 0 to 189 bytes, always less than a header. This comes last, so a number such as 21 is
    // truncated although its subject was filled before.
    if (number % 7 == 0) bytes.resize(random() % 190);                             // truncated header
    const std::string name = std::to_string(number) + ".MSG";
    box.write("area/" + name, bytes);
    written[name] = bytes;
  }
  const RunResult first = corvane(box, {"-q", "area"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.signal, 0);
  const RunResult second = corvane(box, {"-q", "area"});
  // Equal output means that the first run neither damaged a header nor mended one: the same files
  // are reported again, and no others.
  EXPECT_EQ(second.out, first.out) << "the second run finds the chains right";
  for (const auto& [name, before] : written) {
    const std::string after = box.read("area/" + name);
    ASSERT_EQ(after.size(), before.size()) << name;
    if (before.size() < 190) {
      EXPECT_EQ(after, before) << name;
      EXPECT_NE(first.out.find("Error reading '" + name + "'"), std::string::npos) << name;
      continue;
    }
    // Three stretches must stay as they were: all before byte 184, the two bytes at 186 between
    // the links, and the body from 190. Only the link words at 184 and 188 may differ.
    EXPECT_EQ(after.substr(0, 184), before.substr(0, 184)) << name;
    EXPECT_EQ(after.substr(186, 2), before.substr(186, 2)) << name;
    EXPECT_EQ(after.substr(190), before.substr(190)) << name;
  }
  // Messages whose subjects have no zero byte all share one key: one chain.
  EXPECT_EQ(links_in(box.read("area/3.MSG")), (Links{0, 6}));
  EXPECT_EQ(links_in(box.read("area/6.MSG")), (Links{3, 9}));
}

}  // namespace

namespace {

// Messages 2 to 5 of one subject, all links wrong.
void write_unlinked(const Sandbox& box, const std::string& dir) {
  // Link 40 names no message here, so a correct run has to change every file: 2 gets 0 and 3, 5
  // gets 4 and 0. A message left unwritten is then easy to tell.
  for (int n = 2; n <= 5; ++n)
    box.write(dir + "/" + std::to_string(n) + ".MSG", message_bytes("Same", 40, 40, "body " + std::to_string(n)));
}

// The links point to a file, to a file with a message name, and to a directory. Following one
// would let a run change something outside the area. All three are counted in a single message
// that names the first as its example.
TEST(CorvaneSafety, LinksNamedLikeMessagesAreNeitherReadNorWritten) {
  Sandbox box;
  write_unlinked(box, "area");
  const std::string outside = message_bytes("Same", 7, 7, "outside body");
  box.write("outside.MSG", outside);
  box.write("other/3.MSG", outside);
  box.mkdir("somewhere");
  fs::create_symlink("../outside.MSG", box.path("area/6.MSG"));
  fs::create_symlink("../other/3.MSG", box.path("area/7.MSG"));
  fs::create_symlink("../somewhere", box.path("area/8.MSG"));
  const RunResult result = corvane(box, {"-q", "area"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Could not process AREAS file\n"
            "Left alone 3 entries named like a message but not a regular file, such as '6.MSG'\n");
  EXPECT_EQ(box.read("outside.MSG"), outside);
  EXPECT_EQ(box.read("other/3.MSG"), outside);
  EXPECT_EQ(links_in(box.read("area/5.MSG")), (Links{4, 0})) << "the chain ends at the last regular message";
  EXPECT_TRUE(fs::is_symlink(box.path("area/6.MSG")));
}

// A hard link is a regular file, so unlike a symbolic link it is read and takes its place in the
// chain: 5 points on to 6. Writing it would change other/3.MSG as well, because both names share
// one set of bytes, so its own links stay as they are.
TEST(CorvaneSafety, AMessageWithAnotherNameIsNeverWritten) {
  Sandbox box;
  write_unlinked(box, "area");
  const std::string outside = message_bytes("Same", 7, 7, "outside body");
  box.write("other/3.MSG", outside);
  ASSERT_EQ(::link(box.path("other/3.MSG").c_str(), box.path("area/6.MSG").c_str()), 0);
  const RunResult result = corvane(box, {"-q", "area"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(box.read("other/3.MSG"), outside);
  EXPECT_EQ(links_in(box.read("area/5.MSG")), (Links{4, 6})) << "the others are linked";
}

// Both reasons for passing over an area are tested with the same two areas. "busy" must keep its
// bytes, "free" must still be linked, and the status is 3 so that a caller can tell that work was
// left undone.
TEST(CorvaneSafety, AnAreaWithASequaraJournalOrAnotherRunIsSkipped) {
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journal" : "lock");
    Sandbox box;
    write_unlinked(box, "busy");
    write_unlinked(box, "free");
    if (journal) box.mkdir("busy/sequara.jnl");  // any entry of the name counts
    // The descriptor has to stay open until the program has ended, since closing it would release
    // the lock. It is opened in the journal round too, but only the other round locks it, so each
    // round has one reason to skip.
    const int held = ::open(box.path("busy").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    if (!journal) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    const auto before = files_of(box, "busy");
    const RunResult result = corvane(box, {"-q", "busy", "free"});
    ::close(held);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out,
              "Could not process AREAS file\n" +
                  std::string(journal ? "'Busy' holds SEQUARA.JNL of an interrupted sequara run: run sequara on it "
                                        "first; skipping it\n"
                                      : "Another run is working on 'Busy' now; skipping it\n"));
    EXPECT_EQ(files_of(box, "busy").size(), before.size());
    for (const auto& [name, state] : before) EXPECT_EQ(box.read("busy/" + name), state.bytes) << name;
    EXPECT_EQ(links_in(box.read("free/5.MSG")), (Links{4, 0})) << "the other area is linked";
  }
}

// Which message is the first of a chain must not depend on the directory's
// order: the messages are taken by number, and every one of a big area.
TEST(CorvaneRun, EveryMessageOfABigAreaIsLinkedInNumberOrder) {
  Sandbox box;
  std::vector<int> numbers;
  for (int n = 2; n <= 3000; ++n) numbers.push_back(n);
  // The seed is fixed, so the files are created in the same mixed order in each run of the test.
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(21));
  for (int n : numbers)  // written in random order, so the directory holds them so
    box.write("area/" + std::to_string(n) + ".MSG", message_bytes("Topic " + std::to_string(n % 7), 0, 0));
  const RunResult result = corvane(box, {"-q", "area"});
  EXPECT_EQ(result.status, 0) << result.out;
  for (int n = 2; n <= 3000; ++n) {
    // Subjects repeat every 7 numbers, so a message's neighbours are n - 7 and n + 7. Message 2
    // gets 0 and 9, message 2993 gets 2986 and 3000, and 3000 gets 2993 and 0. The lower bound is
    // 2 because the area starts there.
    const int reply = n - 7 >= 2 ? n - 7 : 0;
    const int next = n + 7 <= 3000 ? n + 7 : 0;
    ASSERT_EQ(links_in(box.read("area/" + std::to_string(n) + ".MSG")), (Links{reply, next})) << n;
  }
}

}  // namespace
