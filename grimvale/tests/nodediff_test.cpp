// Applying difference files: line reading and normalisation, the CRC, the
// choice of the newest files, the edit commands and every way a run can end.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/crc16.h"
#include "grimvale/nodediff.h"

namespace grimvale {
namespace {

// Collects what the application prints.
class Console {
 public:
  // The stream is a temporary file that the object owns and closes. Copying is ruled out below
  // because two copies would close the same stream twice.
  Console() : stream_(std::tmpfile()) {}
  ~Console() { std::fclose(stream_); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  std::FILE* stream() const { return stream_; }
  // Reads the whole file from its start, so it can be called once the printing is done; the flush
  // first puts buffered output into the file.
  std::string text() const {
    std::fflush(stream_);
    std::rewind(stream_);
    std::string all;
    // c is an int so that a byte 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(stream_)) != EOF;) all.push_back(static_cast<char>(c));
    return all;
  }

 private:
  std::FILE* stream_;
};

// The closing slash is part of the directory as the functions under test are given it.
std::string dir_of(const e2e::Sandbox& box) { return box.root().string() + "/"; }

// One run over the sandbox directory, with a console of its own, so a second call gives only what
// the second run printed.
std::string apply_in(const e2e::Sandbox& box) {
  Console console;
  apply_difference_files_in(dir_of(box), console.stream());
  return console.text();
}

// A first line as published: the day number in three digits, then " : " and the CRC.
std::string header(int day, const std::string& crc) {
  // Three digits and the closing zero fit easily; day 4 becomes "004". The CRC comes in as text so
  // that a test can also put something there that is no number.
  char number[8];
  std::snprintf(number, sizeof number, "%03d", day);
  return ";A Testnet Nodelist for Friday -- Day number " + std::string(number) + " : " + crc + "\r\n";
}

// Takes the lines by value because update_crc_with_line() also normalises the line it is given.
// The sum starts at 0 and runs over body lines only: callers leave out the header and the Ctrl-Z.
std::uint16_t crc_of(std::vector<std::string> lines) {
  std::uint16_t crc = 0;
  for (auto& line : lines) crc = update_crc_with_line(line, crc);
  return crc;
}

// Five lines and the Ctrl-Z that ends the list. The CRC in this header is arbitrary: what links a
// difference file to the list is the day number, 353.
const std::string kOld353 = header(353, "11111") +
                            "Zone,1,Test_Zone,Anytown,Jo_Sysop,1-555-555-1000,9600,CM\r\n"
                            ",1,First,Anytown,A_Sysop,1-555-555-1001,9600,CM\r\n"
                            ",2,Second,Anytown,B_Sysop,1-555-555-1002,2400,\r\n"
                            ",3,Third,Anytown,C_Sysop,1-555-555-1003,2400,\r\n"
                            "\x1A";

// Turns kOld353 into the 360 list: drops node 2, adds node 4.
std::string diff_353_to_360(const std::string& new_header, const std::string& first_line = header(353, "11111")) {
  // The first line names the base list. D1 and A1 then replace the old header by the new one, C2
  // copies the zone and node 1, D1 drops node 2, C1 copies node 3, and the last A1 adds node 4.
  // The commands walk the old list once from front to back, so their order matters.
  return first_line + "D1\r\nA1\r\n" + new_header + "C2\r\nD1\r\nC1\r\nA1\r\n" +
         ",4,Fourth,Anytown,D_Sysop,1-555-555-1004,9600,\r\n";
}

// The lines the new list should hold between its header and its Ctrl-Z, which are also the lines
// its CRC covers.
const std::vector<std::string> kBody360 = {
    "Zone,1,Test_Zone,Anytown,Jo_Sysop,1-555-555-1000,9600,CM\r\n",
    ",1,First,Anytown,A_Sysop,1-555-555-1001,9600,CM\r\n",
    ",3,Third,Anytown,C_Sysop,1-555-555-1003,2400,\r\n",
    ",4,Fourth,Anytown,D_Sysop,1-555-555-1004,9600,\r\n",
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line;
  return all;
}

TEST(Crc16, TableHasTheStatedEntriesAndTheStandardCheckValue) {
  // Entry 1 is the polynomial 0x1021 itself and entry 2 is that value shifted by one bit. 0x31C3
  // is the known check value of this CRC for "123456789" with a start of 0.
  EXPECT_EQ(kCrc16Table[1], 0x1021);
  EXPECT_EQ(kCrc16Table[2], 0x2042);
  EXPECT_EQ(kCrc16Table[128], 0x9188);
  EXPECT_EQ(kCrc16Table[255], 0x1EF0);
  EXPECT_EQ(crc16_update(0, "123456789"), 0x31C3);
  // Running on from a value equals one pass over the whole text.
  EXPECT_EQ(crc16_update(crc16_update(0, "1234"), "56789"), 0x31C3);
}

TEST(Crc16, EqualsTheByteRuleForEveryLengthAndStart) {
  std::string text;
  // 37 is odd, so the first 256 steps give each byte value once, and 300 bytes cover them all.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  for (std::uint16_t start : {0x0000, 0x1234, 0xFFFF}) {
    std::uint16_t by_bytes = start;
    // by_bytes is the sum of the first length bytes, found one byte at a time. It is compared with
    // a fresh call over the same prefix and then taken one byte further for the next round.
    for (std::size_t length = 0; length <= text.size(); ++length) {
      EXPECT_EQ(crc16_update(start, std::string_view(text).substr(0, length)), by_bytes) << length;
      if (length < text.size()) {
        const auto byte = static_cast<unsigned char>(text[length]);
        // The shift is done in int, so the cast is needed to drop the bits above 16.
        by_bytes = static_cast<std::uint16_t>((by_bytes << 8) ^ kCrc16Table[((by_bytes >> 8) ^ byte) & 0xFF]);
      }
    }
  }
}

TEST(LineNormalisation, Cases) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Blanks are taken from the end only, and a tab stops that: in "a\tb \t  " the two last blanks
  // go and the one before the tab stays. Each byte from 0x80 up becomes one "?", so the length of
  // the text does not change by it.
  const std::vector<Case> cases = {
      {"abc  \r\n", "abc\r\n"},
      {"abc  \n", "abc\r\n"},            // LF-only input
      {"a\tb \t  \r\n", "a\tb \t\r\n"},  // tabs stay, trailing blanks go
      {"   \r\n", "\r\n"},               // blanks only
      {"caf\xE9,\x80\xFF\r\n", "caf?,??\r\n"},
      {"0123456789\xE9\r\n", "0123456789?\r\n"},  // in the bytes after the last full word
      {"0123456789abcdef\x80xyz\n", "0123456789abcdef?xyz\r\n"},
      {"last line", "last line\r\n"},  // no line end at the end of a file
      {"piece\r", "piece\r\r\n"},      // a CR without its LF is kept
      {"\n", "\r\n"},
  };
  for (const auto& c : cases) {
    std::string line = c.in;
    normalise_line(line);
    EXPECT_EQ(line, c.out) << "input: " << c.in;
  }
  // The line is normalised before it is summed: the CRC is that of "x\r\n", three bytes, though "x
  // \n" came in, and the caller's string is left in the normalised form.
  std::string line = "x \n";
  EXPECT_EQ(update_crc_with_line(line, 0), crc16_update(0, "x\r\n"));
  EXPECT_EQ(line, "x\r\n");
}

// Checking failed() after the loop tells the end of the data from a read error, since next() stops
// the loop in both cases.
std::vector<std::string> pieces_of(const std::string& data) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(data.data(), 1, data.size(), stream);
  std::rewind(stream);
  LinePieceReader reader(stream);
  std::vector<std::string> pieces;
  for (std::string piece; reader.next(piece);) pieces.push_back(piece);
  EXPECT_FALSE(reader.failed());
  std::fclose(stream);
  return pieces;
}

