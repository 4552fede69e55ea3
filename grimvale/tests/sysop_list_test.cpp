// The sysop name list: name turning, scores, work lines, sort and dedupe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "grimvale/sysop_names.h"
#include "grimvale/sysop_sort.h"

namespace grimvale::sysop {
namespace {

// The tests go from single functions up to the whole step. A raw name field is turned by
// sort_name, score ranks its entry, and work_line sets name, address, node and score in fixed
// columns. sort_work_lines then orders views of such lines, and best_entries takes the sorted
// views and keeps one line for each name. The fixture at the end runs build_sysop_list, which
// reads FIDOUSER.$$1 and writes FIDOUSER.LST in the current directory. The views point into the
// strings they were made from, so those strings must outlive them.
TEST(SysopNames, TurnedRoundLastNameFirst) {
  struct Case {
    const char* field;
    // No value means that the field gives no name at all; format_work_line then reports a size of
    // 0.
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"jOHN_q_PUBLIC", "Public, John Q"},
      {"JANE_DOE", "Doe, Jane"},
      {"Ward", "Ward"},
      {"ann_b_c_dee", "Dee, Ann B C"},
      {"A_B_C_D_E", std::nullopt},      // five parts
      {"A_B_C_D_", std::nullopt},       // an empty fifth part is a fifth part
      {"John__Smith", "Smith, John "},  // an empty middle word keeps its blank
      {"_Smith", "Smith, "},
      {"Ward_", "Ward"},
      {"__", std::nullopt},  // only empty parts
      {"", std::nullopt},
      {"o'BRIEN_\xC9MILE", "\xc9mile, O'brien"},                // letters are ASCII only
      {"mIXED@[`{AZaz\x80\xC1_b", "B, Mixed@[`{azaz\x80\xC1"},  // the neighbours of the letters stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(sort_name(c.field), c.name);
  }
}

ScoreInput ordinary_node() {
  ScoreInput in;
  in.line_type = 0;
  in.node = 500;
  in.own_zone = 1;
  in.zone = 1;
  in.net = 132;
  in.baud = 2400;
  in.flags = "CM";
  return in;
}

TEST(SysopScores, WorkedExamples) {
  ScoreInput in = ordinary_node();
  EXPECT_EQ(score(in), 12932);  // 8000 + (132 + 2000) + 300 + 2500
  in.own_zone = 2;
  // An own zone that differs from the entry's zone costs 3000: 12932 - 3000 = 9932.
  EXPECT_EQ(score(in), 9932);
  in = ordinary_node();
  in.hold_pvt_or_redirected = true;
  // This mark replaces the whole sum instead of lowering it, so net, baud and flags no longer
  // count.
  EXPECT_EQ(score(in), 100);
}

TEST(SysopScores, EachRule) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes a
    // fresh copy of the base, so no case depends on the one before it.
    void (*change)(ScoreInput&);
    int expected;
  };
  // Base: ordinary node 1:132/500 seen from zone 1, 2400 baud, no flags: 8000 + 2132 + 300 = 10432.
  const Case cases[] = {
      {"no flags", [](ScoreInput&) {}, 10432},
      {"node 0", [](ScoreInput& in) { in.node = 0; }, 8432},
      {"zone unknown",
       [](ScoreInput& in) {
         // Zone 3 would cost 3000 against a known own zone; with -1 there is nothing to compare
         // and the base score stays.
         in.own_zone = -1;
         in.zone = 3;
       },
       10432},
      {"zone 0 configured",
       [](ScoreInput& in) {
         // For the score, 0 works like -1: no own zone is known, so zone 3 costs nothing.
         in.own_zone = 0;
         in.zone = 3;
       },
       10432},
      {"net below 100", [](ScoreInput& in) { in.net = 99; }, 8000 + 250 + 300},
      {"net 100", [](ScoreInput& in) { in.net = 100; }, 8000 + 2100 + 300},
      {"net 999", [](ScoreInput& in) { in.net = 999; }, 8000 + 2999 + 300},
      {"net 1000", [](ScoreInput& in) { in.net = 1000; }, 8000 - 1000 + 300},
      {"baud rounded toward 0", [](ScoreInput& in) { in.baud = 2407; }, 10432},
      {"negative baud", [](ScoreInput& in) { in.baud = -15; }, 8000 + 2132 - 1},
      {"XP", [](ScoreInput& in) { in.flags = "XP"; }, 12932},
      {"WZ", [](ScoreInput& in) { in.flags = "WZ"; }, 13032},
      {"CM and WZ count once", [](ScoreInput& in) { in.flags = "CM,WZ"; }, 13032},
      {"lower case flags", [](ScoreInput& in) { in.flags = "cm,xp"; }, 10432},
      {"limited hours", [](ScoreInput& in) { in.flags = "MO,WK,WE,DA"; }, 10032},
      {"texts found inside other flags", [](ScoreInput& in) { in.flags = "V32,XCMO,W"; }, 10432 + 2500 - 100},
      {"each text counted once", [](ScoreInput& in) { in.flags = "MO,MO,CM,CM"; }, 10432 + 2500 - 100},
      {"Zone",
       [](ScoreInput& in) {
         // Line types 1 to 5 start from 6000, and 75 is taken for each step below 5: type 1 loses
         // 4 * 75 = 300, type 4 loses 75. Node 0 takes no further 2000 here, since Hub keeps node
         // 500 and starts from 6000 too.
         in.line_type = 1;
         in.node = 0;
       },
       6000 + 2132 + 300 - 300},
      {"Region",
       [](ScoreInput& in) {
         in.line_type = 2;
         in.node = 0;
       },
       6000 + 2132 + 300 - 225},
      {"Host",
       [](ScoreInput& in) {
         in.line_type = 3;
         in.node = 0;
       },
       6000 + 2132 + 300 - 150},
      {"Hub", [](ScoreInput& in) { in.line_type = 4; }, 6000 + 2132 + 300 - 75},
      {"Point", [](ScoreInput& in) { in.line_type = 5; }, 6000 + 2132 + 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreInput in = ordinary_node();
    // The CM of ordinary_node would add 2500 to every case that does not set flags of its own.
    in.flags = "";
    c.change(in);
    EXPECT_EQ(score(in), c.expected);
  }
}

