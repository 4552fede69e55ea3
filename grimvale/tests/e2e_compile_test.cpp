// End-to-end runs of the grimvale binary on small nodelists: line handling,
// dialling and cost rules, zone scope, added lists, report and exit statuses.
// Each case is one row: the files it starts with, the command line, and what
// the run must give (exit status, console text, output files).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/sandbox.h"

namespace {

constexpr const char* kToday = "2026-04-20";  // day 110: NODELIST.100 is the newest

// A DOS text file, given with LF line ends: written and compared with CR LF.
struct TextFile {
  std::string name;
  std::string text;
};

struct RunCase {
  const char* name;
  // Before the run.
  std::vector<TextFile> inputs{};
  std::vector<std::string> dirs{};                           // directories where outputs would go
  std::vector<std::pair<std::string, std::string>> links{};  // name, target (skipped if it is missing)
  std::vector<std::string> args{};
  std::string today = kToday;
  // After it.
  int status = 0;
  std::vector<std::string> console{};  // fragments of standard output, in this order
  std::vector<std::string> not_in_console{};
  std::optional<std::string> console_begins{};
  std::optional<std::string> console_ends{};
  std::vector<std::string> in_errors{};  // fragments of standard error
  std::vector<TextFile> outputs{};       // files as they must be, whole
  std::vector<TextFile> output_lines{};  // fragments (lines) a file must hold
  std::vector<std::string> present{};
  std::vector<std::string> absent{};
  std::optional<std::vector<std::string>> listing{};  // every name in the directory
};

// Every fragment found, each starting after the one before it starts.
void expect_in_order(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t from = 0;
  for (const std::string& fragment : fragments) {
    const std::size_t at = text.find(fragment, from);
    if (at == std::string::npos) {
      ADD_FAILURE() << (text.find(fragment) == std::string::npos ? "missing: " : "out of order: ") << fragment
                    << "\nin:\n"
                    << text;
      return;
    }
    from = at + 1;
  }
}

// A failing case is named by its row, not dumped as bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class GrimvaleRun : public ::testing::TestWithParam<RunCase> {
 protected:
  e2e::Sandbox box_;
};

TEST_P(GrimvaleRun, Case) {
  const RunCase& c = GetParam();
  for (const auto& [name, target] : c.links) {
    if (!e2e::fs::exists(target)) GTEST_SKIP() << "skipped: " << target << " not present";
    e2e::fs::create_symlink(target, box_.path(name));
  }
  for (const TextFile& file : c.inputs) box_.write_dos_text(file.name, file.text);
  for (const std::string& dir : c.dirs) box_.mkdir(dir);

  e2e::RunOptions options;
  options.args = c.args;
  options.env["DOS_CLOCK"] = c.today;
  const e2e::RunResult result = box_.run(GRIMVALE_BIN, options);

  ASSERT_EQ(result.status, c.status) << result.out;
  expect_in_order(result.out, c.console);
  for (const std::string& fragment : c.not_in_console) {
    EXPECT_EQ(result.out.find(fragment), std::string::npos) << fragment;
  }
  if (c.console_begins) {
    EXPECT_EQ(result.out.substr(0, c.console_begins->size()), *c.console_begins);
  }
  if (c.console_ends) {
    const std::string& end = *c.console_ends;
    EXPECT_EQ(result.out.substr(result.out.size() - std::min(end.size(), result.out.size())), end);
  }
  for (const std::string& fragment : c.in_errors) {
    EXPECT_NE(result.err.find(fragment), std::string::npos) << fragment << "\nin:\n" << result.err;
  }
  for (const TextFile& file : c.outputs) EXPECT_EQ(box_.read(file.name), e2e::crlf(file.text)) << file.name;
  for (const TextFile& line : c.output_lines) {
    EXPECT_NE(box_.read(line.name).find(e2e::crlf(line.text)), std::string::npos) << line.name << ": " << line.text;
  }
  for (const std::string& name : c.present) EXPECT_TRUE(box_.exists(name)) << name;
  for (const std::string& name : c.absent) EXPECT_FALSE(box_.exists(name)) << name;
  if (c.listing) {
    EXPECT_EQ(box_.list(), *c.listing);
  }
}

