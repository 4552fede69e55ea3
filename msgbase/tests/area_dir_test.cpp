/*
 * Checks how a directory text or an area number becomes the current directory, and how the way
 * back is found. The tests of plain text functions run on tables of cases; the others work in an
 * InSandbox, where a DriveMap ties drive letters to its folders. Entering follows one order:
 * take_start notes the start in an AreaPlace, enter_area moves and adds what it must restore, and
 * leave_area uses both.
 */
#include "msgbase/area_dir.h"

#include <gtest/gtest.h>

#include "common/drives.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;
using msgbase::AreaGeneration;

void write_bbs(const InSandbox& here, const std::string& name, const std::string& path) {
  const auto bytes = msgbase::encode_system_bbs({path});
  here.box().write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void write_dat(const InSandbox& here, const std::string& name, const std::string& path) {
  const auto bytes = msgbase::encode_system_dat({path});
  here.box().write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The working directory as the system sees it, to hold against what the dos calls report.
std::string cwd() { return fs::current_path().string(); }

// A letter after a digit goes on the word, so "9X" becomes "9x", while one after '-' or a blank
// starts a new word. The byte E9 does not count as a letter, so the A behind it stays upper.
TEST(TitleCase, WordsStartUpperAndGoOnLower) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\MSGS\\ECHO_1", "C:\\Msgs\\Echo_1"},
      {"c:\\msgs\\five", "C:\\Msgs\\Five"},
      {"ABC123DEF", "Abc123def"},
      {"9X", "9x"},
      {"a-b c", "A-B C"},
      {"\xE9"
       "ABC",
       "\xE9"
       "Abc"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(msgbase::title_case(text), c.out) << c.in;
  }
}

// At most one separator goes, so two at the end leave one. Alone or right after a drive letter it
// means the root, and dropping it would change the place named.
TEST(DropTrailingSeparator, KeepsRootsAndLoneSeparators) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\MSGS\\", "C:\\MSGS"},
      {"DIR/", "DIR"},
      {"C:\\", "C:\\"},
      {"C:/", "C:/"},
      {"\\", "\\"},
      {"/", "/"},
      {"DIR", "DIR"},
      {"", ""},
      {"C:", "C:"},
      {"DIR\\\\", "DIR\\"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    msgbase::drop_trailing_separator(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(IsDirectory, DirectoriesOnlyWhateverTheCase) {
  InSandbox here(DriveMap{{"C", "c"}});
  here.box().mkdir("c/MSGS/ECHO");
  here.box().write("c/MSGS/FILE", "x");
  here.box().mkdir("Area");
  here.box().mkdir(".hidden");
  EXPECT_TRUE(msgbase::is_directory("AREA"));
  EXPECT_TRUE(msgbase::is_directory(".HIDDEN"));
  EXPECT_TRUE(msgbase::is_directory("area\\"));
  EXPECT_TRUE(msgbase::is_directory("C:\\MSGS\\ECHO"));
  EXPECT_TRUE(msgbase::is_directory("c:\\msgs\\echo\\"));
  EXPECT_TRUE(msgbase::is_directory("C:\\"));
  // A native absolute path is taken as well, and its last part is still matched without regard to
  // case.
  EXPECT_TRUE(msgbase::is_directory((here.box().root() / "area").string()));
  EXPECT_FALSE(msgbase::is_directory("C:\\MSGS\\FILE"));
  EXPECT_FALSE(msgbase::is_directory("C:\\MSGS\\NONE"));
  // The DriveMap has no Q, so not even its root is a directory.
  EXPECT_FALSE(msgbase::is_directory("Q:\\"));
  EXPECT_FALSE(msgbase::is_directory(""));
}

TEST(EnterArea, DirectoryTextIsEnteredInTitleCase) {
  InSandbox here;
  here.box().mkdir("msgs/echo");
  msgbase::AreaPlace place;
  ASSERT_TRUE(msgbase::take_start(place));
  Output out;
  EXPECT_EQ(msgbase::enter_area("msgs\\echo\\", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaEntered);
  // The stored text is in title case and without the last separator, though the directory itself
  // is lower case on disk.
  EXPECT_EQ(place.directory, "Msgs\\Echo");
  // -1 marks an area given as a directory and not by number.
  EXPECT_EQ(place.area_number, -1);
  EXPECT_EQ(cwd(), here.box().path("msgs/echo").string());
  EXPECT_EQ(out.text(), "");
  const auto back = msgbase::leave_area(place, msgbase::LeaveOrder::kDriveThenStart, out.file());
  EXPECT_TRUE(back.start_regained && back.drive_regained);
  EXPECT_EQ(cwd(), here.box().root().string());
}

TEST(EnterArea, AreaNumberOnAnotherDriveAndTheWayBack) {
  InSandbox here(DriveMap{{"C", "c"}});
  here.box().mkdir("c/MSGS/FIVE");
  here.box().mkdir("c/WORK");
  write_bbs(here, "SYSTEM5.BBS", "C:\\MSGS\\FIVE\\");
  // Sets the directory of drive C without making C current, as the start_dir check below confirms.
  ASSERT_EQ(dos::chdir("C:\\WORK"), 0) << "drive C's own current directory";
  msgbase::AreaPlace place;
  ASSERT_TRUE(msgbase::take_start(place));
  EXPECT_EQ(place.start_dir, here.box().root().string());
  Output out;
  // The text is read as a number, so "05" leads to SYSTEM5.BBS.
  ASSERT_EQ(msgbase::enter_area("05", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaEntered);
  EXPECT_EQ(place.directory, "C:\\Msgs\\Five");
  EXPECT_EQ(place.area_number, 5);
  EXPECT_EQ(place.saved_drive_dir, "C:\\WORK");
  // Drives count from A as 1, so C is 3; the 0 at the end of the test means that no mapped drive
  // is current.
  EXPECT_EQ(dos::current_disk(), 3);
  EXPECT_EQ(cwd(), here.box().path("c/MSGS/FIVE").string());

  msgbase::leave_area(place, msgbase::LeaveOrder::kDriveThenStart, out.file());
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(dos::current_directory(3), "C:\\WORK") << "the drive's directory is what it was";
  EXPECT_EQ(cwd(), here.box().root().string()) << "the start directory is current";
  EXPECT_EQ(dos::current_disk(), 0);
}

TEST(EnterArea, StartOnADriveComesBackInEitherOrder) {
  // C is the sandbox root itself, so here the start directory has a drive form.
  InSandbox here(DriveMap{{"C", ""}, {"D", "d"}});
  here.box().mkdir("d/ECHO");
  here.box().mkdir("d/OLD");
  ASSERT_EQ(dos::chdir("D:\\OLD"), 0);
  for (auto order : {msgbase::LeaveOrder::kDriveThenStart, msgbase::LeaveOrder::kStartThenDrive}) {
    msgbase::AreaPlace place;
    ASSERT_TRUE(msgbase::take_start(place));
    EXPECT_EQ(place.start_dir, "C:\\");
    Output out;
    ASSERT_EQ(msgbase::enter_area("d:\\echo", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaEntered);
    // 0 asks for the current drive, while the 4 below names D whichever drive is current.
    EXPECT_EQ(dos::current_directory(0), "D:\\ECHO");
    msgbase::leave_area(place, order, out.file());
    EXPECT_EQ(dos::current_directory(4), "D:\\OLD");
    // corvane's order ends on the start directory; sequara's on the area's drive.
    EXPECT_EQ(dos::current_disk(), order == msgbase::LeaveOrder::kDriveThenStart ? 3 : 4);
    // kStartThenDrive leaves D current; without this, a turn after it would start from D.
    ASSERT_EQ(dos::select_disk(3), 0);
  }
}

// The area number becomes two hex digits in the file name: 10 gives 0A and 0 gives 00. Area 0 is a
// valid number.
TEST(EnterArea, OpusElevenAreaFileIsHexNamed) {
  InSandbox here;
  here.box().mkdir("TEN");
  here.box().mkdir("ZERO");
  write_dat(here, "SYSTEM0A.DAT", (here.box().root() / "TEN").string());
  // The slash at the end of the stored path must not keep the area from being entered.
  write_dat(here, "SYSTEM00.DAT", (here.box().root() / "ZERO/").string());
  for (const auto& [text, dir] : {std::pair{"10", "TEN"}, std::pair{"0", "ZERO"}}) {
    msgbase::AreaPlace place;
    ASSERT_TRUE(msgbase::take_start(place));
    Output out;
    ASSERT_EQ(msgbase::enter_area(text, AreaGeneration::kOpus11, {}, place, out.file()), msgbase::kAreaEntered) << text;
    EXPECT_EQ(cwd(), here.box().path(dir).string());
    msgbase::leave_area(place, msgbase::LeaveOrder::kDriveThenStart, out.file());
  }
}

TEST(EnterArea, AreaFileFailuresAsEachProgramReportsThem) {
  InSandbox here;
  // A directory under an area file's name has to be reported as a failed open, just as a missing
  // file is.
  here.box().mkdir("SYSTEM7.BBS");
  here.box().mkdir("SYSTEM07.DAT");
  // Area files that open but cannot be read.
  std::filesystem::create_symlink("/proc/self/mem", here.box().path("SYSTEM9.BBS"));
  std::filesystem::create_symlink("/proc/self/mem", here.box().path("SYSTEM09.DAT"));
  // An empty file opens and reads without error but yields no path, which has a message of its
  // own.
  here.box().write("SYSTEM8.BBS", "");
  const msgbase::EnterPolicy corvane{true, true, 79};
  // With the first flag false, a failing .BBS file goes unmentioned, yet a failing .DAT file is
  // still reported.
  const msgbase::EnterPolicy sequara{false, true, 259};
  const struct {
    const char* text;
    AreaGeneration generation;
    msgbase::EnterPolicy policy;
    const char* message;
  } cases[] = {
      {"3", AreaGeneration::kOpus10, corvane, "\nError -1 openning 'SYSTEM3.BBS', aborting.\n"},
      {"3", AreaGeneration::kOpus10, sequara, ""},
      {"3", AreaGeneration::kOpus11, sequara, "\nError -1 openning 'SYSTEM03.DAT', aborting.\n"},
      {"7", AreaGeneration::kOpus10, corvane, "\nError -1 openning 'SYSTEM7.BBS', aborting.\n"},
      {"7", AreaGeneration::kOpus11, sequara, "\nError -1 openning 'SYSTEM07.DAT', aborting.\n"},
      {"9", AreaGeneration::kOpus10, corvane, "\nError -1 reading 'SYSTEM9.BBS', aborting.\n"},
      {"9", AreaGeneration::kOpus10, sequara, ""},
      {"9", AreaGeneration::kOpus11, sequara, "\nError -1 reading 'SYSTEM09.DAT', aborting.\n"},
      {"8", AreaGeneration::kOpus10, corvane, "\nArea file 'SYSTEM8.BBS' names no message directory, aborting.\n"},
  };
  for (const auto& c : cases) {
    msgbase::AreaPlace place;
    ASSERT_TRUE(msgbase::take_start(place));
    Output out;
    // Reported or silent, each failure gives the same result and leaves the current directory
    // alone.
    EXPECT_EQ(msgbase::enter_area(c.text, c.generation, c.policy, place, out.file()), msgbase::kAreaFileFailed);
    EXPECT_EQ(out.text(), c.message) << c.text;
    EXPECT_EQ(cwd(), here.box().root().string());
  }
}

TEST(EnterArea, MissingDirectoryAndShortAreaRecord) {
  InSandbox here;
  here.box().mkdir("SHORT");
  const auto bytes = msgbase::encode_system_bbs({(here.box().root() / "SHORT").string()});
  // Cuts the record to 100 bytes; the test relies on the whole path lying within them.
  here.box().write("SYSTEM9.BBS", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
  msgbase::AreaPlace place;
  ASSERT_TRUE(msgbase::take_start(place));
  Output out;
  // The same place serves all three calls, so a failed entry must leave it fit for the next one.
  EXPECT_EQ(msgbase::enter_area("NOWHERE", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaDirFailed);
  EXPECT_EQ(msgbase::enter_area("Q:\\MSGS", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaDirFailed);
  EXPECT_EQ(cwd(), here.box().root().string());
  EXPECT_EQ(msgbase::enter_area("9", AreaGeneration::kOpus10, {}, place, out.file()), msgbase::kAreaEntered)
      << "a short read of the area file is accepted";
  EXPECT_EQ(cwd(), here.box().path("SHORT").string());
  EXPECT_EQ(out.text(), "");
}

TEST(EnterArea, DriveDirectoryTooLongToKeepIsNotEntered) {
  InSandbox here(DriveMap{{"D", "d"}});
  // The directory text is 3 + 40 + 1 + 40 = 84 characters, over the limit of 79 and under that of
  // 259.
  const std::string deep = "d/" + std::string(40, 'A') + "/" + std::string(40, 'B');
  here.box().mkdir(deep);
  here.box().mkdir("d/ECHO");
  ASSERT_EQ(dos::chdir("D:\\" + std::string(40, 'A') + "\\" + std::string(40, 'B')), 0);
  msgbase::AreaPlace place;
  ASSERT_TRUE(msgbase::take_start(place));
  Output out;
  EXPECT_EQ(msgbase::enter_area("D:\\ECHO", AreaGeneration::kOpus10, {true, true, 79}, place, out.file()),
            msgbase::kAreaDirFailed);
  EXPECT_EQ(out.text(), "The current directory of drive D: is longer than 79 characters, cannot return to it\n");
  // The refusal must come before any move: both the directory and the drive are still those of the
  // start.
  EXPECT_EQ(cwd(), here.box().root().string());
  EXPECT_EQ(dos::current_disk(), 0);
  // The same entry with the larger limit succeeds, which shows that the length alone caused the
  // refusal.
  EXPECT_EQ(msgbase::enter_area("D:\\ECHO", AreaGeneration::kOpus10, {true, true, 259}, place, out.file()),
            msgbase::kAreaEntered);
}

TEST(LeaveArea, ReportsEachDirectoryItCannotRegain) {
  InSandbox here;
  msgbase::AreaPlace place;
  // Filled in by hand instead of by take_start and enter_area, so that both ways back are sure to
  // fail.
  place.start_dir = (here.box().root() / "GONE").string();
  place.saved_drive_dir = "Q:\\OLD";
  Output out;
  const auto back = msgbase::leave_area(place, msgbase::LeaveOrder::kStartThenDrive, out.file());
  EXPECT_FALSE(back.start_regained);
  EXPECT_FALSE(back.drive_regained);
  // Both lines are expected, in the order asked for: failing to regain the start must not stop the
  // attempt on the drive.
  EXPECT_EQ(out.text(), "Cannot seem to change directories back to " + place.start_dir +
                            "\nCannot seem to change directories back to Q:\\OLD\n");
}

}  // namespace