TEST(SysopLines, AddressTextAndLayout) {
  EXPECT_EQ(address_text(1, 1, 132), "132");
  // The zone is put in front only when it differs from the own zone; an unknown own zone, as in
  // the next line, leaves it out.
  EXPECT_EQ(address_text(2, 1, 132), "1:132");
  EXPECT_EQ(address_text(-1, 1, 132), "132");
  // An unknown own zone takes zone 4 as its own, in step with address_text, which then writes the
  // net alone.
  EXPECT_TRUE(in_own_zone(-1, 4));
  EXPECT_FALSE(in_own_zone(2, 1));

  const std::string line = work_line("Public, John Q", "132", 500, 12932);
  EXPECT_EQ(line,
            "Public, John Q                          "
            "          132"
            "/500   "
            "12932\n");
  // The columns are 40 for the name, 13 for the address, 1 for the slash, 6 for the node and 5 for
  // the score, 65 in all. The constant leaves out the LF, hence the + 1.
  EXPECT_EQ(line.size(), kWorkLineLength + 1);

  // The name loses 5 of its 45 characters. The address has exactly 13 and the node exactly 6, so
  // even the longest 16-bit values fill their columns without moving the score.
  const std::string cut = work_line(std::string(45, 'n'), "-32768:-32768", -32768, -2796);
  EXPECT_EQ(cut, std::string(40, 'n') + "-32768:-32768/-32768-2796\n");
}

