// End-to-end runs of the grimvale binary on small nodelists: line handling,
// dialling and cost rules, zone scope, added lists, report and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace {

constexpr const char* kToday = "2026-04-20";  // day 110: NODELIST.100 is the newest

class GrimvaleRun : public ::testing::Test {
 protected:
  void write_list(const std::string& name, const std::string& lines) { box_.write_dos_text(name, lines); }
  void write_config(const std::string& lines) { box_.write_dos_text("GRIMVALE.CFG", lines); }

  e2e::RunResult run(std::vector<std::string> args = {}) {
    e2e::RunOptions options;
    options.args = std::move(args);
    options.env["DOS_CLOCK"] = kToday;
    return box_.run(GRIMVALE_BIN, options);
  }
  std::string bbs() const { return box_.read("NODELIST.BBS"); }
  std::string fon() const { return box_.read("NODELIST.FON"); }

  e2e::Sandbox box_;
};

// Zone, Region and Host lines; nodes dropped before any coordinator, redirected
// to their coordinator's phone, Hold and Down lines; the baud cap.
const char* const kHierarchyList =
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
    ",9,Fast,City,Speedy,1-555-555-1009,19200,V32b\n";

const char* const kHierarchyConfig =
    "node 1:132/500\n"
    "country 1-\n"
    "cost 30 100\n"
    "end\n";

TEST_F(GrimvaleRun, HierarchyRedirectsDropsAndReport) {
  write_list("NODELIST.100", kHierarchyList);
  write_config(kHierarchyConfig);
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 30 9600 Zone_One 1-555-555-0001 Somewhere\n"
                             "REGION 10 30 2400 Region_Ten 1-555-555-0010 Place\n"
                             "HOST 132 30 2400 Net_132 1-555-555-1000 Anytown\n"
                             "5 30 2400 Board 1-555-555-1000 City\n"
                             "6 30 2400 Held 1-555-555-1000 City\n"
                             "8 30 2400 Orphan 1-555-555-1000 City\n"
                             "9 30 9600 Fast 1-555-555-1009 City\n"));
  EXPECT_EQ(fon(), e2e::crlf("   1    0   1 555 555 9600 Z CM\n"
                             "  10    0   1 555 555 2400 L -\n"
                             " 132    0   1 555 555 2400 I CM\n"
                             " 132    5   1 555 555 2400 L CM\n"
                             " 132    6   1 555 555 2400 L CM\n"
                             " 133    8   1 555 555 2400 L CM\n"
                             " 133    9   1 555 555 9600 L V32B\n"));
  EXPECT_NE(result.out.find("Processing Configuration File 'GRIMVALE.CFG'\n"), std::string::npos);
  EXPECT_NE(result.out.find("\nProcessing Nodelist File 'NODELIST.100'\n"), std::string::npos);
  // Standard output is no terminal here: no progress counters overwrite each other.
  EXPECT_EQ(result.out.find("\rZone"), std::string::npos);
  const std::string report =
      "\rProcessing Completed Without Errors.\n\n"
      "Network Size Report:\n\n"
      "Total Nodes Processed        = 10\n"
      "Nodes Deleted (Down)         = 3\n"
      "Nodes ReDirected to Host/Hub = 3\n"
      "---------------------------------------\n"
      "Total Nodes Open for mail    = 4\n"
      "Zone Coordinators Listed     = 1\n"
      "Regional Coordinators Listed = 1\n"
      "Network Coordinators Listed  = 2\n"
      "Hub Coordinators Listed      = 0\n"
      "=======================================\n"
      "Total Independent Nodes      = 1\n"  // Host 133 was dropped, so it is not subtracted
      "\n";
  ASSERT_GE(result.out.size(), report.size());
  EXPECT_EQ(result.out.substr(result.out.size() - report.size()), report);
  EXPECT_NE(result.err.find("1.33-OS/2"), std::string::npos);
}