std::string case_name(const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; }

// The full report at the end of the console, after a run without errors.
std::string report_tail(int processed, int down, int redirected, int open, int zones, int regions, int nets, int hubs,
                        int independent) {
  const auto row = [](const char* label, int count) { return std::string(label) + std::to_string(count) + "\n"; };
  return "Network Size Report:\n\n" + row("Total Nodes Processed        = ", processed) +
         row("Nodes Deleted (Down)         = ", down) + row("Nodes ReDirected to Host/Hub = ", redirected) +
         "---------------------------------------\n" + row("Total Nodes Open for mail    = ", open) +
         row("Zone Coordinators Listed     = ", zones) + row("Regional Coordinators Listed = ", regions) +
         row("Network Coordinators Listed  = ", nets) + row("Hub Coordinators Listed      = ", hubs) +
         "=======================================\n" + row("Total Independent Nodes      = ", independent) + "\n";
}

// Zone, Region and Host lines; nodes dropped before any coordinator, redirected
// to their coordinator's phone, Hold and Down lines; the baud cap.
const TextFile kHierarchyList{"NODELIST.100",
                              ";A Test list for Monday, April 10, 2026 -- Day number 100 : 00000\n"
                              "Zone,1,Zone_One,Somewhere,Zed_Zero,1-555-555-0001,9600,CM\n"
                              "Region,10,Region_Ten,Place,Reggie,1-555-555-0010,2400,\n"
                              ",3,Early,Town,Nobody,-Unpublished-,2400,\n"
                              "Host,132,Net_132,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n"
                              ",5,Board,City,Name,-Unpublished-,2400,\n"
                              "Hold,6,Held,City,Holder,1-555-555-1006,2400,XA\n"
                              "Down,7,Gone,City,Downer,1-555-555-1007,2400,\n"
                              "Host,133,Net_133,Othertown,No_Phone,-Unpublished-,2400,CM\n"
                              ",8,Orphan,City,Orph,-Unpublished-,9600,\n"
                              ",9,Fast,City,Speedy,1-555-555-1009,19200,V32b\n"};

const char* const kHierarchyConfig =
    "node 1:132/500\n"
    "country 1-\n"
    "cost 30 100\n"
    "end\n";

// The worked dialling and cost examples, with a phone override, a gate and
// a baud entry.
const char* const kDialConfig =
    "node 1:132/500\n"
    "country 1-\n"
    "dial 9, 9,011-\n"
    "   1-555-555- /\n"
    "end\n"
    "cost 30 100\n"
    "1-555-555- 0\n"
    "end\n"
    "phone 132/4 1-555-555-0404\n"
    "gate 132/2\n"
    "baud 132/3 1200\n";

const TextFile kDialList{"NODELIST.100",
                         ";A header\n"
                         "Zone,1,Z1,Loc,S,1-555-123-0001,2400,\n"
                         "Host,132,H,Loc,S,1-555-123-1000,2400,\n"
                         ",1,Local,Loc,S,1-555-555-0142,2400,\n"
                         ",2,Long,Loc,S,1-555-123-4567,2400,\n"
                         ",3,Abroad,Loc,S,44-20-555-1234,2400,\n"
                         ",4,Unlisted,Loc,S,-Unpublished-,2400,\n"};

TextFile config(std::string text) { return {"GRIMVALE.CFG", std::move(text)}; }

const std::vector<TextFile> kBaudCapInputs{kHierarchyList, config(std::string(kHierarchyConfig) + "maxbaud 9600\n")};

// A list of one node, the smallest that compiles.
const TextFile kOneNode{"NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n"};
const TextFile kOneNodeBbs{"NODELIST.BBS", "1 0 2400 One 1-555-555-0001 Loc\n"};

