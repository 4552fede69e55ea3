/*
 * Checks how area texts become directories and how the two area files are read, by calling the
 * library directly in a scratch directory. The tests build small area trees, call a resolver or
 * loader, and compare both the result and the exact messages, since a silent failure and a
 * reported one are different outcomes. The first groups cover numbers, tags and paths, the middle
 * ones the table read from AREAS.BBS, and the last one the plain list of area texts.
 */
#include "corvane/area_lookup.h"

#include <gtest/gtest.h>

#include "common/ascii.h"
#include "corvane/area_list.h"
#include "corvane/area_table.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;
using msgbase::AreaGeneration;

// A size below the full record cuts it short, which makes an unreadable area file. It must not
// exceed the encoded length, because the copy runs that far from the start.
void write_bbs(const InSandbox& here, const std::string& name, const std::string& path, std::size_t size = 206) {
  const auto bytes = msgbase::encode_system_bbs({path});
  here.box().write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
}

// An area tree: drive C mapped to c/, with C:\MSGS\FIVE, C:\MSGS\ECHO and
// SYSTEM5.BBS naming C:\MSGS\FIVE\ in the start directory.
struct AreaTree {
  InSandbox here{DriveMap{{"C", "c"}}};
  AreaTree() {
    here.box().mkdir("c/MSGS/FIVE");
    here.box().mkdir("c/MSGS/ECHO");
    write_bbs(here, "SYSTEM5.BBS", "C:\\MSGS\\FIVE\\");
  }
};

// The digits select the file: "5" and "05" both read SYSTEM5.BBS, "0" reads SYSTEM.BBS without a
// number, and in "9X" the second character is ignored. The trailing backslash of a stored path is
// dropped from the result.
TEST(ResolveOpusNumber, OneOrTwoCharactersStartingWithADigit) {
  AreaTree tree;
  write_bbs(tree.here, "SYSTEM.BBS", "C:\\MSGS\\ECHO");
  write_bbs(tree.here, "SYSTEM9.BBS", "C:\\MSGS\\ECHO\\");
  const struct {
    const char* text;
    const char* directory;
  } found[] = {{"5", "C:\\MSGS\\FIVE"}, {"05", "C:\\MSGS\\FIVE"}, {"0", "C:\\MSGS\\ECHO"}, {"9X", "C:\\MSGS\\ECHO"}};
  for (const auto& c : found) {
    Output out;
    EXPECT_EQ(corvane::resolve_opus_number(c.text, false, out.file()), std::optional<std::string>(c.directory))
        << c.text;
    EXPECT_EQ(out.text(), "");
  }
}

// The report flag silences only the messages about a text or area file that doesn't exist. A
// record that is there but too short, or that names a missing path, is reported either way.
TEST(ResolveOpusNumber, FailuresAndTheirMessages) {
  AreaTree tree;
  // One byte short of the 206 the other records have, enough to make the read fail.
  write_bbs(tree.here, "SYSTEM6.BBS", "C:\\MSGS\\FIVE", 205);
  write_bbs(tree.here, "SYSTEM12.BBS", "C:\\MSGS\\GONE\\");
  const struct {
    const char* text;
    bool report;
    const char* message;
  } cases[] = {
      {"100", true, "Directory '100' doesn't exist, ignoring this line\n"},
      {"100", false, ""},
      {"X5", true, "Directory 'X5' doesn't exist, ignoring this line\n"},
      {"7", true, "Fido area SYSTEM7.BBS doesn't exist\n"},
      {"7", false, ""},
      {"6", false, "Can't read from SYSTEM6.BBS\n"},
      {"12", false, "The message path 'C:\\MSGS\\GONE' doesn't exist\n"},
      {"12", true, "The message path 'C:\\MSGS\\GONE' doesn't exist\n"},
  };
  for (const auto& c : cases) {
    Output out;
    EXPECT_FALSE(corvane::resolve_opus_number(c.text, c.report, out.file())) << c.text;
    EXPECT_EQ(out.text(), c.message) << c.text << (c.report ? " reporting" : "");
  }
}