// The line set out in one pass over its columns is the line printf gives
// for the sort name and address text: names of every shape (the cases
// above, cut ones, letters at word starts and inside), own and other zones,
// and the numbers at the edges of their columns.
TEST(SysopLines, FormattedLineAsPrintfGivesIt) {
  // The two x_ fields stand on both sides of the cut: 38 letters turn into 38 + 3 = 41 characters
  // and lose one, 37 give exactly 40.
  const std::vector<std::string> fields = {"jOHN_q_PUBLIC",
                                           "JANE_DOE",
                                           "Ward",
                                           "ann_b_c_dee",
                                           "A_B_C_D_E",
                                           "A_B_C_D_",
                                           "John__Smith",
                                           "_Smith",
                                           "Ward_",
                                           "__",
                                           "",
                                           "o'BRIEN_\xC9MILE",
                                           "a_b_c_" + std::string(49, 'Z'),
                                           std::string(49, 'q'),
                                           "@[`{_zAZa",
                                           "x_" + std::string(38, 'y'),
                                           "x_" + std::string(37, 'y'),
                                           "1st_2ND"};
  const std::int16_t numbers[] = {0, 1, 9, 10, 99, 100, 9999, 10000, 32767, -1, -9999, -10000, -32768};
  int checked = 0;
  for (const std::string& field : fields) {
    // With -1 the zone is left out of the address. The value 2 is not among the numbers, so it
    // never matches the zone of a line.
    for (const std::int16_t own_zone : {static_cast<std::int16_t>(-1), static_cast<std::int16_t>(2)}) {
      // The shifts 3, 5 and 7 give zone, node and score other values than the net in the same
      // line, and over the 13 rounds each of them still takes every number once.
      for (std::size_t i = 0; i < std::size(numbers); ++i) {
        const std::int16_t zone = numbers[(i + 3) % std::size(numbers)];
        const std::int16_t net = numbers[i];
        const std::int16_t node = numbers[(i + 5) % std::size(numbers)];
        const std::int16_t score = numbers[(i + 7) % std::size(numbers)];
        SCOPED_TRACE(::testing::Message() << field << " " << zone << ":" << net << "/" << node << " " << score);
        char line[kWorkLineRoom];
        // The size returned is the only length used for the buffer; nothing here counts on a
        // closing NUL.
        const std::size_t size = format_work_line(line, field, own_zone, zone, net, node, score);
        const std::optional<std::string> name = sort_name(field);
        if (!name) {
          EXPECT_EQ(size, 0u);
          continue;
        }
        char expected[128];
        // Name and address have width and precision, so they are padded and cut. The numbers have
        // only a least width: a score of -32768 takes six characters and makes the line one
        // longer, which kWorkLineRoom must allow for.
        std::snprintf(expected, sizeof expected, "%-40.40s%13.13s/%-6d%5d\n", name->c_str(),
                      address_text(own_zone, zone, net).c_str(), node, score);
        ASSERT_EQ(std::string(line, size), expected);
        ++checked;
      }
    }
  }
  // Four of the 18 fields give no name, which leaves 14 * 2 * 13 = 364 lines compared. The bound
  // keeps the test from passing when most names are turned away and skipped.
  EXPECT_GT(checked, 300);
}

// The views point into the parameter, so the result is copied into new strings before the
// parameter goes away.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::vector<std::string_view> views(lines.begin(), lines.end());
  sort_work_lines(views);
  return std::vector<std::string>(views.begin(), views.end());
}

TEST(SysopSort, ByNameThenScoreDownThenAddressDownThenNodeUp) {
  const std::string a1 = work_line("Doe, Jane", "132", 5, 8300);
  const std::string a2 = work_line("Doe, Jane", "132", 7, 12932);
  const std::string a3 = work_line("Doe, Jane", "140", 9, 8300);
  const std::string a4 = work_line("Doe, Jane", "140", 2, 8300);
  const std::string b = work_line("Doe, Janet", "1", 1, 100);
  const std::string c = work_line("Able, Al", "1", 1, 100);
  const std::string lower = work_line("de Vries, Jan", "1", 1, 100);  // byte order: lower case after upper case
  const std::string high = work_line("\xC9mile, Zola", "1", 1, 100);  // bytes of 0x80 and above after ASCII
  // Jane's 12932 comes first. Among her 8300 lines address 140 goes before 132, and within 140
  // node 2 before node 9. Janet follows because the blank that pads Jane's name is lower than a t.
  EXPECT_EQ(sorted({high, lower, a1, b, a2, a3, c, a4}), (std::vector<std::string>{c, a2, a4, a3, a1, b, lower, high}));
}

TEST(SysopSort, EqualKeysKeepTheirFileOrder) {
  // Same name, score, address and node: only the file order tells them apart.
  const std::string same = work_line("Same, Name", "132", 1, 100);
  const std::vector<std::string> lines{same, same, work_line("Aaa", "1", 1, 1)};
  std::vector<std::string_view> views(lines.begin(), lines.end());
  sort_work_lines(views);
  // The two lines have the same text, so only the address of their characters shows which one came
  // first. Aaa takes place 0.
  EXPECT_EQ(views[1].data(), lines[0].data());
  EXPECT_EQ(views[2].data(), lines[1].data());
}