// Coordinators dropped for want of a phone number are listed (every line
// read counts) but not among the nodes open for mail, so they are not taken
// off the independent nodes: subtracting them drove the count below zero.
TEST_F(GrimvaleRun, DroppedCoordinatorsAreNotTakenOffTheIndependentNodes) {
  write_list("NODELIST.100",
             ";A header\n"
             "Zone,2,Z2,Loc,S,-Unpublished-,2400,\n"        // dropped
             ",1,Under_Zone,Loc,S,2-555-0001,2400,\n"
             "Host,200,H200,Loc,S,2-555-0200,2400,\n"
             ",2,Board,Loc,S,2-555-0002,2400,\n"
             "Host,201,H201,Loc,S,-Unpublished-,2400,\n"    // dropped
             ",3,Redirected,Loc,S,-Unpublished-,2400,\n"    // through Host 200's number
             "Hub,10,Hub10,Loc,S,2-555-0010,2400,\n"
             "Hub,11,Hub11,Loc,S,-Unpublished-,2400,\n");   // dropped
  write_config("noroute\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("1 0 2400 Under_Zone 2-555-0001 Loc\n"
                             "HOST 200 0 2400 H200 2-555-0200 Loc\n"
                             "2 0 2400 Board 2-555-0002 Loc\n"
                             "3 0 2400 Redirected 2-555-0200 Loc\n"
                             "HUB 10 0 2400 Hub10 2-555-0010 Loc\n"));
  const std::string report =
      "Network Size Report:\n\n"
      "Total Nodes Processed        = 8\n"
      "Nodes Deleted (Down)         = 3\n"
      "Nodes ReDirected to Host/Hub = 1\n"
      "---------------------------------------\n"
      "Total Nodes Open for mail    = 4\n"
      "Zone Coordinators Listed     = 1\n"
      "Regional Coordinators Listed = 0\n"
      "Network Coordinators Listed  = 2\n"
      "Hub Coordinators Listed      = 2\n"
      "=======================================\n"
      "Total Independent Nodes      = 2\n"
      "\n";
  ASSERT_GE(result.out.size(), report.size());
  EXPECT_EQ(result.out.substr(result.out.size() - report.size()), report);
}

TEST_F(GrimvaleRun, BaudSwitchOverridesConfiguredLimit) {
  write_list("NODELIST.100", kHierarchyList);
  write_config(std::string(kHierarchyConfig) + "maxbaud 9600\n");
  for (const char* ignored : {"/b0", "/bfast"}) {
    ASSERT_EQ(run({ignored}).status, 0);
    EXPECT_NE(bbs().find("9 30 9600 Fast"), std::string::npos) << ignored;
  }
  ASSERT_EQ(run({"/b2400"}).status, 0);
  EXPECT_NE(bbs().find("REGION 1 30 2400 Zone_One"), std::string::npos);
  EXPECT_NE(bbs().find("9 30 2400 Fast"), std::string::npos);
}

TEST_F(GrimvaleRun, PointsAndHubsAreCountedAndLabelled) {
  write_list("NODELIST.100",
             ";A header\n"
             "Zone,1,Z1,Loc,S,1-555-555-0001,2400,\n"
             "Host,132,H132,Loc,S,1-555-555-1000,2400,\n"
             "Hub,20,Hub20,Loc,S,1-555-555-1020,2400,\n"
             ",21,InHub,Loc,S,-Unpublished-,2400,\n"
             "Point,1,Pt1,Loc,S,1-555-555-2001,2400,\n");
  write_config("node 1:132/500\ngated\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"
                             "HOST 132 0 2400 H132 1-555-555-1000 Loc\n"
                             "HUB 20 0 2400 Hub20 1-555-555-1020 Loc\n"
                             "21 0 2400 InHub 1-555-555-1020 Loc\n"
                             "POINT 1 0 2400 Pt1 1-555-555-2001 Loc\n"));
  EXPECT_EQ(fon(), e2e::crlf("   1    0   1 555 555 2400 Z -\n"
                             " 132    0   1 555 555 2400 I -\n"
                             " 132   20   1 555 555 2400 H -\n"
                             " 132   21   1 555 555 2400 L -\n"
                             " 132    1   1 555 555 2400 P -\n"));
  EXPECT_NE(result.out.find("Hub Coordinators Listed      = 1\n"
                            "=======================================\n"
                            "Total Independent Nodes      = 1\n"
                            "Total Points                 = 1\n\n"),
            std::string::npos);
}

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

const char* const kDialList =
    ";A header\n"
    "Zone,1,Z1,Loc,S,1-555-123-0001,2400,\n"
    "Host,132,H,Loc,S,1-555-123-1000,2400,\n"
    ",1,Local,Loc,S,1-555-555-0142,2400,\n"
    ",2,Long,Loc,S,1-555-123-4567,2400,\n"
    ",3,Abroad,Loc,S,44-20-555-1234,2400,\n"
    ",4,Unlisted,Loc,S,-Unpublished-,2400,\n";