TEST(LinePieces, LongLinesComeInPiecesOf255) {
  // The 300 x come as 255 and then 45 with the line end. The 255 y fill a piece, so their LF is a
  // piece by itself. The length 6 is given because the zero byte would end the literal early; the
  // reader keeps that byte in its piece.
  const std::string data =
      std::string(300, 'x') + "\r\nshort\n" + std::string(255, 'y') + std::string("\n\0mid\n", 6) + "end";
  const std::vector<std::string> expected = {std::string(255, 'x'),
                                             std::string(45, 'x') + "\r\n",
                                             "short\n",
                                             std::string(255, 'y'),
                                             "\n",
                                             std::string("\0mid\n", 5),
                                             "end"};
  EXPECT_EQ(pieces_of(data), expected);
  EXPECT_TRUE(pieces_of("").empty());
  // The Ctrl-Z ends the data, and "cd" before it is still given, without a line end. The literal
  // is split because "ef" right after \x1A would be read as more hex digits.
  EXPECT_EQ(pieces_of("ab\ncd\x1A"
                      "ef\ngh\n"),
            (std::vector<std::string>{"ab\n", "cd"}));
  EXPECT_EQ(pieces_of(std::string(300, 'x') + "\x1A"),
            (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x')}));
  EXPECT_TRUE(pieces_of("\x1A"
                        "after\n")
                  .empty());
}

TEST(LinePieces, SameAcrossTheReadersBlockBoundaries) {
  // Lines of every length from 0 to 400 bytes, well past one 64 KB block.
  std::string data;
  // One round is 80200 bytes of text and 401 line ends, 80601 in all, so three rounds give 241803
  // bytes and the block ends fall inside lines rather than between them by design of the lengths.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t length = 0; length <= 400; ++length)
      data += std::string(length, static_cast<char>('a' + length % 26)) + "\n";
  }
  std::vector<std::string> expected;
  std::string piece;
  for (char c : data) {
    piece.push_back(c);
    // The plain rule the reader has to match: a piece ends with an LF or at the limit, whichever
    // comes first. A line of exactly 255 bytes therefore leaves its LF as the next piece. The data
    // ends in LF, so nothing is left over after the loop.
    if (c == '\n' || piece.size() == kDiffLineLimit) {
      expected.push_back(piece);
      piece.clear();
    }
  }
  ASSERT_GT(data.size(), 2u * 64 * 1024);
  EXPECT_EQ(pieces_of(data), expected);
}

// A lead of 7 days is newer, and 4 against 362 is taken as the year having turned. Numbers 300
// apart are newer in neither direction, so the answer false does not mean that the other number is
// newer.
TEST(NewestChoice, NumbersAndYearWrap) {
  EXPECT_TRUE(is_newer_number(353, 346));
  EXPECT_FALSE(is_newer_number(346, 353));
  EXPECT_TRUE(is_newer_number(4, 362));  // January after December
  EXPECT_FALSE(is_newer_number(362, 4));
  EXPECT_FALSE(is_newer_number(353, 353));  // ties keep the first
  EXPECT_FALSE(is_newer_number(400, 100));  // 300 apart is not newer either way
  EXPECT_FALSE(is_newer_number(100, 400));
  // The extension must be exactly three digits: "007" gives 7, while two digits, four digits,
  // letters and no extension give nullopt.
  EXPECT_EQ(three_digit_extension("NODELIST.007"), 7);
  EXPECT_EQ(three_digit_extension("nodediff.360"), 360);
  EXPECT_EQ(three_digit_extension("NODELIST.36"), std::nullopt);
  EXPECT_EQ(three_digit_extension("NODELIST.3600"), std::nullopt);
  EXPECT_EQ(three_digit_extension("NODELIST.ZIP"), std::nullopt);
  EXPECT_EQ(three_digit_extension("NODELIST"), std::nullopt);
}

TEST(NewestChoice, IndependentOfDirectoryOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string newest;
  };
  const std::vector<Case> cases = {
      {{"NODELIST.346", "NODELIST.353"}, "NODELIST.353"},
      {{"NODELIST.004", "NODELIST.362"}, "NODELIST.004"},
      {{"NODELIST.340", "NODELIST.353", "NODELIST.1234", "NODELIST.A53", "NODELIST.ZIP"}, "NODELIST.353"},
      {{"NODELIST.004", "NODELIST.346", "NODELIST.362"}, "NODELIST.004"},
  };
  for (const auto& c : cases) {
    // Every order the directory might list the names in.
    std::vector<std::string> names = c.names;
    // next_permutation goes through all orders only when it starts from the sorted one, and
    // returns false after the last. The longest case has five names and so 120 orders.
    std::sort(names.begin(), names.end());
    do {
      EXPECT_EQ(newest_numbered_name(names), c.newest) << ::testing::PrintToString(names);
    } while (std::next_permutation(names.begin(), names.end()));
  }
  // Names without a three-digit extension do not count, so a list of nothing else has no newest
  // name.
  EXPECT_EQ(newest_numbered_name({"NODELIST.BBS", "NODELIST.FON"}), std::nullopt);
  EXPECT_EQ(newest_numbered_name({"NODELIST.353", "NODELIST.353"}), "NODELIST.353");
}

