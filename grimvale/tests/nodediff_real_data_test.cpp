// Real published nodelists and difference files: the CRC of each list equals
// the one its header announces, every real difference file rebuilds the real
// next list byte for byte, and a difference file of our own generator between
// a real list and an edited copy rebuilds the copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diff_maker.h"
#include "e2e/sandbox.h"
#include "grimvale/nodediff.h"

namespace grimvale {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Applies the difference file in a sandbox holding only the base list and
// gives what was printed.
std::string apply_alone(const e2e::Sandbox& box) {
  std::FILE* console = std::tmpfile();
  apply_difference_files_in(box.root().string() + "/", console);
  std::rewind(console);
  std::string text;
  for (int c; (c = std::fgetc(console)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(console);
  return text;
}

std::string first_line(const std::string& list) { return list.substr(0, list.find('\n') + 1); }

TEST(RealNodelists, CrcEqualsTheAnnouncedOne) {
  for (const char* name : {"NODELIST.122", "NODELIST.299"}) {
    const auto path = e2e::shared_data(name);
    if (!path) GTEST_SKIP() << "skipped: ../shared/data/" << name << " not present";
    const std::string list = read_file(*path);
    EXPECT_EQ(testing::list_crc(list), parse_diff_header(first_line(list)).expected_crc) << name;
  }
}

TEST(RealNodelists, CopyThroughTheApplicationKeepsEveryByte) {
  const auto path = e2e::shared_data("NODELIST.122");
  if (!path) GTEST_SKIP() << "skipped: ../shared/data/NODELIST.122 not present";
  const std::string list = read_file(*path);
  const std::size_t lines = testing::split_list_lines(list).size();
  e2e::Sandbox box;
  box.write("NODELIST.122", list);
  box.write("NODEDIFF.129",
            first_line(list) + "D1\r\nA1\r\n" + first_line(list) + "C" + std::to_string(lines - 1) + "\r\n");
  EXPECT_EQ(apply_alone(box), "Applying 'NODEDIFF.129' to 'NODELIST.122'\n");
  EXPECT_TRUE(box.read("NODELIST.129") == list) << "NODELIST.129 differs from NODELIST.122";
}

TEST(RealNodediffs, EachRebuildsTheNextListByteForByte) {
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"311", "325"}, {"325", "332"}, {"332", "339"}, {"339", "346"}, {"346", "353"}};
  for (const auto& [base, next] : steps) {
    const auto base_path = e2e::shared_data("tqwnet/NODELIST." + base);
    const auto diff_path = e2e::shared_data("tqwnet/NODEDIFF." + next);
    const auto next_path = e2e::shared_data("tqwnet/NODELIST." + next);
    if (!base_path || !diff_path || !next_path) GTEST_SKIP() << "skipped: ../shared/data/tqwnet not present";
    e2e::Sandbox box;
    box.write("NODELIST." + base, read_file(*base_path));
    box.write("NODEDIFF." + next, read_file(*diff_path));
    EXPECT_EQ(apply_alone(box), "Applying 'NODEDIFF." + next + "' to 'NODELIST." + base + "'\n");
    EXPECT_TRUE(box.read("NODELIST." + next) == read_file(*next_path)) << "NODELIST." << next << " differs";
  }
}

// An edited copy of a real list: a new header with its CRC, lines deleted,
// changed and added at the start, in the middle and at the end.
std::string edited_copy(const std::string& list, int new_day) {
  auto lines = testing::split_list_lines(list);
  lines.erase(lines.begin() + 100, lines.begin() + 105);
  lines[500].replace(lines[500].find(','), 1, ",Changed_");
  lines.insert(lines.begin() + 1000, {",9001,Added_One,Somewhere,New_Sysop,1-555-555-9001,9600,CM\r\n",
                                      ",9002,Added_Two,Somewhere,New_Sysop,-Unpublished-,300,\r\n"});
  lines.insert(lines.begin() + 2, ";S An added comment\r\n");
  lines.pop_back();
  lines.push_back(",9003,Last,Somewhere,New_Sysop,1-555-555-9003,2400,\r\n");
  std::string body;
  for (std::size_t i = 1; i < lines.size(); ++i) body += lines[i];
  const std::string draft = "x\r\n" + body;
  char header[120];
  std::snprintf(header, sizeof header, ";A Edited Nodelist for a test -- Day number %03d : %u\r\n", new_day,
                static_cast<unsigned>(testing::list_crc(draft)));
  return header + body + "\x1A";
}

TEST(GeneratedNodediff, RebuildsAnEditedCopyOfARealList) {
  const auto path = e2e::shared_data("NODELIST.299");
  if (!path) GTEST_SKIP() << "skipped: ../shared/data/NODELIST.299 not present";
  const std::string list = read_file(*path);
  const std::string edited = edited_copy(list, 306);
  e2e::Sandbox box;
  box.write("NODELIST.299", list);
  box.write("NODEDIFF.306", testing::make_nodediff(list, edited));
  EXPECT_EQ(apply_alone(box), "Applying 'NODEDIFF.306' to 'NODELIST.299'\n");
  EXPECT_TRUE(box.read("NODELIST.306") == edited) << "NODELIST.306 differs from the edited copy";
  EXPECT_EQ(testing::list_crc(box.read("NODELIST.306")), parse_diff_header(first_line(edited)).expected_crc);
}

// The generator itself, on small lists, so that it is trusted where the real
// data is absent too.
TEST(GeneratedNodediff, SmallListsRoundTrip) {
  const std::string base = ";A List -- Day number 100 : 0\r\na\r\nb\r\nc\r\nd\r\n\x1A";
  const std::vector<std::string> bodies = {"a\r\nb\r\nc\r\nd\r\n", "b\r\nd\r\n", "x\r\na\r\nb\r\ny\r\nd\r\nz\r\n", "",
                                           "q\r\n"};
  for (const auto& body : bodies) {
    const std::string draft = "x\r\n" + body;
    const std::string edited =
        ";A List -- Day number 107 : " + std::to_string(testing::list_crc(draft)) + "\r\n" + body + "\x1A";
    e2e::Sandbox box;
    box.write("NODELIST.100", base);
    box.write("NODEDIFF.107", testing::make_nodediff(base, edited));
    EXPECT_EQ(apply_alone(box), "Applying 'NODEDIFF.107' to 'NODELIST.100'\n") << body;
    EXPECT_EQ(box.read("NODELIST.107"), edited) << body;
  }
}

}  // namespace
}  // namespace grimvale