TEST_F(GrimvaleRun, DialAndCostRules) {
  write_list("NODELIST.100", kDialList);
  write_config(kDialConfig);
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 30 2400 Z1 9,1-555-123-0001 Loc\n"
                             "HOST 132 30 2400 H 9,1-555-123-1000 Loc\n"
                             "1 0 2400 Local 0142 Loc\n"
                             "GATE 2 30 2400 Long 9,1-555-123-4567 Loc\n"
                             "3 100 1200 Abroad 9,011-44-20-555-1234 Loc\n"
                             "4 0 2400 Unlisted 0404 Loc\n"));
  // The phone groups are those of the number before dialling.
  EXPECT_EQ(fon(), e2e::crlf("   1    0   1 555 123 2400 Z -\n"
                             " 132    0   1 555 123 2400 I -\n"
                             " 132    1   1 555 555 2400 L -\n"
                             " 132    2   1 555 123 2400 G -\n"
                             " 132    3  44  20 555 1200 L -\n"
                             " 132    4   1 555 555 2400 L -\n"));
  EXPECT_NE(result.out.find("Nodes ReDirected to Host/Hub = 0\n"), std::string::npos);
}

TEST_F(GrimvaleRun, NodashRemovesDashesFromDialledNumbers) {
  write_list("NODELIST.100", kDialList);
  write_config(std::string(kDialConfig) + "nodash\n");
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(bbs().find("GATE 2 30 2400 Long 9,15551234567 Loc\r\n"), std::string::npos);
  EXPECT_NE(bbs().find("3 100 1200 Abroad 9,01144205551234 Loc\r\n"), std::string::npos);
  EXPECT_NE(fon().find(" 132    3  44  20 555 1200 L -\r\n"), std::string::npos);
}

// Gated style in zone 1 with zones 1, 2, 3: a foreign zone's head line and
// the ordinary lines right after it are compiled, the rest of the zone only
// reaches the listings and the sysop list.
TEST_F(GrimvaleRun, GatedStyleKeepsOnlyForeignZoneHeads) {
  write_list("NODELIST.100",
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
             ",5,N35,Loc,S,3-555-555-0035,2400,\n");
  write_config("node 1:132/500\ngated\nusezone\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("ZONE 1 0 2400 Z1 1-555-555-0001 Loc\n"
                             "1 0 2400 N1 1-555-555-0011 Loc\n"
                             "ZONE 2 0 2400 Z2 2-555-555-0002 Loc\n"
                             "1 0 2400 N21 2-555-555-0021 Loc\n"
                             "ZONE 3 0 2400 Z3 3-555-555-0003 Loc\n"
                             "4 0 2400 N34 3-555-555-0034 Loc\n"));
  EXPECT_NE(result.out.find("Total Nodes Processed        = 12\n"), std::string::npos);
}