// The search takes names in either case and gives back the name as the directory has it. The
// directory NODELIST.355 would win over 353 if directories counted, and the ZIP and BBS names drop
// out for want of a number.
TEST(NewestChoice, SearchesTheDirectory) {
  e2e::Sandbox box;
  for (const char* name : {"NODELIST.346", "nodelist.353", "NODELIST.ZIP", "NODEDIFF.360", "NODELIST.BBS"})
    box.write(name, "x");
  box.mkdir("NODELIST.355");  // directories do not take part
  EXPECT_EQ(newest_numbered_file(dir_of(box), "NODELIST.*"), "nodelist.353");
  EXPECT_EQ(newest_numbered_file(dir_of(box), "NODEDIFF.*"), "NODEDIFF.360");
  e2e::Sandbox empty;
  empty.write("NODELIST.BBS", "x");
  EXPECT_EQ(newest_numbered_file(dir_of(empty), "NODELIST.*"), std::nullopt);
}

TEST(DiffHeader, BaseDayAndCrc) {
  struct Case {
    std::string line;
    std::optional<int> base;
    std::uint16_t crc;
  };
  // The day comes from the five characters before the last colon: " 122 " gives 122, but "er 7 "
  // does not start with a number and gives 0. In "5:9" there is one character to use. 70000 keeps
  // its low 16 bits, 4464. Without a colon there is no day at all, which is not the same as day 0.
  const std::vector<Case> cases = {
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374\r\n", 122, 22374},
      {";A x -- Day number 007 : 123\r\n", 7, 123},
      {";A x -- Day number 7 : 123\r\n", 0, 123},                  // only the five characters before the colon count
      {";A x -- Day number 353 : 70000\r\n", 353, 70000 - 65536},  // kept to 16 bits
      {";A x -- Day number 353 : abc\r\n", 353, 0},
      {";A x 12:30 Day number 353 : 5\r\n", 353, 5},  // the last colon counts
      {";A x -- Day number 353\r\n", std::nullopt, 0},
      {"", std::nullopt, 0},
      {"5:9", 5, 9},
  };
  for (const auto& c : cases) {
    const DiffHeader parsed = parse_diff_header(c.line);
    EXPECT_EQ(parsed.base_day, c.base) << c.line;
    EXPECT_EQ(parsed.expected_crc, c.crc) << c.line;
  }
  // Only the first 80 characters are searched for the colon.
  const std::string late = std::string(80, 'x') + " 353 : 5";
  EXPECT_EQ(parse_diff_header(late).base_day, std::nullopt);
}

