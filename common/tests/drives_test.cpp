/*
 * Checks DOS drive letters mapped onto Linux directories: which drive is current, the directory
 * kept for each drive, and the way back to plain Linux paths. The fixture publishes two sandboxes
 * through environment variables, starts each test in a third directory outside both, and resets
 * the drive table. All of this is state of the whole process, so each test relies on SetUp and
 * TearDown running around it. Drives are numbered as in DOS, 3 for C: and 4 for D:, and 0 means
 * that no drive is current.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/drives.h"
#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Maps C: and D: to two sandbox directories and restores the process state after.
class DrivesTest : public testing::Test {
 protected:
  e2e::Sandbox c_root, d_root, outside;
  fs::path saved_cwd = fs::current_path();

  void SetUp() override {
    c_root.mkdir("BBS");
    c_root.mkdir("Msgs/Echo");
    d_root.mkdir("Files/In");
    ::setenv("DOSDRIVE_C", c_root.root().c_str(), 1);
    ::setenv("DOSDRIVE_D", d_root.root().c_str(), 1);
    ::unsetenv("DOSDRIVE_E");
    fs::current_path(outside.root());
    // Comes after the variables and the working directory are set, because the reset works out the
    // current drive from the directory the process is in.
    dos::reset_drives();
  }
  void TearDown() override {
    // The old directory comes back before the reset, so the reset does not see a sandbox as the
    // place the process is in.
    fs::current_path(saved_cwd);
    ::unsetenv("DOSDRIVE_C");
    ::unsetenv("DOSDRIVE_D");
    dos::reset_drives();
  }
};

TEST_F(DrivesTest, OutsideEveryDriveNoDriveIsCurrentAndPathsAreLinuxPaths) {
  EXPECT_EQ(dos::current_disk(), 0);
  EXPECT_EQ(dos::current_directory(), fs::canonical(outside.root()).string());
  // C: is mapped but has not been entered, so it reports its root. E: (5) has no mapping and gives
  // nullopt.
  EXPECT_EQ(dos::current_directory(3), "C:\\");
  EXPECT_EQ(dos::current_directory(5), std::nullopt);
}

TEST_F(DrivesTest, EachDriveKeepsItsOwnCurrentDirectory) {
  ASSERT_EQ(dos::select_disk(3), dos::kNoError);
  // With no drive letter the path applies to the current drive, C:.
  ASSERT_EQ(dos::chdir("\\msgs\\echo"), dos::kNoError);
  EXPECT_EQ(dos::current_directory(), "C:\\Msgs\\Echo") << "names as they are stored";
  EXPECT_EQ(fs::current_path(), fs::canonical(c_root.path("Msgs/Echo")));

  // Changing D's directory does not change the current drive.
  ASSERT_EQ(dos::chdir("D:\\FILES\\IN"), dos::kNoError);
  EXPECT_EQ(dos::current_disk(), 3);
  EXPECT_EQ(fs::current_path(), fs::canonical(c_root.path("Msgs/Echo")));

  // Selecting a drive also moves the process into the directory that drive remembered, here the
  // one set by the earlier chdir to D:.
  ASSERT_EQ(dos::select_disk(4), dos::kNoError);
  EXPECT_EQ(dos::current_directory(), "D:\\Files\\In");
  EXPECT_EQ(fs::current_path(), fs::canonical(d_root.path("Files/In")));
  ASSERT_EQ(dos::select_disk(3), dos::kNoError);
  EXPECT_EQ(dos::current_directory(), "C:\\Msgs\\Echo") << "C: kept its directory across the change";

  // Relative names open in the current directory of the current drive.
  std::FILE* f = dos::fopen("1.MSG", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(c_root.exists("Msgs/Echo/1.MSG"));
  EXPECT_TRUE(dos::exists("C:1.msg"));
  EXPECT_TRUE(dos::exists("C:\\MSGS\\ECHO\\1.MSG"));
  // C: is current here, yet the name starts from D:'s Files/In: ".." leads to Files, and IN then
  // matches In.
  EXPECT_TRUE(dos::exists("D:..\\IN")) << "relative to D:'s own directory";
}

TEST_F(DrivesTest, DotDotStopsAtTheDriveRootAndBadTargetsFail) {
  // The first ".." goes from MSGS to the root, the next two stay there, and BBS is entered from
  // the root.
  ASSERT_EQ(dos::chdir("C:\\MSGS\\..\\..\\..\\BBS"), dos::kNoError);
  EXPECT_EQ(dos::current_directory(3), "C:\\BBS");
  EXPECT_EQ(dos::chdir("C:\\NOWHERE"), dos::kErrorPathNotFound);
  EXPECT_EQ(dos::current_directory(3), "C:\\BBS");
  EXPECT_EQ(dos::chdir("E:\\"), dos::kErrorPathNotFound);
  EXPECT_EQ(dos::select_disk(5), dos::kErrorPathNotFound);
  EXPECT_EQ(dos::select_disk(0), dos::kErrorPathNotFound);
  // Neither the successful chdir on C: nor the refused calls selected a drive.
  EXPECT_EQ(dos::current_disk(), 0);
}

TEST_F(DrivesTest, ALinuxPathLeadsBackFromADrive) {
  // No drive is current yet, so this is a Linux path; passing it to chdir later has to leave C:
  // again.
  const std::string start = *dos::current_directory();
  ASSERT_EQ(dos::select_disk(3), dos::kNoError);
  ASSERT_EQ(dos::chdir(start), dos::kNoError);
  EXPECT_EQ(dos::current_disk(), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(outside.root()));
}

TEST_F(DrivesTest, StartingInsideADriveMakesItCurrent) {
  fs::current_path(c_root.path("Msgs"));
  dos::reset_drives();
  EXPECT_EQ(dos::current_disk(), 3);
  EXPECT_EQ(dos::current_directory(), "C:\\Msgs");
  // A leading backslash without a letter means the root of the current drive, so this is BBS in
  // c_root and not below Msgs.
  EXPECT_EQ(dos::resolve("\\BBS"), fs::canonical(c_root.path("BBS")).string());
}

}  // namespace
