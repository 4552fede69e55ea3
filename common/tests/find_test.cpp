/*
 * Tests the DOS-style file search: find_first opens a search and fills a record, find_next moves
 * it on, and both return 0 for a match or -1 with errno 2 at the end. Patterns ignore case, and
 * the attribute mask widens the search beyond ordinary files. One search is open at a time, so a
 * loop has to finish before another search starts. Most tests go through names_found, which runs a
 * whole search and compares sorted names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_time.h"
#include "common/find.h"
#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Runs a search to its end, which also closes it. The names are sorted because a directory gives
// its entries in no set order; the sort is by byte value, so upper case comes before lower case.
std::vector<std::string> names_found(const std::string& pattern, unsigned mask) {
  std::vector<std::string> names;
  dos::FindRecord record;
  for (int rc = dos::find_first(pattern, mask, record); rc == 0; rc = dos::find_next(record))
    names.push_back(record.name);
  std::sort(names.begin(), names.end());
  return names;
}

class FindTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  // Joins a Linux root and a DOS tail with a backslash, so the patterns built here mix both
  // separators.
  std::string pattern(const std::string& dos_relative) const { return box.root().string() + "\\" + dos_relative; }
};

TEST_F(FindTest, FindsMatchingOrdinaryFilesOnly) {
  box.write("NODELIST.353", "a");
  box.write("nodelist.346", "bb");
  box.write("NODELIST.BBS", "c");
  box.write("NODEDIFF.360", "d");
  box.mkdir("NODELIST.DIR");
  box.write(".NODELIST.001", "hidden");
  // Mask 0 leaves out the directory NODELIST.DIR. The directory bit in the next check adds it to
  // the ordinary files and does not replace them.
  EXPECT_EQ(names_found(pattern("NODELIST.*"), 0),
            (std::vector<std::string>{"NODELIST.353", "NODELIST.BBS", "nodelist.346"}));
  EXPECT_EQ(names_found(pattern("NODELIST.*"), dos::kAttrDirectory),
            (std::vector<std::string>{"NODELIST.353", "NODELIST.BBS", "NODELIST.DIR", "nodelist.346"}));
  EXPECT_EQ(names_found(pattern(".NODELIST.*"), dos::kAttrHidden), std::vector<std::string>{".NODELIST.001"});
}

TEST_F(FindTest, RecordCarriesAttributeSizeAndPackedStamp) {
  box.write("5.MSG", std::string(190, 'h'));
  box.mkdir("ECHO");
  dos::FindRecord record;
  ASSERT_EQ(dos::find_first(pattern("5.msg"), 0, record), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(record.name, "5.MSG");
  EXPECT_EQ(record.size, 190u);
  EXPECT_EQ(record.attribute & dos::kAttrDirectory, 0);
  struct stat info {};
  ASSERT_EQ(::stat(box.path("5.MSG").c_str(), &info), 0);
  // The expected stamp is converted from the file's own modification time, so the test does not
  // depend on the clock.
  const auto stamp = dos::to_dos_date_time(info.st_mtime);
  EXPECT_EQ(record.write_date, stamp.date);
  EXPECT_EQ(record.write_time, stamp.time);

  std::string name;
  EXPECT_EQ(dos::find_name(pattern("echo"), false, dos::kAttrDirectory, name), dos::kAttrDirectory);
  EXPECT_EQ(name, "ECHO");
  // With true as the flag the same directory is not reported, and the name left by the call before
  // is cleared.
  EXPECT_EQ(dos::find_name(pattern("echo"), true, dos::kAttrDirectory, name), 0u);
  EXPECT_EQ(name, "");
  EXPECT_EQ(dos::find_name(pattern("echo"), false, 0, name), 0u) << "mask 0 leaves directories out";
}

TEST_F(FindTest, EndOfSearchGivesErrorNumberTwoAndClosesTheSearch) {
  box.write("1.MSG", "");
  dos::FindRecord record;
  ASSERT_EQ(dos::find_first(pattern("*.MSG"), 0, record), 0);
  EXPECT_EQ(dos::find_next(record), -1);
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(dos::find_next(record), -1) << "a closed search stays closed";
  errno = 0;
  EXPECT_EQ(dos::find_first(pattern("*.ZZZ"), 0, record), -1);
  EXPECT_EQ(errno, 2);
  // A missing directory ends the search in the same way as a pattern that matches nothing.
  EXPECT_EQ(dos::find_first(pattern("MISSING\\*.MSG"), 0, record), -1);
  EXPECT_EQ(errno, 2);
}

// A directory longer than one read of its entries: every name is found, and
// a name is looked up without regard to case wherever it lies.
TEST_F(FindTest, LargeDirectoryIsReadWhole) {
  // Each name is 34 bytes long, so the names alone come to 51,000 bytes.
  constexpr int kFiles = 1500;
  std::vector<std::string> expected;
  // Counting from 100000 keeps six digits in every name, so byte order is also number order.
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "Member_with_a_long_name_" + std::to_string(100000 + i) + ".PKT";
    box.write(name, "");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_found(pattern("*.PKT"), 0), expected);
  // The pattern is the full name in upper case without wildcards; the result must be the spelling
  // on disk.
  for (const std::string& name : {expected.front(), expected.back()}) {
    std::string upper = name;
    // The unsigned char parameter matters, as std::toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(names_found(pattern(upper), 0), std::vector<std::string>{name});
  }
}

TEST_F(FindTest, OneSearchAtATime) {
  box.write("A.MSG", "");
  box.write("B.MSG", "");
  box.write("X.TXT", "");
  dos::FindRecord record;
  ASSERT_EQ(dos::find_first(pattern("*.MSG"), 0, record), 0);
  ASSERT_EQ(dos::find_first(pattern("*.TXT"), 0, record), 0) << "a new search replaces the old one";
  EXPECT_EQ(record.name, "X.TXT");
  // The search for *.TXT had one match, so it ends here; the *.MSG file not yet read does not come
  // up again.
  EXPECT_EQ(dos::find_next(record), -1);
}

TEST_F(FindTest, DirectoryPartOfThePatternIsResolvedWithoutRegardToCase) {
  box.write("In/0000FFFF.MO1", "");
  box.write("In/0000FFFF.TU0", "");
  box.write("In/readme", "");
  EXPECT_EQ(names_found(pattern("IN\\*.MO?"), 0), std::vector<std::string>{"0000FFFF.MO1"});
  // As in DOS, *.* also matches a name without a dot, such as readme.
  EXPECT_EQ(names_found(box.root().string() + "/in/*.*", 0),
            (std::vector<std::string>{"0000FFFF.MO1", "0000FFFF.TU0", "readme"}));
}

TEST_F(FindTest, AwkwardEntriesNeverBreakTheSearch) {
  box.write("good.msg", "");
  box.write("a name longer than eight.msg", "");
  // The byte E9 followed by "t" is not valid UTF-8, so the search must pass names through as plain
  // bytes.
  box.write("\xE9t\xE9.msg", "");
  // The link's target does not exist, so the entry is listed in the directory but leads to no
  // file.
  ASSERT_EQ(::symlink("nowhere.msg", box.path("dangling.msg").c_str()), 0);
  ASSERT_EQ(::mkfifo(box.path("pipe.msg").c_str(), 0600), 0);
  box.mkdir("locked");
  box.write("locked/inside.msg", "");
  ::chmod(box.path("locked").c_str(), 0);

  // Dangling links and special files are skipped; other names match by the usual rules.
  EXPECT_EQ(names_found(pattern("*.MSG"), 0),
            (std::vector<std::string>{"a name longer than eight.msg", "good.msg", "\xE9t\xE9.msg"}));
  dos::FindRecord record;
  if (::geteuid() != 0) {  // root reads any directory
    // A directory that may not be read gives errno 2 like an empty search, not EACCES.
    EXPECT_EQ(dos::find_first(pattern("LOCKED\\*.MSG"), 0, record), -1);
    EXPECT_EQ(errno, 2);
  }
  ::chmod(box.path("locked").c_str(), 0700);
}

}  // namespace