// Added lists join this system's zone when the list moves on to the next
// zone, with their own context starting in that zone.
TEST_F(GrimvaleRun, AddedListsAreSplicedAtTheNextZone) {
  write_list("NODELIST.100",
             ";A header\n"
             "Zone,1,Z1,Loc,S,1-555-555-0001,2400,\n"
             ",1,N1,Loc,S,1-555-555-0011,2400,\n"
             "Zone,2,Z2,Loc,S,2-555-555-0002,2400,\n"
             ",1,N21,Loc,S,2-555-555-0021,2400,\n");
  write_list("EXTRA.TXT", ",8,Extra,Loc,S,1-555-555-0008,2400,\n");
  write_list("MYLIST.TXT", ",7,Mine,Loc,S,1-555-555-0007,2400,\n");
  write_list("PRIVATE.TXT", "Host,900,Pvt_Net,Loc,S,1-555-555-0900,2400,\n,9,Secret,Loc,S,-Unpublished-,2400,\n");
  write_config("node 1:132/500\nmylist MYLIST.TXT\npvtlist private.txt\n");
  const e2e::RunResult result = run({"/mextra.txt"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"
                             "1 0 2400 N1 1-555-555-0011 Loc\n"
                             "8 0 2400 Extra 1-555-555-0008 Loc\n"
                             "7 0 2400 Mine 1-555-555-0007 Loc\n"
                             "HOST 900 0 2400 Pvt_Net 1-555-555-0900 Loc\n"
                             "9 0 2400 Secret 1-555-555-0900 Loc\n"
                             "REGION 2 0 2400 Z2 2-555-555-0002 Loc\n"
                             "1 0 2400 N21 2-555-555-0021 Loc\n"));
  EXPECT_NE(fon().find("   1    7   1 555 555 2400 L -\r\n"), std::string::npos);
  const std::string messages = result.out;
  const auto extra = messages.find("\nAdding Nodelist File 'EXTRA.TXT' to Zone 1\n");
  const auto mine = messages.find("\nAdding Nodelist File 'MYLIST.TXT' to Zone 1\n");
  const auto secret = messages.find("\nAdding Nodelist File 'PRIVATE.TXT' to Zone 1\n");
  const auto back = messages.find("\nReturning to finish file 'NODELIST.100'\n");
  ASSERT_NE(extra, std::string::npos) << messages;
  ASSERT_NE(mine, std::string::npos);
  ASSERT_NE(secret, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(extra, mine);
  EXPECT_LT(mine, secret);
  EXPECT_LT(secret, back);
}

// When this system's zone is the last one, the added lists are compiled
// after the main list, each with its first line taken as its header line.
TEST_F(GrimvaleRun, AddedListsAfterTheLastZoneHaveHeaderLines) {
  write_list("NODELIST.100", ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\n");
  write_list("MYLIST.TXT", ";A My own list\n,7,Mine,Loc,S,1-555-555-0007,2400,\n");
  write_config("node 1:132/500\nmylist MYLIST.TXT\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 0 2400 Z1 1-555-555-0001 Loc\n7 0 2400 Mine 1-555-555-0007 Loc\n"));
  EXPECT_NE(result.out.find("\nProcessing Nodelist File 'MYLIST.TXT'\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Returning"), std::string::npos);
}

TEST_F(GrimvaleRun, DefaultsWithoutConfiguration) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,19200,\nHub,2,Two,Loc,S,1-555-555-0002,2400,\n");
  const e2e::RunResult result = run({"/X", "NODELIST.123"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.rfind("Don't understand /X\n\n", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find("Processing Configuration File"), std::string::npos);
  EXPECT_EQ(result.out.find("NODELIST.123"), std::string::npos);
  EXPECT_NE(result.out.find("Network Size Report:\n\n"), std::string::npos);
  // Without this system's zone the style is the gated one: hubs are labelled.
  EXPECT_EQ(bbs(), e2e::crlf("1 0 9600 One 1-555-555-0001 Loc\nHUB 2 0 2400 Two 1-555-555-0002 Loc\n"));
  EXPECT_EQ(box_.list(), (std::vector<std::string>{"NODELIST.100", "NODELIST.BBS", "NODELIST.FON"}));
}

TEST_F(GrimvaleRun, NamedListAndNoOutputs) {
  write_list("mylist.txt", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  write_config("nonodelist\nnoroute\n");
  const e2e::RunResult result = run({"/nmylist.txt"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("\nProcessing Nodelist File 'MYLIST.TXT'\n"), std::string::npos);
  EXPECT_NE(result.out.find("Total Nodes Processed        = 1\n"), std::string::npos);
  EXPECT_EQ(box_.list(), (std::vector<std::string>{"GRIMVALE.CFG", "mylist.txt"}));
}

TEST_F(GrimvaleRun, OtherConfigurationFileAndNoReport) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  box_.write_dos_text("other.cfg", "noreport\nnoroute\n");
  const e2e::RunResult result = run({"-cother.cfg"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Processing Configuration File 'OTHER.CFG'\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Network Size Report"), std::string::npos);
  EXPECT_FALSE(box_.exists("NODELIST.FON"));
}

TEST_F(GrimvaleRun, DayNumberChoosesTheListToCompile) {
  write_list("NODELIST.003", ";A header\n,3,Three,Loc,S,1-555-555-0003,2400,\n");
  write_list("NODELIST.360", ";A header\n,360,Old,Loc,S,1-555-555-0360,2400,\n");
  write_list("NODELIST.000", ";A header\n,0,Zero,Loc,S,1-555-555-0000,2400,\n");
  e2e::RunOptions options;
  options.env["DOS_CLOCK"] = "2027-01-10";
  e2e::RunResult result = box_.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("'NODELIST.003'"), std::string::npos);
  options.env["DOS_CLOCK"] = "2027-01-02";
  result = box_.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("'NODELIST.360'"), std::string::npos);
}

TEST_F(GrimvaleRun, ListNamesAreFoundWithoutRegardToCase) {
  write_list("nodelist.105", ";A header\n,105,Lower,Loc,S,1-555-555-0105,2400,\n");
  write_list("NODELIST.100", ";A header\n,100,Upper,Loc,S,1-555-555-0100,2400,\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("'NODELIST.105'"), std::string::npos);
  EXPECT_EQ(bbs(), e2e::crlf("105 0 2400 Lower 1-555-555-0105 Loc\n"));
}

// Whole-world lists hold more entries than a 16-bit counter can count; the
// report's counters do not wrap.
TEST_F(GrimvaleRun, ReportCountsBeyondSixteenBits) {
  std::string list = ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\nHost,132,H,Loc,S,1-555-555-1000,2400,\n";
  for (int i = 1; i <= 33000; ++i) list += (i % 2 == 0 ? ",1,B,L,S,-Unpublished-,300,\n" : ",1,B,L,S,1-5,300,\n");
  write_list("NODELIST.100", list);
  write_config("nonodelist\nnoroute\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Total Nodes Processed        = 33002\n"
                            "Nodes Deleted (Down)         = 0\n"
                            "Nodes ReDirected to Host/Hub = 16500\n"
                            "---------------------------------------\n"
                            "Total Nodes Open for mail    = 16502\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Total Independent Nodes      = 16500\n"), std::string::npos);
}

TEST_F(GrimvaleRun, NoNodelistEndsWithStatusOne) {
  write_list("NODELIST.000", ";A header\n");
  write_list("NODELIST.TXT", ";A header\n");
  const e2e::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\n\nCannot find a valid NODELIST.xxx file - Exiting\n\n"), std::string::npos);
  EXPECT_FALSE(box_.exists("NODELIST.BBS"));
}

TEST_F(GrimvaleRun, UncreatableNodelistBbsEndsWithStatusOne) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  box_.mkdir("NODELIST.BBS");
  const e2e::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Error opening output file\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Processing Nodelist File"), std::string::npos);
}

TEST_F(GrimvaleRun, UnopenableFonIsLeftOut) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  box_.mkdir("NODELIST.FON");
  const e2e::RunResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Error opening NODELIST.FON - not generated\n"), std::string::npos);
  EXPECT_EQ(bbs(), e2e::crlf("1 0 2400 One 1-555-555-0001 Loc\n"));
}

// Each output that cannot be created is left out with its message; a data
// file whose index failed is closed again unwritten.
TEST_F(GrimvaleRun, OutputsThatCannotBeCreatedAreLeftOut) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  write_config("version6\nversion5\nquillist\ntbbslist\nquickbbslist\n");
  for (const char* blocked : {"NODELIST.IDX", "NETLIST.DOG", "QNL_IDX.BBS"}) box_.mkdir(blocked);
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Error opening NODELIST.IDX - NODELIST.DAT not generated\n"
                            "Error opening NODELIST.IDX - NODELIST.SYS not generated\n"
                            "Error opening NODELIST.IDX - NODELIST.EXT not generated\n"
                            "Error opening NETLIST.DOG - NODELIST.DOG not generated\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Error opening QNL_IDX.BBS - QNL_DAT.BBS not generated\n"), std::string::npos);
  for (const char* unwritten : {"NODELIST.DAT", "NODELIST.SYS", "NODELIST.EXT", "NODELIST.DOG", "QNL_DAT.BBS"}) {
    EXPECT_EQ(box_.read(unwritten), "") << unwritten;
  }
  EXPECT_FALSE(box_.exists("INDEX.DOG"));
  EXPECT_EQ(bbs(), e2e::crlf("1 0 2400 One 1-555-555-0001 Loc\n"));
}