// Names that share long prefixes, short and odd lines, equal keys.
std::vector<std::string> random_work_lines(int count) {
  std::vector<std::string> text;
  // The fixed seed lets a failing run be repeated, and the unsigned arithmetic may wrap round
  // without harm.
  unsigned seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The high bits are taken because the low bits of such a generator repeat after very few
    // steps.
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < count; ++i) {
    // Only nine full names are possible, so among thousands of lines many keys are equal and the
    // stable order is really put to the test.
    const std::string name =
        std::string("Sysop, ") + static_cast<char>('A' + next() % 3) + static_cast<char>('a' + next() % 3);
    // About one name in ten is cut to 0 to 5 characters, and about one line in twenty to 0 to 65.
    // The usual cut at 65 takes off just the LF.
    text.push_back(work_line(next() % 10 == 0 ? name.substr(0, next() % 6) : name, std::to_string(next() % 4),
                             static_cast<std::int16_t>(next() % 5), static_cast<std::int16_t>(next() % 3 * 100))
                       .substr(0, next() % 20 == 0 ? next() % 66 : 65));
  }
  return text;
}

// The lines sorted with the threads are in the order of a plain stable sort
// by the keys: the same lines at the same places.
void expect_plain_stable_order(const std::vector<std::string>& text, std::size_t threads) {
  std::vector<std::string_view> expected(text.begin(), text.end());
  std::stable_sort(expected.begin(), expected.end(), work_line_before);
  std::vector<std::string_view> actual(text.begin(), text.end());
  sort_work_lines(actual, threads);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Both lists view the same strings, so equal pointers mean the very same line. Comparing the
    // text would miss two equal lines that changed places.
    ASSERT_EQ(actual[i].data(), expected[i].data()) << "line " << i;
  }
}

TEST(SysopSort, SameOrderAsAPlainStableSortByTheKeys) { expect_plain_stable_order(random_work_lines(2000), 1); }

// Enough lines to be sorted in parts on several threads and merged.
TEST(SysopSort, SameOrderWhenSortedInPartsOnThreads) {
  const std::vector<std::string> text = random_work_lines(30000);
  // 7 does not divide 30000, so parts of equal size are impossible with it.
  for (const std::size_t threads : {1u, 2u, 3u, 4u, 7u}) {
    SCOPED_TRACE(threads);
    expect_plain_stable_order(text, threads);
  }
}

TEST(SysopSort, BestEntryOfEachNameKept) {
  const std::string best = work_line("Public, John Q", "132", 500, 12932);
  const std::string other = work_line("Public, John Q", "140", 1, 8300);
  const std::string jane = work_line("Doe, Jane", "1", 1, 100);
  std::vector<std::string> text{other, jane, best};
  std::vector<std::string_view> views(text.begin(), text.end());
  sort_work_lines(views);
  // The views must be sorted first: that brings the lines of a name together with the highest
  // score in front, here 12932 before 8300.
  const std::vector<std::string_view> kept = best_entries(views);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], jane);
  EXPECT_EQ(kept[1], best);
}

// The work file's bytes split as a DOS text stream reads them, in place.
TEST(SysopSort, SplitDosLines) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\r\n", {"a", "b"}},    // LF alone ends a line too
      {"a\r\r\nb", {"a\r", "b"}},  // only the CR just before LF belongs to the line end
      {"a\rb\r\n", {"a\rb"}},      // a CR before anything else is a character
      {"\r\n\r\n", {"", ""}},
      {"a\n\nb", {"a", "", "b"}},  // a last piece without line end
      {"a\r", {"a\r"}},            // a last CR without LF stays
      {"a\r\n\x1Ax\r\n", {"a"}},   // the text ends at a Ctrl-Z
      {"a\r\x1A\nb", {"a\r"}},     // also between CR and LF
      {"\x1A", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const Lines lines = split_dos_lines(c.bytes);
    EXPECT_EQ(lines, c.lines);
    for (std::string_view line : lines) {
      // Equal text alone would also pass for views into a copy. This shows that each line, even an
      // empty one, lies within the bytes given.
      EXPECT_TRUE(line.data() >= c.bytes.data() && line.data() + line.size() <= c.bytes.data() + c.bytes.size());
    }
  }
}

// The file step, run in a scratch directory made current for the test.
class SysopFileStep : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // The process number keeps test programs that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("sysop_step_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is made current before the scratch one is removed, so the process never
    // stands in a directory that is gone.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before the step runs. Binary mode leaves CR, LF and Ctrl-Z as given.
  static void write(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // A file that cannot be opened reads as an empty string.
  static std::string read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string run_step() {
    grimvale::testing::ConsoleCapture console;
    build_sysop_list(console.stream());
    return console.text();
  }

  std::filesystem::path old_, dir_;
};