// "100" has three characters, so it is no area number and is found as a directory. "7" looks like
// a number but has no SYSTEM7.BBS; that failure stays silent and only the final unknown-name
// message appears.
TEST(ResolveAreaArgument, NumberThenTagThenDirectory) {
  AreaTree tree;
  tree.here.box().mkdir("LOCAL");
  tree.here.box().mkdir("100");
  corvane::AreaTable table;
  // Two entries share ECHO_TAG, and the lookup must give the first, C:\MSGS\ECHO, whatever case
  // the tag is typed in.
  table.entries = {{"C:\\MSGS\\ECHO", "ECHO_TAG"}, {"C:\\MSGS\\OTHER", "ECHO_TAG"}, {"C:\\MSGS\\FIVE", "5"}};
  const struct {
    const char* text;
    std::optional<std::string> directory;
    const char* message;
  } cases[] = {
      {"5", "C:\\MSGS\\FIVE", ""},
      {"echo_tag", "C:\\MSGS\\ECHO", ""},
      {"local", "local", ""},
      {"100", "100", ""},
      {"C:\\MSGS\\ECHO\\", "C:\\MSGS\\ECHO\\", ""},
      {"7", std::nullopt, "Unknown Area Name '7'\n"},
      {"NO_SUCH", std::nullopt, "Unknown Area Name 'NO_SUCH'\n"},
  };
  for (const auto& c : cases) {
    Output out;
    EXPECT_EQ(corvane::resolve_area_argument(c.text, table, AreaGeneration::kOpus10, out.file()), c.directory)
        << c.text;
    EXPECT_EQ(out.text(), c.message) << c.text;
  }
}

// For this generation a number is handed back unchanged, even "10", for which no area file exists
// here; reading the file is left to the step that enters the area. "9X" is no longer accepted as a
// number.
TEST(ResolveAreaArgument, OpusElevenNumbersGoToTheirAreaFile) {
  AreaTree tree;
  const corvane::AreaTable table;
  Output out;
  EXPECT_EQ(corvane::resolve_area_argument("5", table, AreaGeneration::kOpus11, out.file()), "5");
  EXPECT_EQ(corvane::resolve_area_argument("10", table, AreaGeneration::kOpus11, out.file()), "10");
  EXPECT_EQ(corvane::resolve_area_argument("9X", table, AreaGeneration::kOpus11, out.file()), std::nullopt);
  EXPECT_EQ(out.text(), "Unknown Area Name '9X'\n");
}

// Holds the messages as a copied string, so they outlive the Output they were captured in.
struct LoadedTable {
  corvane::AreaTableStatus status;
  corvane::AreaTable table;
  std::string out;
};

LoadedTable load(const std::string& name) {
  LoadedTable loaded;
  Output out;
  loaded.status = corvane::load_area_table(name, loaded.table, out.file());
  loaded.out = out.text();
  return loaded;
}

// The first line that is neither blank nor a comment is the header and gives no area. A ';' marks
// a comment only in the first column, so after blanks it becomes part of a directory name. A
// leading '#' is dropped, a number is resolved through its area file, and a line without a tag is
// passed over silently. That leaves four entries.
TEST(LoadAreaTable, LinesCommentsHeaderAndLocations) {
  AreaTree tree;
  tree.here.box().mkdir("c/MSGS/SLASH");
  write_bbs(tree.here, "SYSTEM12.BBS", "C:\\MSGS\\GONE\\");
  tree.here.box().write_dos_text("AREAS.BBS",
                                 "; Areas of this system\n"
                                 "-also a comment\n"
                                 "\n"
                                 "C:\\MSGS\\IGNORED HEADER_LINE_IS_SKIPPED\n"
                                 "#c:\\msgs\\echo\\ echo_tag 1:2/3 4/5\n"
                                 "   5 five_tag\n"
                                 "  ;c:\\msgs\\echo not_a_comment\n"
                                 "C:\\MSGS\\SLASH/ SLASH\n"
                                 "C:\\MSGS\\ECHO\n"
                                 "12 TWELVE\n"
                                 "7 SEVEN\n"
                                 "C:\\MSGS\\FIVE\\ ECHO_TAG\n"
                                 "C:\\NOWHERE LOST\n");
  const LoadedTable loaded = load("areas.bbs");
  EXPECT_EQ(loaded.status, corvane::AreaTableStatus::kLoaded);
  ASSERT_EQ(loaded.table.entries.size(), 4u);
  EXPECT_EQ(loaded.table.entries[0].directory, "C:\\MSGS\\ECHO");
  EXPECT_EQ(loaded.table.entries[0].tag, "ECHO_TAG");
  EXPECT_EQ(loaded.table.entries[1].directory, "C:\\MSGS\\FIVE");
  EXPECT_EQ(loaded.table.entries[1].tag, "FIVE_TAG");
  EXPECT_EQ(loaded.table.entries[2].directory, "C:\\MSGS\\SLASH/") << "a trailing '/' stays";
  EXPECT_EQ(loaded.table.entries[3].directory, "C:\\MSGS\\FIVE") << "the first of two equal tags wins lookups";
  EXPECT_EQ(loaded.table.find_tag("echo_tag")->directory, "C:\\MSGS\\ECHO");
  // Messages come in the order of the lines, and each bad line costs only itself: the ones after
  // it are still loaded.
  EXPECT_EQ(loaded.out,
            "Directory ';C:\\MSGS\\ECHO' doesn't exist, ignoring this line\n"
            "The message path 'C:\\MSGS\\GONE' doesn't exist\n"
            "Fido area SYSTEM7.BBS doesn't exist\n"
            "Directory 'C:\\NOWHERE' doesn't exist, ignoring this line\n");
}

