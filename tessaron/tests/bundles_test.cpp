/*
 * Checks which files of a directory count as mail bundles and in what order, how a bundle's name
 * yields its sender's address, and which BAD_ARC name comes next. The list tests stamp files in a
 * sandbox and compare the names as an ordered vector, so a wrong choice and a wrong order both
 * fail. The other tests run through tables of cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/dos_time.h"
#include "e2e/sandbox.h"
#include "tessaron/bundles.h"

namespace {

namespace fs = std::filesystem;

class BundleListTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  // A file whose last write is the given minute of 2024-03-04 (local time).
  void file_at(const std::string& name, int minute, const std::string& bytes = "x") {
    const fs::path path = box.write("IN/" + name, bytes);
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 10;
    when.tm_min = minute;
    when.tm_isdst = -1;
    const auto stamp = std::chrono::system_clock::from_time_t(std::mktime(&when));
    // The file clock may count from another epoch than the system clock, so the time is carried
    // over as its distance from now.
    fs::last_write_time(path, fs::file_time_type::clock::now() + (stamp - std::chrono::system_clock::now()));
  }
  std::vector<std::string> names(tessaron::RunSettings settings) const {
    std::vector<std::string> found;
    for (const auto& entry : tessaron::build_archive_list(settings)) found.push_back(entry.name);
    return found;
  }
  tessaron::RunSettings bundle_mode() const {
    tessaron::RunSettings settings;
    settings.bundle_mode = true;
    settings.archive_name = box.path("IN").string() + "/";
    return settings;
  }
};

TEST_F(BundleListTest, WeekdayPatternsOldestFirst) {
  file_at("0000FFFE.MO0", 30);
  file_at("0000FFFE.SU1", 40);
  file_at("0000fffe.we9", 10);
  file_at("00000001.TH", 20);  // "?" also matches the end of the extension
  // The files to be left out have minute 0, so one listed by mistake would come first.
  file_at("0000FFFE.ZIP", 0);
  file_at("0000FFFE.MOND", 0);
  file_at("README.TXT", 0);
  box.mkdir("IN/FAKE.MO1");  // directories are no bundles
  file_at(".HIDDEN.MO2", 0);
  EXPECT_EQ(names(bundle_mode()),
            (std::vector<std::string>{"0000fffe.we9", "00000001.TH", "0000FFFE.MO0", "0000FFFE.SU1"}));
}

TEST_F(BundleListTest, EqualTimesKeepTheSearchOrder) {
  file_at("B.TU0", 5);
  file_at("A.SU0", 5);
  file_at("C.SA0", 5);
  EXPECT_EQ(names(bundle_mode()), (std::vector<std::string>{"A.SU0", "B.TU0", "C.SA0"}));  // Sunday's pattern first
}

TEST_F(BundleListTest, DigitsOnlyAndSingleArchivePatterns) {
  file_at("0000FFF0.MO1", 1);
  file_at("0000FFF0.MOX", 2);
  auto settings = bundle_mode();
  settings.digits_only = true;
  EXPECT_EQ(names(settings), (std::vector<std::string>{"0000FFF0.MO1"}));
  tessaron::RunSettings single;
  single.archive_name = box.path("IN").string() + "/*.MO?";
  EXPECT_EQ(names(single), (std::vector<std::string>{"0000FFF0.MO1", "0000FFF0.MOX"}));
  // The lower-case name finds the file, and the list gives the name as spelled on disk.
  single.archive_name = box.path("IN").string() + "/0000fff0.mox";
  EXPECT_EQ(names(single), (std::vector<std::string>{"0000FFF0.MOX"}));
}

// The first eight hex digits are two 16-bit differences, net then node, added modulo 65536:
// 0001FFFE seen from 1/100 gives 1+1 and 100+65534, so 2/98. Too few digits or one that is not hex
// give no address.
TEST(SendingNode, AddressArithmetic) {
  struct Case {
    const char* name;
    std::uint16_t my_net, my_node;
    std::optional<std::pair<int, int>> from;
  } cases[] = {
      {"0001FFFE.TU0", 1, 100, std::pair{2, 98}},  {"0000fffe.mo0", 280, 5, std::pair{280, 3}},
      {"FFFF0000.SA1", 0, 0, std::pair{65535, 0}}, {"0001FFFG.TU0", 1, 100, std::nullopt},
      {"0001.TU0", 1, 100, std::nullopt},          {"X001FFFE.TU0", 1, 100, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto from = tessaron::sending_node(c.name, c.my_net, c.my_node);
    // A mismatch must end the test here, as an empty c.from may not be read below.
    ASSERT_EQ(from.has_value(), c.from.has_value()) << c.name;
    if (from) {
      EXPECT_EQ(std::pair(int(from->net), int(from->node)), *c.from) << c.name;
    }
  }
}

// Extensions compare as numbers and are padded to at least three digits, so 1000 follows 999 and
// counts as larger. Leading digits count even before a letter: 12X gives 013.
TEST(BadArcName, NextNumberAfterTheLargest) {
  struct Case {
    std::vector<std::string> existing;
    const char* next;
  } cases[] = {
      {{}, "BAD_ARC.000"},
      {{"BAD_ARC.000"}, "BAD_ARC.001"},
      {{"BAD_ARC.000", "BAD_ARC.007"}, "BAD_ARC.008"},
      {{"bad_arc.041", "BAD_ARC.XYZ"}, "BAD_ARC.042"},
      {{"BAD_ARC.999"}, "BAD_ARC.1000"},
      {{"BAD_ARC.999", "BAD_ARC.1000"}, "BAD_ARC.1001"},
      {{"BAD_ARC.12X"}, "BAD_ARC.013"},
  };
  for (const auto& c : cases) {
    // A new sandbox for each case keeps its numbers from raising the next result.
    e2e::Sandbox box;
    for (const auto& name : c.existing) box.write(name, "bad");
    EXPECT_EQ(tessaron::next_bad_arc_name(box.root().string() + "/"), c.next);
  }
  e2e::Sandbox box;
  box.mkdir("BAD_ARC.004");  // a directory takes its number too
  EXPECT_EQ(tessaron::next_bad_arc_name(box.root().string() + "/"), "BAD_ARC.005");
}

}  // namespace