std::string crlf(std::string_view line) {
  // The last character is dropped without a look at it, so the line must end in LF, as those of
  // work_line do.
  std::string out(line.substr(0, line.size() - 1));
  return out + "\r\n";
}

TEST_F(SysopFileStep, WritesTheListAndDeletesTheWorkFile) {
  const std::string other = work_line("Public, John Q", "140", 1, 8300);
  const std::string best = work_line("Public, John Q", "132", 500, 12932);
  const std::string jane = work_line("Doe, Jane", "1", 1, 100);
  write("FIDOUSER.$$1", crlf(other) + crlf(best) + crlf(jane));
  EXPECT_EQ(run_step(),
            "Sorting SysOp Name Data\n\n\nDeleting Duplicate SysOp Names\n\r2 Unique SysOp Names Found in Network\n");
  // The list keeps the first 60 characters, 40 + 13 + 1 + 6, which is everything but the score.
  EXPECT_EQ(read("FIDOUSER.LST"), jane.substr(0, 60) + "\r\n" + best.substr(0, 60) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists("FIDOUSER.$$1"));
}

// The work file is read as DOS text: CR LF or LF ends a line, a CR before
// anything else is a character, and the file ends at a Ctrl-Z.
TEST_F(SysopFileStep, WorkFileIsReadAsDosText) {
  const std::string a = work_line("Able, Ann", "1", 1, 100);
  const std::string b = work_line("Baker, Bo\rX", "1", 2, 100);
  const std::string c = work_line("Cole, Cy", "1", 3, 100);
  const std::string gone = work_line("Dunn, Di", "1", 4, 100);
  // The first line a ends in a bare LF, b carries a CR inside its name, and the Ctrl-Z hides the
  // last line. The list below therefore has three names, sorted although c comes first in the
  // file.
  write("FIDOUSER.$$1", crlf(c) + a + crlf(b) + "\x1A" + crlf(gone));
  run_step();
  EXPECT_EQ(read("FIDOUSER.LST"), a.substr(0, 60) + "\r\n" + b.substr(0, 60) + "\r\n" + c.substr(0, 60) + "\r\n");
}

TEST_F(SysopFileStep, ProgressEveryHundredNames) {
  std::string work;
  // Numbers from 1000 to 1249 make 250 different names, so none is dropped and the count passes
  // 100 and 200.
  for (int i = 0; i < 250; ++i) work += crlf(work_line("Name" + std::to_string(1000 + i), "1", 1, 100));
  write("FIDOUSER.$$1", work);
  EXPECT_EQ(run_step(),
            "Sorting SysOp Name Data\n\n\nDeleting Duplicate SysOp Names\n\r100\r200"
            "\r250 Unique SysOp Names Found in Network\n");
}

TEST_F(SysopFileStep, MissingWorkFileSkipsTheStep) {
  write("FIDOUSER.LST", "old list\r\n");
  EXPECT_EQ(run_step(), "Sorting SysOp Name Data\n\nError opening FIDOUSER.$$1 - FIDOUSER.LST not generated\n");
  // The old list survives, so the step must not open it for writing before it has the work file.
  EXPECT_EQ(read("FIDOUSER.LST"), "old list\r\n");
}

TEST_F(SysopFileStep, ListThatCannotBeOpenedKeepsTheWorkFile) {
  const std::string work = crlf(work_line("Doe, Jane", "1", 1, 100));
  write("FIDOUSER.$$1", work);
  // A directory of that name makes the opening fail for every user, even one whom file permissions
  // do not stop.
  std::filesystem::create_directory("FIDOUSER.LST");
  EXPECT_EQ(run_step(), "Sorting SysOp Name Data\n\nError opening FIDOUSER.LST - not generated\n");
  EXPECT_EQ(read("FIDOUSER.$$1"), work);
}

TEST_F(SysopFileStep, EmptyWorkFileGivesAnEmptyList) {
  write("fidouser.$$1", "");  // found whatever its case
  EXPECT_EQ(run_step(),
            "Sorting SysOp Name Data\n\n\nDeleting Duplicate SysOp Names\n\r0 Unique SysOp Names Found in Network\n");
  EXPECT_EQ(read("FIDOUSER.LST"), "");
  // The work file has to be deleted under the name it was found by, which matters where file names
  // differ by case.
  EXPECT_FALSE(std::filesystem::exists("fidouser.$$1"));
}

}  // namespace
}  // namespace grimvale::sysop