TEST(ApplyDiff, WritesTheNewListAndLeavesItAloneOnTheNextRun) {
  e2e::Sandbox box;
  // The announced CRC is worked out from the expected body, so the run ends without the CRC
  // message.
  const std::string new_header = header(360, std::to_string(crc_of(kBody360)));
  box.write("NODELIST.353", kOld353);
  box.write("NODEDIFF.360", diff_353_to_360(new_header));

  EXPECT_EQ(apply_in(box), "Applying 'NODEDIFF.360' to 'NODELIST.353'\n");
  const std::string expected = new_header + joined(kBody360) + "\x1A";
  EXPECT_EQ(box.read("NODELIST.360"), expected);

  // By now the newest list is 360 itself. The run reports that the result exists, and not that the
  // difference file's base day 353 fails to match.
  EXPECT_EQ(apply_in(box), "NODELIST.360 already exists.\n");
  EXPECT_EQ(box.read("NODELIST.360"), expected);
  EXPECT_EQ(box.read("NODELIST.353"), kOld353);
}

TEST(ApplyDiff, NamesInLowerCaseTakePart) {
  e2e::Sandbox box;
  const std::string new_header = header(360, std::to_string(crc_of(kBody360)));
  box.write("nodelist.353", kOld353);
  box.write("nodediff.360", diff_353_to_360(new_header));
  EXPECT_EQ(apply_in(box), "Applying 'nodediff.360' to 'nodelist.353'\n");
  // The new list gets its name in upper case although both input names are in lower case, and the
  // input files keep theirs.
  EXPECT_EQ(box.list(), (std::vector<std::string>{"NODELIST.360", "nodediff.360", "nodelist.353"}));
  EXPECT_EQ(box.read("NODELIST.360"), new_header + joined(kBody360) + "\x1A");
}

TEST(ApplyDiff, BaseIsTheNewestListWhateverTheDirectoryOrder) {
  // The two rounds create the files in opposite order, so a choice that took the first or last
  // name found could fail in one of them.
  for (bool reversed : {false, true}) {
    e2e::Sandbox box;
    const std::string older = header(346, "1") + "Zone,1,Old,Anytown,Jo,1-555,9600,\r\n\x1A";
    if (reversed) box.write("NODELIST.346", older);
    box.write("NODELIST.353", kOld353);
    if (!reversed) box.write("NODELIST.346", older);
    box.write("NODEDIFF.360", diff_353_to_360(header(360, std::to_string(crc_of(kBody360)))));
    EXPECT_EQ(apply_in(box), "Applying 'NODEDIFF.360' to 'NODELIST.353'\n");
    EXPECT_TRUE(box.exists("NODELIST.360"));
  }
}