TEST(LoadAreaTable, MissingFileDirectoryAndEmptyFile) {
  InSandbox here;
  EXPECT_EQ(load("AREAS.BBS").status, corvane::AreaTableStatus::kCannotOpen);
  // On Linux a directory can be opened for reading, so it has to be refused explicitly rather than
  // pass for an empty file.
  here.box().mkdir("DIR.BBS");
  EXPECT_EQ(load("DIR.BBS").status, corvane::AreaTableStatus::kCannotOpen);
  here.box().write("EMPTY.BBS", "");
  const LoadedTable empty = load("EMPTY.BBS");
  EXPECT_EQ(empty.status, corvane::AreaTableStatus::kLoaded);
  EXPECT_TRUE(empty.table.entries.empty());
}

TEST(LoadAreaTable, KeepsTheFirst500AreasAndSaysSoOnce) {
  InSandbox here;
  here.box().mkdir("A");
  std::string text = "Origin line\n";
  for (int i = 1; i <= 520; ++i) text += "A TAG" + std::to_string(i) + "\n";
  here.box().write_dos_text("AREAS.BBS", text);
  const LoadedTable loaded = load("AREAS.BBS");
  ASSERT_EQ(loaded.table.entries.size(), 500u);
  EXPECT_EQ(loaded.table.entries.back().tag, "TAG500");
  EXPECT_EQ(loaded.out, "More than 500 areas in 'AREAS.BBS', only the first 500 are used\n");
}

// Only the last line gives an entry, which shows that the reader finds its place again after each
// kind of damage.
TEST(LoadAreaTable, OverLongLinesWordsAndBinaryData) {
  InSandbox here;
  here.box().mkdir("A");
  const std::string long_word(90, 'W');
  std::string text = "Origin line\n";
  text += "A " + long_word + "\n";                   // tag longer than an area text
  // 253 blanks, the 'A' and one more blank fill the first 255 bytes. That piece has a directory
  // but no tag and is dropped silently; the next piece starts with SPLIT_TAG, which is then taken
  // for a directory.
  text += std::string(253, ' ') + "A SPLIT_TAG\n";   // the tag falls into the second piece of 255
  // The length is given because a string built from the bare literal would end at the zero byte.
  text += std::string("A\0B TAG_AFTER_ZERO\n", 19);  // a zero byte ends the line
  text += "\xFF\xFE\x01\x02 \x80\x81\n";
  text += "A GOOD\n";
  here.box().write_dos_text("AREAS.BBS", text);
  const LoadedTable loaded = load("AREAS.BBS");
  ASSERT_EQ(loaded.table.entries.size(), 1u);
  EXPECT_EQ(loaded.table.entries[0].tag, "GOOD");
  EXPECT_EQ(loaded.out, "Area text '" + long_word + "' is longer than 79 characters, ignoring this line\n" +
                            "Directory 'SPLIT_TAG' doesn't exist, ignoring this line\n" +
                            "Directory '\xFF\xFE\x01\x02' doesn't exist, ignoring this line\n");
}