// Whole-world lists hold more entries than a 16-bit counter can count: every
// other node has no phone and is redirected to its host's.
std::string list_beyond_sixteen_bits() {
  std::string list = ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\nHost,132,H,Loc,S,1-555-555-1000,2400,\n";
  for (int i = 1; i <= 33000; ++i) list += (i % 2 == 0 ? ",1,B,L,S,-Unpublished-,300,\n" : ",1,B,L,S,1-5,300,\n");
  return list;
}

// Binary bytes, over-long lines and fields, missing fields, numbers beyond
// 16 bits, and a good line at the end.
std::string garbage_list() {
  std::string list = ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\n";
  std::string garbage;
  for (int i = 0; i < 3000; ++i) {
    garbage.push_back(static_cast<char>((i * 37 + 11) % 256 == 0x1A ? 'x' : (i * 37 + 11) % 256));
  }
  list += garbage + "\n";
  list +=
      "," + std::string(400, '9') + "," + std::string(300, 'N') + ",L,S,1-" + std::string(200, '5') + ",99999999,F\n";
  list += "Host,70000,H,Loc,S,1-555-555-1000,-5,\n";
  list += ",\n\n,,,,,,,,,,,,\nHost\n";
  list += "," + std::string(130, ' ') + "1,Spaced,Loc,S,1-555-555-0002,2400," + std::string(300, 'F') + "\n";
  list += ",2,Last,Loc,S,1-555-555-0003,2400,\n";
  return list;
}