TEST_F(GrimvaleRun, UncreatableSysopWorkFileSkipsTheSort) {
  write_list("NODELIST.100", ";A header\n,1,One,Loc,Jo_Sysop,1-555-555-0001,2400,\n");
  write_config("interlist\n");
  box_.mkdir("FIDOUSER.$$1");
  box_.write("FIDOUSER.LST", "old list\r\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Error opening FIDOUSER.$$1 - not generated\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Sorting SysOp Name Data"), std::string::npos);
  EXPECT_EQ(box_.read("FIDOUSER.LST"), "old list\r\n");
}

// The difference file is applied first even when /n names the list.
TEST_F(GrimvaleRun, DifferenceFilesAreAppliedBeforeANamedList) {
  write_list("NODELIST.100", ";A List -- Day number 100 : 0\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  write_list("NODEDIFF.107", ";A List -- Day number 100 : 0\nD1\nA1\n;A List -- Day number 107 : 0\nC1\n");
  write_list("OTHER.LST", ";A header\n,9,Nine,Loc,S,1-555-555-0009,2400,\n");
  const e2e::RunResult result = run({"/nother.lst"});
  ASSERT_EQ(result.status, 0) << result.out;
  const auto applied = result.out.find("Applying 'NODEDIFF.107' to 'NODELIST.100'\n");
  const auto compiled = result.out.find("\nProcessing Nodelist File 'OTHER.LST'\n");
  ASSERT_NE(applied, std::string::npos) << result.out;
  ASSERT_NE(compiled, std::string::npos);
  EXPECT_LT(applied, compiled);
  EXPECT_TRUE(box_.exists("NODELIST.107"));
  EXPECT_EQ(bbs(), e2e::crlf("9 0 2400 Nine 1-555-555-0009 Loc\n"));
}

TEST_F(GrimvaleRun, MissingListOfTheChainEndsWithStatusOne) {
  write_list("NODELIST.100",
             ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\nZone,2,Z2,Loc,S,2-555-555-0002,2400,\n");
  write_config("node 1:132/500\nmylist MISSING.TXT\n");
  const e2e::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\rCould not open Nodelist File 'MISSING.TXT' - Exiting\n"), std::string::npos);
  // What was written before stays on disk.
  EXPECT_EQ(bbs(), e2e::crlf("REGION 1 0 2400 Z1 1-555-555-0001 Loc\n"));
}

TEST_F(GrimvaleRun, WriteFailureIsNotReportedAsSuccess) {
  if (!e2e::fs::exists("/dev/full")) GTEST_SKIP() << "skipped: /dev/full not present";
  write_list("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  e2e::fs::create_symlink("/dev/full", box_.path("NODELIST.BBS"));
  const e2e::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Error writing NODELIST.BBS - the file is incomplete\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Processing Completed Without Errors."), std::string::npos);
}

TEST_F(GrimvaleRun, CommentsAreCopiedToTheConsole) {
  write_list("NODELIST.100", ";A header\n;S  a note  with blanks\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  write_config("comments\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(";S  a note  with blanks\n"), std::string::npos);
  EXPECT_NE(result.out.find("Total Nodes Processed        = 1\n"), std::string::npos);
}

// Garbage must be read to its end without a crash: binary bytes, over-long
// lines and fields, missing fields, numbers beyond 16 bits.
TEST_F(GrimvaleRun, BadInputIsProcessedToTheEnd) {
  std::string list = ";A header\nZone,1,Z1,Loc,S,1-555-555-0001,2400,\n";
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256 == 0x1A ? 'x' : (i * 37 + 11) % 256));
  list += garbage + "\n";
  list += "," + std::string(400, '9') + "," + std::string(300, 'N') + ",L,S,1-" + std::string(200, '5') + ",99999999,F\n";
  list += "Host,70000,H,Loc,S,1-555-555-1000,-5,\n";
  list += ",\n\n,,,,,,,,,,,,\nHost\n";
  list += "," + std::string(130, ' ') + "1,Spaced,Loc,S,1-555-555-0002,2400," + std::string(300, 'F') + "\n";
  list += ",2,Last,Loc,S,1-555-555-0003,2400,\n";
  write_list("NODELIST.100", list);
  write_config("node 1:132/500\n");
  const e2e::RunResult result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  const std::string out = bbs();
  EXPECT_NE(out.find("2 0 2400 Last 1-555-555-0003 Loc\r\n"), std::string::npos);
  EXPECT_NE(out.find("HOST 4464 0 0 H 1-555-555-1000 Loc\r\n"), std::string::npos);
  EXPECT_NE(result.out.find("Processing Completed Without Errors."), std::string::npos);
}

}  // namespace