// A Linux path keeps its case in the table, in whatever case it is written,
// and is still found when the directory's own case differs; a DOS location is
// upper-cased. The format has no quoting: a quoted path with a blank is two
// words, so the line names no directory.
TEST(LoadAreaTable, LinuxPathsAsWritten) {
  InSandbox here;
  here.box().mkdir("srv/bbs/msgs/local");
  here.box().mkdir("srv/bbs/msgs/My Area");
  here.box().mkdir("dos/echo");
  // Absolute Linux path of the sandbox, put before the paths so that they start with '/' and are
  // kept as written.
  const std::string root = here.box().path("").string();
  here.box().write_dos_text("AREAS.BBS", "Origin\n" + root + "/srv/bbs/msgs/local LOCAL\n" + root +
                                             "/SRV/Bbs/msgs/LOCAL/ OTHER_CASE\n" + root + "/srv/gone GONE\n" + "\"" +
                                             root + "/srv/bbs/msgs/My Area\" BLANK\n" + "dos/echo ECHO\n");
  const LoadedTable loaded = load("AREAS.BBS");
  ASSERT_EQ(loaded.table.entries.size(), 3u) << loaded.out;
  EXPECT_EQ(loaded.table.entries[0].directory, root + "/srv/bbs/msgs/local");
  EXPECT_EQ(loaded.table.entries[1].directory, root + "/SRV/Bbs/msgs/LOCAL/") << "a trailing '/' stays";
  EXPECT_EQ(loaded.table.entries[2].directory, "DOS/ECHO");
  // The quoted word starts with '"' and not '/', so it is treated as a DOS location and shows up
  // upper-cased in the message.
  EXPECT_EQ(loaded.out, "Directory '" + root + "/srv/gone' doesn't exist, ignoring this line\n" + "Directory '" +
                            dos::to_upper("\"" + root + "/srv/bbs/msgs/My") + "' doesn't exist, ignoring this line\n");
}

// Writes the bytes unchanged and opens the file under a lower-case name, so every call also checks
// that its case doesn't matter. Each call replaces the list of the one before.
std::vector<std::string> list_texts(const InSandbox& here, const std::string& bytes) {
  here.box().write("AREAS.LST", bytes);
  corvane::AreaListFile list;
  EXPECT_TRUE(list.open("areas.lst"));
  std::vector<std::string> texts;
  std::string text;
  while (list.next(text)) texts.push_back(text);
  EXPECT_FALSE(list.is_open()) << "closed at its end";
  return texts;
}

TEST(AreaListFile, OneAreaTextPerLine) {
  InSandbox here;
  // Only the first word of a line counts, and a line that starts with a blank or tab is skipped.
  // The byte 0x1A ends the list even in mid-line. The literal is split after it because the 'a'
  // and 'f' of "after" would be read as more hex digits.
  EXPECT_EQ(list_texts(here,
                       "ECHO_ONE\r\nC:\\MSGS\\TWO some comment\r\n\r\n  C:\\SKIPPED\r\n\tTAB\r\n"
                       "5\x1A"
                       "after end\r\n"),
            (std::vector<std::string>{"ECHO_ONE", "C:\\MSGS\\TWO", "5"}));
  EXPECT_EQ(list_texts(here, "LAST_WITHOUT_LINE_END"), std::vector<std::string>{"LAST_WITHOUT_LINE_END"});
  // With 131 characters the line is cut after 127, and the remaining "REST" comes out as an area
  // text of its own.
  EXPECT_EQ(list_texts(here, std::string(127, 'L') + "REST\r\n"),
            (std::vector<std::string>{std::string(127, 'L'), "REST"}))
      << "a line is read in pieces of 127";
  // A zero byte ends the text of its line: the first line becomes empty and is skipped, the second
  // is cut to "A".
  EXPECT_EQ(list_texts(here, std::string("\0HIDDEN\r\nA\0B\r\n\xFF\xFE\r\n", 19)),
            (std::vector<std::string>{"A", "\xFF\xFE"}));
  corvane::AreaListFile missing;
  EXPECT_FALSE(missing.open("NONE.LST"));
  here.box().mkdir("DIR.LST");
  corvane::AreaListFile directory;
  EXPECT_FALSE(directory.open("DIR.LST"));
}

}  // namespace