TEST(ApplyDiff, AcrossTheYearEnd) {
  for (bool reversed : {false, true}) {
    e2e::Sandbox box;
    // Day 4 must count as newer than day 362, for the lists and in the same way for the difference
    // files, where 011 must win over 362.
    const std::string list362 = header(362, "1") + "Zone,1,Z,A,B,1-5,300,\r\n\x1A";
    const std::string list004 = header(4, "1") + "Zone,1,Z,A,B,1-5,300,\r\n\x1A";
    const std::string new_header = header(11, std::to_string(crc_of({"Zone,1,Z,A,B,1-5,300,\r\n"})));
    if (reversed) box.write("NODELIST.004", list004);
    box.write("NODELIST.362", list362);
    if (!reversed) box.write("NODELIST.004", list004);
    // The base day in the first line is 4, which matches NODELIST.004 and not the list with the
    // larger number.
    box.write("NODEDIFF.011", header(4, "1") + "D1\r\nA1\r\n" + new_header + "C1\r\n");
    box.write("NODEDIFF.362", header(355, "1") + "C1\r\n");
    EXPECT_EQ(apply_in(box), "Applying 'NODEDIFF.011' to 'NODELIST.004'\n");
    EXPECT_EQ(box.read("NODELIST.011"), new_header + "Zone,1,Z,A,B,1-5,300,\r\n\x1A");
  }
}

TEST(ApplyDiff, DiffForAnotherListIsSkipped) {
  e2e::Sandbox box;
  box.write("NODELIST.353", kOld353);
  // The difference file starts from day 346 while the newest list is 353, so the C5 is not carried
  // out and no new file appears.
  box.write("NODEDIFF.360", header(346, "1") + "C5\r\n");
  EXPECT_EQ(apply_in(box), "NodeDiff doesn't match to existing Nodelist file! Skipping...\n");
  EXPECT_EQ(box.list(), (std::vector<std::string>{"NODEDIFF.360", "NODELIST.353"}));
}

TEST(ApplyDiff, WrongCrcIsMarkedInTheListAndReported) {
  e2e::Sandbox box;
  box.write("NODELIST.353", kOld353);
  box.write("NODEDIFF.360", diff_353_to_360(header(360, "12345")));
  const std::uint16_t running = crc_of(kBody360);
  // Makes sure that the made-up CRC is not by chance the right one, in which case there would be
  // nothing to report.
  ASSERT_NE(running, 12345);
  EXPECT_EQ(apply_in(box),
            "Applying 'NODEDIFF.360' to 'NODELIST.353'\n"
            "This nodelist does not have the proper CRC " +
                std::to_string(running) +
                "/12345!\n"
                "Please check out the problem and correct it.\n\n");
  // A wrong CRC does not throw the list away: it stays, with a marker line between the last body
  // line and the Ctrl-Z. The message gives the computed value first and the announced one second.
  EXPECT_EQ(box.read("NODELIST.360"),
            header(360, "12345") + joined(kBody360) + ";A This nodelist does not have the proper CRC!\r\n\x1A");
}

TEST(ApplyDiff, CopiedAndAddedLinesAreNormalised) {
  for (const char* line_end : {"\r\n", "\n"}) {
    e2e::Sandbox box;
    const std::string end = line_end;
    // Holds a byte above 0x7F, a tab, blanks before the line end and a line of blanks alone. The
    // commands in the difference file use the same line end, so both kinds are tried for them as
    // well.
    box.write("NODELIST.353", header(353, "1") + ",1,Caf\xE9,Here\tThere,Jo,1-5,300,  " + end + "   " + end);
    const std::string diff = header(353, "1") + "D1" + end + "A1" + end + ";A new header : 0 " + end + "C2" + end +
                             "A1" + end + ",2,Added  ,\xFF,Jo,1-5,300, " + end;
    box.write("NODEDIFF.360", diff);
    // "Added  ," keeps its two blanks because they are inside the line; the blanks at the ends are
    // gone, and each line ends in CR LF even when the input had LF alone.
    const std::vector<std::string> body = {",1,Caf?,Here\tThere,Jo,1-5,300,\r\n", "\r\n",
                                           ",2,Added  ,?,Jo,1-5,300,\r\n"};
    const std::string out = apply_in(box);
    // The header is written as read, not normalised and not summed.
    const std::string expected_start = ";A new header : 0 " + end + joined(body);
    // Only the start is compared, since the announced CRC of 0 brings the marker line in after the
    // body.
    EXPECT_EQ(box.read("NODELIST.360").substr(0, expected_start.size()), expected_start) << "line end " << end.size();
    EXPECT_NE(out.find("proper CRC " + std::to_string(crc_of(body)) + "/0!"), std::string::npos) << out;
  }
}