// How lines are compiled: coordinators and redirection, dialling and cost,
// styles, the baud cap, the report.
const RunCase kCompileCases[] = {
    {.name = "HierarchyRedirectsDropsAndReport",
     .inputs = {kHierarchyList, config(kHierarchyConfig)},
     .console = {"Processing Configuration File 'GRIMVALE.CFG'\n", "\nProcessing Nodelist File 'NODELIST.100'\n"},
     // Standard output is no terminal here: no progress counters overwrite each other.
     .not_in_console = {"\rZone"},
     // Host 133 was dropped, so it is not subtracted from the independent nodes.
     .console_ends = "\rProcessing Completed Without Errors.\n\n" + report_tail(10, 3, 3, 4, 1, 1, 2, 0, 1),
     .in_errors = {"1.33-OS/2"},
     .outputs = {{"NODELIST.BBS",
                  "REGION 1 30 9600 Zone_One 1-555-555-0001 Somewhere\n"
                  "REGION 10 30 2400 Region_Ten 1-555-555-0010 Place\n"
                  "HOST 132 30 2400 Net_132 1-555-555-1000 Anytown\n"
                  "5 30 2400 Board 1-555-555-1000 City\n"
                  "6 30 2400 Held 1-555-555-1000 City\n"
                  "8 30 2400 Orphan 1-555-555-1000 City\n"
                  "9 30 9600 Fast 1-555-555-1009 City\n"},
                 {"NODELIST.FON",
                  "   1    0   1 555 555 9600 Z CM\n"
                  "  10    0   1 555 555 2400 L -\n"
                  " 132    0   1 555 555 2400 I CM\n"
                  " 132    5   1 555 555 2400 L CM\n"
                  " 132    6   1 555 555 2400 L CM\n"
                  " 133    8   1 555 555 2400 L CM\n"
                  " 133    9   1 555 555 9600 L V32B\n"}}},
    // Coordinators dropped for want of a phone number are listed (every line
    // read counts) but not among the nodes open for mail, so they are not
    // taken off the independent nodes: subtracting them drove the count below zero.
    {.name = "DroppedCoordinatorsAreNotTakenOffTheIndependentNodes",
     .inputs = {{"NODELIST.100",
                 ";A header\n"
                 "Zone,2,Z2,Loc,S,-Unpublished-,2400,\n"  // dropped
                 ",1,Under_Zone,Loc,S,2-555-0001,2400,\n"
                 "Host,200,H200,Loc,S,2-555-0200,2400,\n"
                 ",2,Board,Loc,S,2-555-0002,2400,\n"
                 "Host,201,H201,Loc,S,-Unpublished-,2400,\n"  // dropped
                 ",3,Redirected,Loc,S,-Unpublished-,2400,\n"  // through Host 200's number
                 "Hub,10,Hub10,Loc,S,2-555-0010,2400,\n"
                 "Hub,11,Hub11,Loc,S,-Unpublished-,2400,\n"},  // dropped
                config("noroute\n")},
     .console_ends = report_tail(8, 3, 1, 4, 1, 0, 2, 2, 2),
     .outputs = {{"NODELIST.BBS",
                  "1 0 2400 Under_Zone 2-555-0001 Loc\n"
                  "HOST 200 0 2400 H200 2-555-0200 Loc\n"
                  "2 0 2400 Board 2-555-0002 Loc\n"
                  "3 0 2400 Redirected 2-555-0200 Loc\n"
                  "HUB 10 0 2400 Hub10 2-555-0010 Loc\n"}}},
    // /b sets the baud cap over maxbaud; a zero or unreadable rate is ignored.
    {.name = "BaudSwitchOverridesConfiguredLimit_Zero",
     .inputs = kBaudCapInputs,
     .args = {"/b0"},
     .output_lines = {{"NODELIST.BBS", "9 30 9600 Fast"}}},
    {.name = "BaudSwitchOverridesConfiguredLimit_Unreadable",
     .inputs = kBaudCapInputs,
     .args = {"/bfast"},
     .output_lines = {{"NODELIST.BBS", "9 30 9600 Fast"}}},
    {.name = "BaudSwitchOverridesConfiguredLimit",
     .inputs = kBaudCapInputs,
     .args = {"/b2400"},
     .output_lines = {{"NODELIST.BBS", "REGION 1 30 2400 Zone_One"}, {"NODELIST.BBS", "9 30 2400 Fast"}}},
    {.name = "PointsAndHubsAreCountedAndLabelled",
     .inputs = {{"NODELIST.100",
                 ";A header\n"
                 "Zone,1,Z1,Loc,S,1-555-555-0001,2400,\n"
                 "Host,132,H132,Loc,S,1-555-555-1000,2400,\n"
                 "Hub,20,Hub20,Loc,S,1-555-555-1020,2400,\n"
                 ",21,InHub,Loc,S,-Unpublished-,2400,\n"
                 "Point,1,Pt1,Loc,S,1-555-555-2001,2400,\n"},
                config("node 1:132/500\ngated\n")},
     .console = {"Hub Coordinators Listed      = 1\n"
                 "=======================================\n"
                 "Total Independent Nodes      = 1\n"
                 "Total Points                 = 1\n\n"},
     .outputs = {{"NODELIST.BBS",
                  "REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"
                  "HOST 132 0 2400 H132 1-555-555-1000 Loc\n"
                  "HUB 20 0 2400 Hub20 1-555-555-1020 Loc\n"
                  "21 0 2400 InHub 1-555-555-1020 Loc\n"
                  "POINT 1 0 2400 Pt1 1-555-555-2001 Loc\n"},
                 {"NODELIST.FON",
                  "   1    0   1 555 555 2400 Z -\n"
                  " 132    0   1 555 555 2400 I -\n"
                  " 132   20   1 555 555 2400 H -\n"
                  " 132   21   1 555 555 2400 L -\n"
                  " 132    1   1 555 555 2400 P -\n"}}},
    // The phone groups of NODELIST.FON are those of the number before dialling.
    {.name = "DialAndCostRules",
     .inputs = {kDialList, config(kDialConfig)},
     .console = {"Nodes ReDirected to Host/Hub = 0\n"},
     .outputs = {{"NODELIST.BBS",
                  "REGION 1 30 2400 Z1 9,1-555-123-0001 Loc\n"
                  "HOST 132 30 2400 H 9,1-555-123-1000 Loc\n"
                  "1 0 2400 Local 0142 Loc\n"
                  "GATE 2 30 2400 Long 9,1-555-123-4567 Loc\n"
                  "3 100 1200 Abroad 9,011-44-20-555-1234 Loc\n"
                  "4 0 2400 Unlisted 0404 Loc\n"},
                 {"NODELIST.FON",
                  "   1    0   1 555 123 2400 Z -\n"
                  " 132    0   1 555 123 2400 I -\n"
                  " 132    1   1 555 555 2400 L -\n"
                  " 132    2   1 555 123 2400 G -\n"
                  " 132    3  44  20 555 1200 L -\n"
                  " 132    4   1 555 555 2400 L -\n"}}},
    {.name = "NodashRemovesDashesFromDialledNumbers",
     .inputs = {kDialList, config(std::string(kDialConfig) + "nodash\n")},
     .output_lines = {{"NODELIST.BBS", "GATE 2 30 2400 Long 9,15551234567 Loc\n"},
                      {"NODELIST.BBS", "3 100 1200 Abroad 9,01144205551234 Loc\n"},
                      {"NODELIST.FON", " 132    3  44  20 555 1200 L -\n"}}},
    // Gated style in zone 1 with zones 1, 2, 3: a foreign zone's head line and
    // the ordinary lines right after it are compiled, the rest of the zone only
    // reaches the listings and the sysop list.
    {.name = "GatedStyleKeepsOnlyForeignZoneHeads",
     .inputs = {{"NODELIST.100",
                 ";A header\n"
                 "Zone,1,Z1,Loc,S,1-555-555-0001,2400,\n"
                 ",1,N1,Loc,S,1-555-555-0011,2400,\n"
                 "Zone,2,Z2,Loc,S,2-555-555-0002,2400,\n"
                 ",1,N21,Loc,S,2-555-555-0021,2400,\n"
                 "Region,20,R20,Loc,S,2-555-555-0020,2400,\n"
                 ",2,N22,Loc,S,2-555-555-0022,2400,\n"
                 "Host,200,H200,Loc,S,2-555-555-0200,2400,\n"
                 ",3,N23,Loc,S,2-555-555-0023,2400,\n"
                 "Zone,3,Z3,Loc,S,3-555-555-0003,2400,\n"
                 ",4,N34,Loc,S,3-555-555-0034,2400,\n"
                 "Hub,300,H300,Loc,S,3-555-555-0300,2400,\n"
                 ",5,N35,Loc,S,3-555-555-0035,2400,\n"},
                config("node 1:132/500\ngated\nusezone\n")},
     .console = {"Total Nodes Processed        = 12\n"},
     .outputs = {{"NODELIST.BBS",
                  "ZONE 1 0 2400 Z1 1-555-555-0001 Loc\n"
                  "1 0 2400 N1 1-555-555-0011 Loc\n"
                  "ZONE 2 0 2400 Z2 2-555-555-0002 Loc\n"
                  "1 0 2400 N21 2-555-555-0021 Loc\n"
                  "ZONE 3 0 2400 Z3 3-555-555-0003 Loc\n"
                  "4 0 2400 N34 3-555-555-0034 Loc\n"}}},
    {.name = "CommentsAreCopiedToTheConsole",
     .inputs = {{"NODELIST.100", ";A header\n;S  a note  with blanks\n,1,One,Loc,S,1-555-555-0001,2400,\n"},
                config("comments\n")},
     .console = {";S  a note  with blanks\n", "Total Nodes Processed        = 1\n"}},
    // The report's counters do not wrap at 16 bits.
    {.name = "ReportCountsBeyondSixteenBits",
     .inputs = {{"NODELIST.100", list_beyond_sixteen_bits()}, config("nonodelist\nnoroute\n")},
     .console = {"Total Nodes Processed        = 33002\n"
                 "Nodes Deleted (Down)         = 0\n"
                 "Nodes ReDirected to Host/Hub = 16500\n"
                 "---------------------------------------\n"
                 "Total Nodes Open for mail    = 16502\n",
                 "Total Independent Nodes      = 16500\n"}},
    // Garbage is read to its end without a crash.
    {.name = "BadInputIsProcessedToTheEnd",
     .inputs = {{"NODELIST.100", garbage_list()}, config("node 1:132/500\n")},
     .console = {"Processing Completed Without Errors."},
     .output_lines = {{"NODELIST.BBS", "2 0 2400 Last 1-555-555-0003 Loc\n"},
                      {"NODELIST.BBS", "HOST 4464 0 0 H 1-555-555-1000 Loc\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Compile, GrimvaleRun, ::testing::ValuesIn(kCompileCases), case_name);

// Lists of day 3 and of day 360 (of last year, by the clock), and one whose
// day number is no day.
const std::vector<TextFile> kListsOfTwoYears{{"NODELIST.003", ";A header\n,3,Three,Loc,S,1-555-555-0003,2400,\n"},
                                             {"NODELIST.360", ";A header\n,360,Old,Loc,S,1-555-555-0360,2400,\n"},
                                             {"NODELIST.000", ";A header\n,0,Zero,Loc,S,1-555-555-0000,2400,\n"}};

// Which lists are compiled: the day number, names and their case, added
// lists, difference files, the configuration file and the command line.
const RunCase kListCases[] = {
    // Added lists join this system's zone when the list moves on to the next
    // zone, with their own context starting in that zone.
    {.name = "AddedListsAreSplicedAtTheNextZone",
     .inputs = {{"NODELIST.100",
                 ";A header\n"
                 "Zone,1,Z1,Loc,S,1-555-555-0001,2400,\n"
                 ",1,N1,Loc,S,1-555-555-0011,2400,\n"
                 "Zone,2,Z2,Loc,S,2-555-555-0002,2400,\n"
                 ",1,N21,Loc,S,2-555-555-0021,2400,\n"},
                {"EXTRA.TXT", ",8,Extra,Loc,S,1-555-555-0008,2400,\n"},
                {"MYLIST.TXT", ",7,Mine,Loc,S,1-555-555-0007,2400,\n"},
                {"PRIVATE.TXT", "Host,900,Pvt_Net,Loc,S,1-555-555-0900,2400,\n,9,Secret,Loc,S,-Unpublished-,2400,\n"},
                config("node 1:132/500\nmylist MYLIST.TXT\npvtlist private.txt\n")},
     .args = {"/mextra.txt"},
     .console = {"\nAdding Nodelist File 'EXTRA.TXT' to Zone 1\n", "\nAdding Nodelist File 'MYLIST.TXT' to Zone 1\n",
                 "\nAdding Nodelist File 'PRIVATE.TXT' to Zone 1\n", "\nReturning to finish file 'NODELIST.100'\n"},
     .outputs = {{"NODELIST.BBS",
                  "REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"
                  "1 0 2400 N1 1-555-555-0011 Loc\n"
                  "8 0 2400 Extra 1-555-555-0008 Loc\n"
                  "7 0 2400 Mine 1-555-555-0007 Loc\n"
                  "HOST 900 0 2400 Pvt_Net 1-555-555-0900 Loc\n"
                  "9 0 2400 Secret 1-555-555-0900 Loc\n"
                  "REGION 2 0 2400 Z2 2-555-555-0002 Loc\n"
                  "1 0 2400 N21 2-555-555-0021 Loc\n"}},
     .output_lines = {{"NODELIST.FON", "   1    7   1 555 555 2400 L -\n"}}},
    // When this system's zone is the last one, the added lists are compiled
    // after the main list, each with its first line taken as its header line.
    {.name = "AddedListsAfterTheLastZoneHaveHeaderLines",
     .inputs = {{"NODELIST.100", ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\n"},
                {"MYLIST.TXT", ";A My own list\n,7,Mine,Loc,S,1-555-555-0007,2400,\n"},
                config("node 1:132/500\nmylist MYLIST.TXT\n")},
     .console = {"\nProcessing Nodelist File 'MYLIST.TXT'\n"},
     .not_in_console = {"Returning"},
     .outputs = {{"NODELIST.BBS", "REGION 1 0 2400 Z1 1-555-555-0001 Loc\n7 0 2400 Mine 1-555-555-0007 Loc\n"}}},
    // An unknown switch is named and skipped, a plain argument ignored;
    // without this system's zone the style is the gated one: hubs are labelled.
    {.name = "DefaultsWithoutConfiguration",
     .inputs = {{"NODELIST.100",
                 ";A header\n,1,One,Loc,S,1-555-555-0001,19200,\nHub,2,Two,Loc,S,1-555-555-0002,2400,\n"}},
     .args = {"/X", "NODELIST.123"},
     .console = {"Network Size Report:\n\n"},
     .not_in_console = {"Processing Configuration File", "NODELIST.123"},
     .console_begins = "Don't understand /X\n\n",
     .outputs = {{"NODELIST.BBS", "1 0 9600 One 1-555-555-0001 Loc\nHUB 2 0 2400 Two 1-555-555-0002 Loc\n"}},
     .listing = std::vector<std::string>{"NODELIST.100", "NODELIST.BBS", "NODELIST.FON"}},
    {.name = "NamedListAndNoOutputs",
     .inputs = {{"mylist.txt", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n"}, config("nonodelist\nnoroute\n")},
     .args = {"/nmylist.txt"},
     .console = {"\nProcessing Nodelist File 'MYLIST.TXT'\n", "Total Nodes Processed        = 1\n"},
     .listing = std::vector<std::string>{"GRIMVALE.CFG", "mylist.txt"}},
    {.name = "OtherConfigurationFileAndNoReport",
     .inputs = {kOneNode, {"other.cfg", "noreport\nnoroute\n"}},
     .args = {"-cother.cfg"},
     .console = {"Processing Configuration File 'OTHER.CFG'\n"},
     .not_in_console = {"Network Size Report"},
     .absent = {"NODELIST.FON"}},
    // The newest list by day number: this year's, or last year's while
    // this year's number is still ahead.
    {.name = "DayNumberChoosesTheListToCompile_ThisYears",
     .inputs = kListsOfTwoYears,
     .today = "2027-01-10",
     .console = {"'NODELIST.003'"}},
    {.name = "DayNumberChoosesTheListToCompile_LastYears",
     .inputs = kListsOfTwoYears,
     .today = "2027-01-02",
     .console = {"'NODELIST.360'"}},
    {.name = "ListNamesAreFoundWithoutRegardToCase",
     .inputs = {{"nodelist.105", ";A header\n,105,Lower,Loc,S,1-555-555-0105,2400,\n"},
                {"NODELIST.100", ";A header\n,100,Upper,Loc,S,1-555-555-0100,2400,\n"}},
     .console = {"'NODELIST.105'"},
     .outputs = {{"NODELIST.BBS", "105 0 2400 Lower 1-555-555-0105 Loc\n"}}},
    // The difference file is applied first even when /n names the list.
    {.name = "DifferenceFilesAreAppliedBeforeANamedList",
     .inputs = {{"NODELIST.100", ";A List -- Day number 100 : 0\n,1,One,Loc,S,1-555-555-0001,2400,\n"},
                {"NODEDIFF.107", ";A List -- Day number 100 : 0\nD1\nA1\n;A List -- Day number 107 : 0\nC1\n"},
                {"OTHER.LST", ";A header\n,9,Nine,Loc,S,1-555-555-0009,2400,\n"}},
     .args = {"/nother.lst"},
     .console = {"Applying 'NODEDIFF.107' to 'NODELIST.100'\n", "\nProcessing Nodelist File 'OTHER.LST'\n"},
     .outputs = {{"NODELIST.BBS", "9 0 2400 Nine 1-555-555-0009 Loc\n"}},
     .present = {"NODELIST.107"}},
    // What was written before the missing list stays on disk.
    {.name = "MissingListOfTheChainEndsWithStatusOne",
     .inputs = {{"NODELIST.100",
                 ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\nZone,2,Z2,Loc,S,2-555-555-0002,2400,\n"},
                config("node 1:132/500\nmylist MISSING.TXT\n")},
     .status = 1,
     .console = {"\rCould not open Nodelist File 'MISSING.TXT' - Exiting\n"},
     .outputs = {{"NODELIST.BBS", "REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Lists, GrimvaleRun, ::testing::ValuesIn(kListCases), case_name);

// Outputs that cannot be made: which end the run with status 1 and which are
// left out with their message.
const RunCase kOutputFailureCases[] = {
    {.name = "NoNodelistEndsWithStatusOne",
     .inputs = {{"NODELIST.000", ";A header\n"}, {"NODELIST.TXT", ";A header\n"}},
     .status = 1,
     .console = {"\n\nCannot find a valid NODELIST.xxx file - Exiting\n\n"},
     .absent = {"NODELIST.BBS"}},
    {.name = "UncreatableNodelistBbsEndsWithStatusOne",
     .inputs = {kOneNode},
     .dirs = {"NODELIST.BBS"},
     .status = 1,
     .console = {"Error opening output file\n"},
     .not_in_console = {"Processing Nodelist File"}},
    {.name = "UnopenableFonIsLeftOut",
     .inputs = {kOneNode},
     .dirs = {"NODELIST.FON"},
     .console = {"Error opening NODELIST.FON - not generated\n"},
     .outputs = {kOneNodeBbs}},
    // Each output that cannot be created is left out with its message; a data
    // file whose index failed is closed again unwritten.
    {.name = "OutputsThatCannotBeCreatedAreLeftOut",
     .inputs = {kOneNode, config("version6\nversion5\nquillist\ntbbslist\nquickbbslist\n")},
     .dirs = {"NODELIST.IDX", "NETLIST.DOG", "QNL_IDX.BBS"},
     .console = {"Error opening NODELIST.IDX - NODELIST.DAT not generated\n"
                 "Error opening NODELIST.IDX - NODELIST.SYS not generated\n"
                 "Error opening NODELIST.IDX - NODELIST.EXT not generated\n"
                 "Error opening NETLIST.DOG - NODELIST.DOG not generated\n",
                 "Error opening QNL_IDX.BBS - QNL_DAT.BBS not generated\n"},
     .outputs = {{"NODELIST.DAT", ""},
                 {"NODELIST.SYS", ""},
                 {"NODELIST.EXT", ""},
                 {"NODELIST.DOG", ""},
                 {"QNL_DAT.BBS", ""},
                 kOneNodeBbs},
     .absent = {"INDEX.DOG"}},
    // The old sysop list is kept when the work file cannot be made.
    {.name = "UncreatableSysopWorkFileSkipsTheSort",
     .inputs = {{"NODELIST.100", ";A header\n,1,One,Loc,Jo_Sysop,1-555-555-0001,2400,\n"},
                config("interlist\n"),
                {"FIDOUSER.LST", "old list\n"}},
     .dirs = {"FIDOUSER.$$1"},
     .console = {"Error opening FIDOUSER.$$1 - not generated\n"},
     .not_in_console = {"Sorting SysOp Name Data"},
     .outputs = {{"FIDOUSER.LST", "old list\n"}}},
    {.name = "WriteFailureIsNotReportedAsSuccess",
     .inputs = {kOneNode},
     .links = {{"NODELIST.BBS", "/dev/full"}},
     .status = 1,
     .console = {"Error writing NODELIST.BBS - the file is incomplete\n"},
     .not_in_console = {"Processing Completed Without Errors."}},
};

INSTANTIATE_TEST_SUITE_P(OutputFailures, GrimvaleRun, ::testing::ValuesIn(kOutputFailureCases), case_name);

}  // namespace