// Runs a difference file's commands over a three-line list and gives the body
// of the new list (between its header and the end byte).
struct CommandCase {
  // These follow a D1 and an A1 that have already replaced the header, so the next old line is the
  // first node.
  std::string commands;
  std::string body;
  std::string messages;  // printed besides "Applying" and the CRC lines
};

TEST(ApplyDiff, CountsAndTheEndsOfBothFiles) {
  const std::string l1 = ",1,One,A,B,1-5,300,\r\n";
  const std::string l2 = ",2,Two,A,B,1-5,300,\r\n";
  const std::string l3 = ",3,Three,A,B,1-5,300,\r\n";
  const std::string nu = ",9,New,A,B,1-5,300,\r\n";
  // The third case shows the walk: C-4 copies nothing, "D 1" drops node 1, and "C  1" copies node
  // 2. A count past the end of either file takes what is there and the run goes on. Commands are
  // in upper case only: "c1" is reported like X1, while a line starting with ";" is passed over
  // silently.
  const std::vector<CommandCase> cases = {
      {"C0\r\nC2\r\n", l1 + l2, ""},
      {"C\r\nC1\r\n", l1, ""},             // no number
      {"C-4\r\nD 1\r\nC  1\r\n", l2, ""},  // negative count; blanks before the count
      {"A0\r\nC1\r\n", l1, ""},            // the line after A0 is a command again
      {"C99\r\n", l1 + l2 + l3, ""},       // past the old list's end
      {"D99\r\nC1\r\n", "", ""},
      {"C1\r\nA5\r\n" + nu, l1 + nu, ""},  // past the difference file's end
      {"X1\r\nc1\r\nC1\r\n", l1, "\n\tI don't understand this line.\n\n\tI don't understand this line.\n"},
      {";comment\r\nC1\r\n", l1, ""},
  };
  for (const auto& c : cases) {
    e2e::Sandbox box;
    box.write("NODELIST.353", header(353, "1") + l1 + l2 + l3);
    const std::string new_header = ";A new list : 0\r\n";
    box.write("NODEDIFF.360", header(353, "1") + "D1\r\nA1\r\n" + new_header + c.commands);
    const std::string out = apply_in(box);
    const std::string list = box.read("NODELIST.360");
    std::string expected = new_header + c.body;
    // The header announces 0, which fits an empty body, as after D99. For the other cases the
    // marker and message are expected unless the body happens to sum to 0. The body lines are in
    // normal form already, so they can be summed as they stand.
    const bool crc_ok = crc16_update(0, c.body) == 0;
    if (!crc_ok) expected += ";A This nodelist does not have the proper CRC!\r\n";
    EXPECT_EQ(list, expected + "\x1A") << c.commands;
    std::string expected_out = "Applying 'NODEDIFF.360' to 'NODELIST.353'\n" + c.messages;
    if (!crc_ok) {
      expected_out += "This nodelist does not have the proper CRC " + std::to_string(crc16_update(0, c.body)) +
                      "/0!\nPlease check out the problem and correct it.\n\n";
    }
    EXPECT_EQ(out, expected_out) << c.commands;
  }
}

// Both files end at a Ctrl-Z, as DOS text files do: the difference file's mark
// is no command, and nothing after it is read; a copy past the old list's end
// copies no mark.
TEST(ApplyDiff, BothFilesEndAtCtrlZ) {
  const std::string l1 = ",1,One,A,B,1-5,300,\r\n";
  const std::string l2 = ",2,Two,A,B,1-5,300,\r\n";
  // In the fourth case A2 asks for two lines but meets the mark after one, so one is added. In the
  // last, C9 copies two lines and stops at the old list's mark.
  const std::vector<CommandCase> cases = {
      {"C1\r\n\x1A", l1, ""},
      {"C1\r\n\x1A\r\n", l1, ""},
      {"C1\r\n\x1A"
       "C1\r\nX\r\n",
       l1, ""},                                          // commands after the mark are not read
      {"C1\r\nA2\r\n" + l2 + "\x1A" + l1, l1 + l2, ""},  // nor lines to add
      {"C9\r\n", l1 + l2, ""},                           // the old list ends at its mark
  };
  for (const auto& c : cases) {
    e2e::Sandbox box;
    // The extra l1 after the mark is there to be noticed: it would show up in the new list if the
    // copy ran on past the Ctrl-Z.
    box.write("NODELIST.353", header(353, "1") + l1 + l2 + "\x1A" + l1);
    const std::string new_header = ";A new list : 0\r\n";
    box.write("NODEDIFF.360", header(353, "1") + "D1\r\nA1\r\n" + new_header + c.commands);
    const std::string out = apply_in(box);
    std::string expected = new_header + c.body;
    const bool crc_ok = crc16_update(0, c.body) == 0;
    if (!crc_ok) expected += ";A This nodelist does not have the proper CRC!\r\n";
    EXPECT_EQ(box.read("NODELIST.360"), expected + "\x1A") << c.commands;
    // A mark read as a command would bring the message about a line that is not understood.
    EXPECT_EQ(out.find("understand"), std::string::npos) << c.commands << out;
  }
}

TEST(ApplyDiff, LinesLongerThan255AreHandledInPieces) {
  e2e::Sandbox box;
  const std::string long_line = "," + std::string(299, 'x') + "\r\n";
  box.write("NODELIST.353", header(353, "1") + long_line + "\x1A");
  // The old line comes as a comma with 254 x and then 45 x with the line end. Each piece is
  // normalised by itself and gets its own CR LF, so one old line becomes two new ones.
  const std::vector<std::string> body = {"," + std::string(254, 'x') + "\r\n", std::string(45, 'x') + "\r\n"};
  const std::string new_header = header(360, std::to_string(crc_of(body)));
  // Counts are in pieces, so it takes C2 to copy this one line.
  box.write("NODEDIFF.360", header(353, "1") + "D1\r\nA1\r\n" + new_header + "C2\r\n");
  EXPECT_EQ(apply_in(box), "Applying 'NODEDIFF.360' to 'NODELIST.353'\n");
  EXPECT_EQ(box.read("NODELIST.360"), new_header + joined(body) + "\x1A");
}

TEST(ApplyDiff, NothingToDoWithoutADifferenceFile) {
  e2e::Sandbox box;
  box.write("NODELIST.353", kOld353);
  // The extension is no number, so there is no difference file to apply, and the run ends without
  // printing or writing.
  box.write("NODEDIFF.ZIP", "x");
  EXPECT_EQ(apply_in(box), "");
  EXPECT_EQ(box.list(), (std::vector<std::string>{"NODEDIFF.ZIP", "NODELIST.353"}));
}

// Bad input ends as described and leaves every existing file as it was.
TEST(ApplyDiffBadInput, EndsCleanlyAndChangesNothing) {
  struct Case {
    std::string name;
    std::string diff;
    std::string message;
  };
  // Neither file gives a base day, and a missing day is treated like a day that does not match, so
  // no command is carried out.
  const std::vector<Case> cases = {
      {"header without a colon", ";A Testnet Nodelist -- Day number 353\r\nC5\r\n",
       "NodeDiff doesn't match to existing Nodelist file! Skipping...\n"},
      {"empty difference file", "", "NodeDiff doesn't match to existing Nodelist file! Skipping...\n"},
  };
  for (const auto& c : cases) {
    e2e::Sandbox box;
    box.write("NODELIST.353", kOld353);
    box.write("NODEDIFF.360", c.diff);
    EXPECT_EQ(apply_in(box), c.message) << c.name;
    EXPECT_EQ(box.list(), (std::vector<std::string>{"NODEDIFF.360", "NODELIST.353"})) << c.name;
    EXPECT_EQ(box.read("NODELIST.353"), kOld353) << c.name;
  }
}

TEST(ApplyDiffBadInput, NonNumericCrcsGiveZero) {
  e2e::Sandbox box;
  box.write("NODELIST.353", kOld353);
  // "none" is read as CRC 0. The "xyz" in the first line does no harm, because only the day number
  // there is compared with the list.
  box.write("NODEDIFF.360", diff_353_to_360(";A Testnet -- Day number 360 : none\r\n", header(353, "xyz")));
  const std::string out = apply_in(box);
  EXPECT_NE(out.find("proper CRC " + std::to_string(crc_of(kBody360)) + "/0!\n"), std::string::npos) << out;
  EXPECT_EQ(box.read("NODELIST.353"), kOld353);
}

TEST(ApplyDiffBadInput, MissingOldListOrUnopenableFiles) {
  {
    e2e::Sandbox box;  // no three-digit NODELIST at all
    box.write("NODEDIFF.360", diff_353_to_360(header(360, "1")));
    EXPECT_EQ(apply_in(box), "Error opening old nodelist file!\n");
    EXPECT_EQ(box.list(), std::vector<std::string>{"NODEDIFF.360"});
  }
  // The list is made unreadable first and then the difference file. The list's mode is put back in
  // between, so each message comes from one file alone.
  if (::geteuid() != 0) {  // permissions do not stop the superuser
    e2e::Sandbox box;
    box.write("NODELIST.353", kOld353);
    box.write("NODEDIFF.360", diff_353_to_360(header(360, "1")));
    ::chmod(box.path("NODELIST.353").c_str(), 0);
    EXPECT_EQ(apply_in(box), "Error opening old nodelist file!\n");
    ::chmod(box.path("NODELIST.353").c_str(), 0644);
    ::chmod(box.path("NODEDIFF.360").c_str(), 0);
    EXPECT_EQ(apply_in(box), "Error opening nodediff file!\n");
    ::chmod(box.path("NODEDIFF.360").c_str(), 0644);
    EXPECT_EQ(box.list(), (std::vector<std::string>{"NODEDIFF.360", "NODELIST.353"}));
  }
  {
    // The new list cannot be created: the name it is written under until it is
    // complete is a directory's.
    e2e::Sandbox box;
    box.write("NODELIST.353", kOld353);
    box.write("NODEDIFF.360", diff_353_to_360(header(360, "1")));
    box.mkdir("NODELIST.$$$");
    EXPECT_EQ(apply_in(box), "Can't open new nodelist file!\n");
    EXPECT_EQ(box.read("NODELIST.353"), kOld353);
    // Neither the final name nor anything inside the blocking directory may be left by the failed
    // run.
    EXPECT_FALSE(box.exists("NODELIST.360"));
    EXPECT_TRUE(box.list("NODELIST.$$$").empty());
  }
}

TEST(ApplyDiffBadInput, ListThatCannotBeReadLeavesNoNewList) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "skipped: /proc/self/mem not present";
  e2e::Sandbox box;
  // Opens as a regular file, but reading its start fails (EIO).
  std::filesystem::create_symlink("/proc/self/mem", box.path("NODELIST.353"));
  // The header of the difference file names day 353, so the run gets past the matching and fails
  // at the first read of the list.
  box.write("NODEDIFF.360", diff_353_to_360(header(360, "1")));
  EXPECT_EQ(apply_in(box),
            "Applying 'NODEDIFF.360' to 'NODELIST.353'\n"
            "Error reading 'NODELIST.353' - new nodelist file 'NODELIST.360' removed\n");
  // The expected list holds just the two input names, so neither the new list nor its unfinished
  // form remains.
  EXPECT_EQ(box.list(), (std::vector<std::string>{"NODEDIFF.360", "NODELIST.353"}));
}

// A write error (here the file size limit) must not leave a list behind that
// looks complete.
TEST(ApplyDiffBadInput, WriteErrorRemovesThePartialList) {
  // A list of 100 lines is about 3.6 KB, already over the 1024 bytes allowed below, but small
  // enough for the error to show up as late as the flush.
  for (std::size_t lines : {std::size_t{100}, std::size_t{20000}}) {  // fails at the last flush / midway
    e2e::Sandbox box;
    std::string body;
    for (std::size_t i = 1; i <= lines; ++i) body += "," + std::to_string(i) + ",Board,City,Sysop,1-555,9600,CM\r\n";
    box.write("NODELIST.353", header(353, "1") + body + "\x1A");
    box.write("NODEDIFF.360",
              header(353, "1") + "D1\r\nA1\r\n" + header(360, "1") + "C" + std::to_string(lines) + "\r\n");
    const std::string console_path = box.path("console.txt").string();
    // The size limit holds for a whole process, so it is set in a child and the test run itself
    // stays unlimited. The input files are written before this point for the same reason.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::FILE* console = std::fopen(console_path.c_str(), "w");
      // Without a buffer each message reaches the file at once; _exit() below does not flush
      // streams, and it also keeps the child from running the destructor of its copy of the
      // sandbox.
      std::setvbuf(console, nullptr, _IONBF, 0);
      // By default this signal ends the process when the limit is passed. Ignored, it lets the
      // write fail with an error that the code under test can see.
      std::signal(SIGXFSZ, SIG_IGN);
      // The limit covers the console file too, and the two messages stay well below it.
      const rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      apply_difference_files_in(dir_of(box), console);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal fails here, before its output is looked at.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(box.read("console.txt"),
              "Applying 'NODEDIFF.360' to 'NODELIST.353'\n"
              "Error writing new nodelist file 'NODELIST.360' - removed\n");
    // The failed run leaves no new list, and the old one still has all its bytes.
    EXPECT_FALSE(box.exists("NODELIST.360"));
    EXPECT_EQ(box.read("NODELIST.353"), header(353, "1") + body + "\x1A");
  }
}

}  // namespace
}  // namespace grimvale
