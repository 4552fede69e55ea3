// The indexed nodelists and the difference step as a whole run of grimvale
// writes them: the shared index, the header records, one record per kept
// line in every file, and the flags as the phone list leaves them.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/crc16.h"
#include "grimvale/record_fields.h"

namespace {

using grimvale::fields::get_i16;
using grimvale::fields::get_text;
using grimvale::fields::get_u16;

// One line of each kind the tests tell apart: zone, region, host, hub, plain node, down node and
// point. Node 500 has a name longer than the name fields and four flags; node 501 has none, so a
// flag found on it comes from the configuration.
const char* const kNodelist =
    ";A Testnet Nodelist for Friday -- Day number 360 : 00000\n"
    "Zone,1,Zone_One,Anytown,Zed_Sysop,1-555-555-0001,9600,CM\n"
    "Region,14,Region_14,Anytown,Reg_Sysop,1-555-555-0014,2400,\n"
    "Host,132,Net_132,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n"
    "Hub,100,Hub_100,Anytown,Hub_Sysop,1-555-555-1100,9600,XA\n"
    ",500,A_Very_Long_System_Name_That_Goes_On_And_On,Some_Town,Al_Sysop,1-555-555-1500,9600,CM,XA,V32b,HST\n"
    ",501,Board,Elsewhere,Bo_Sysop,1-555-555-1501,2400,\n"
    "Down,502,Gone,Elsewhere,Dn_Sysop,1-555-555-1502,2400,\n"
    "Point,1,Point_One,Anytown,Pt_Sysop,1-555-555-1503,2400,\n"
    "Zone,2,Zone_Two,Europe,Zz_Sysop,44-555-0002,9600,\n";
// Ten lines less the ";" heading and the Down line. Each binary file holds one record more than
// this, because record 0 is its header.
constexpr std::size_t kKeptLines = 8;  // the Down line is dropped

// Rewrites the configuration on every call, so a test can run twice in one sandbox. The fixed
// clock stands one day after list 360 and keeps the choice of list independent of the real date.
e2e::RunResult compile(const e2e::Sandbox& box, const std::string& config) {
  box.write_dos_text("GRIMVALE.CFG", config);
  e2e::RunOptions options;
  options.env["DOS_CLOCK"] = "2026-12-27";  // day 361
  return box.run(GRIMVALE_BIN, options);
}

// Copies out fixed-size record n, counting the header as 0. Nothing is checked against the file's
// end, so callers assert the file size first.
std::vector<std::uint8_t> record(const std::vector<std::uint8_t>& file, std::size_t size, std::size_t n) {
  return {file.begin() + static_cast<std::ptrdiff_t>(n * size),
          file.begin() + static_cast<std::ptrdiff_t>((n + 1) * size)};
}

// Line n of the kept lines must be record n in all four files; the checks below rely on that to
// find node 500 at record 5 everywhere.
TEST(IndexedFiles, AllThreeShareOneIndexWithOneEntryPerKeptLine) {
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.360", kNodelist);
  const auto result = compile(box, "version6\nversion5\nquillist\nusezone\npassword 132/500 AbcdefGHIJ\ncm 132/501\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const auto idx = box.read_bytes("NODELIST.IDX");
  const auto dat = box.read_bytes("NODELIST.DAT");
  const auto sys = box.read_bytes("NODELIST.SYS");
  const auto ext = box.read_bytes("NODELIST.EXT");
  ASSERT_EQ(idx.size(), 4 * (1 + kKeptLines));
  ASSERT_EQ(dat.size(), 128 * (1 + kKeptLines));
  ASSERT_EQ(sys.size(), 108 * (1 + kKeptLines));
  ASSERT_EQ(ext.size(), 16 * (1 + kKeptLines));

  // The index: its header as NODELIST.DAT opened it, then (node, net) per line.
  const std::vector<std::pair<int, int>> entries = {{5, -1},    {-2, 1},    {-1, 14}, {0, 132}, {100, 132},
                                                    {500, 132}, {501, 132}, {1, 132}, {-2, 2}};
  // Lines that head a segment carry a marker as their node: -2 for a zone under usezone, -1 for a
  // region, 0 for a host. The point goes in under its own number 1 in net 132.
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const auto e = record(idx, 4, n);
    EXPECT_EQ(get_i16(e, 0), entries[n].first) << "entry " << n;
    EXPECT_EQ(get_i16(e, 2), entries[n].second) << "entry " << n;
  }

  // Header records.
  EXPECT_EQ(get_i16(record(dat, 128, 0), 0), -1);
  EXPECT_EQ(get_i16(record(dat, 128, 0), 2), 6);
  EXPECT_EQ(get_text(record(dat, 128, 0), 6, 34), "Grimvale");
  EXPECT_EQ(get_i16(record(sys, 108, 0), 0), 5);
  EXPECT_EQ(get_text(record(sys, 108, 0), 8, 20), "Grimvale");
  EXPECT_EQ(get_text(record(ext, 16, 0), 0, 16), "Grimvale");

  // Record n of every file describes the same line as index entry n.
  const auto host = record(dat, 128, 3);
  // NODELIST.DAT puts the net first and the node second, the reverse of the index and of
  // NODELIST.SYS.
  EXPECT_EQ(get_i16(host, 0), 132);
  EXPECT_EQ(get_i16(host, 2), 0);
  // 0x0010 for CM joined with 0x0002 for a host. The region, hub and point below have no CM and
  // show their kind's bit alone; the zone adds 0x0008 to CM.
  EXPECT_EQ(get_u16(host, 124), 0x0012);
  EXPECT_EQ(get_u16(record(dat, 128, 1), 124), 0x0018);  // Zone with CM
  EXPECT_EQ(get_u16(record(dat, 128, 2), 124), 0x0004);
  EXPECT_EQ(get_u16(record(dat, 128, 4), 124), 0x0001);
  EXPECT_EQ(get_u16(record(dat, 128, 7), 124), 0x1000);

  const auto node500 = record(dat, 128, 5);
  EXPECT_EQ(get_i16(node500, 0), 132);
  EXPECT_EQ(get_i16(node500, 2), 500);
  // Underscores become spaces, and a 34-byte field keeps 33 characters: "A Very Long System Name
  // That Goes".
  EXPECT_EQ(get_text(node500, 6, 34), std::string("A Very Long System Name That Goes On And On").substr(0, 33));
  EXPECT_EQ(get_text(node500, 40, 40), "1-555-555-1500");
  EXPECT_EQ(get_text(node500, 80, 30), "Some Town");
  // The ten-letter password from the configuration is stored in lower case and cut to eight
  // letters.
  EXPECT_EQ(std::string(node500.begin() + 110, node500.begin() + 118), "abcdefgh");
  EXPECT_EQ(get_i16(node500, 120), 100);  // in hub 100
  // The speed is held in one byte as a multiple of 300: 32 * 300 = 9600. NODELIST.SYS below holds
  // the plain 9600 in two bytes.
  EXPECT_EQ(node500[122], 32);            // 9600 baud
  EXPECT_EQ(node500[123], 0x05);          // flags upper-cased by NODELIST.FON: no "V32b"
  EXPECT_EQ(get_u16(node500, 124), 0x0010);
  EXPECT_EQ(get_u16(record(dat, 128, 6), 124), 0x0010);  // CM from the configuration

  const auto sys500 = record(sys, 108, 5);
  EXPECT_EQ(get_i16(sys500, 0), 500);
  EXPECT_EQ(get_i16(sys500, 2), 132);
  EXPECT_EQ(get_i16(sys500, 6), 9600);
  // The 20-byte field keeps 19 characters, so the expected text ends in the space after "System".
  EXPECT_EQ(get_text(sys500, 8, 20), std::string("A Very Long System Name").substr(0, 19));
  // Nine letters of town, its zero, "!" and seven letters of password make 18 bytes, one password
  // letter fewer than in NODELIST.DAT. The explicit length is needed because a string built from
  // the literal alone would end at the zero.
  EXPECT_EQ(std::string(sys500.begin() + 68, sys500.begin() + 86), std::string("Some Town\0!abcdefg", 18));

  // Record 5 starts at byte 80 and opens with the password; the flag word follows at offset 8.
  EXPECT_EQ(std::string(ext.begin() + 5 * 16, ext.begin() + 5 * 16 + 8), "abcdefgh");
  EXPECT_EQ(get_u16(record(ext, 16, 5), 8), 0x0010);
  EXPECT_EQ(get_u16(record(ext, 16, 7), 8), 0x0000);  // a Point sets no flag here
}

TEST(IndexedFiles, FlagsKeepTheirCaseWithoutThePhoneList) {
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.360", kNodelist);
  const auto result = compile(box, "version6\nnoroute\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(box.exists("NODELIST.FON"));
  EXPECT_FALSE(box.exists("NODELIST.SYS"));
  const auto dat = box.read_bytes("NODELIST.DAT");
  ASSERT_EQ(dat.size(), 128 * (1 + kKeptLines));
  // 0x05 as in the test above, plus 0x08 for "V32b", which is recognised while its "b" is still
  // lower case.
  EXPECT_EQ(dat[5 * 128 + 123], 0x0D);
  EXPECT_EQ(get_i16(record(box.read_bytes("NODELIST.IDX"), 4, 1), 0), -1);  // Zone without usezone
}

TEST(IndexedFiles, IndexOpenedByTheExtensionFile) {
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.360", kNodelist);
  const auto result = compile(box, "quillist\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const auto idx = box.read_bytes("NODELIST.IDX");
  ASSERT_EQ(idx.size(), 4 * (1 + kKeptLines));
  // The header's first number depends on the file that opened the index: 7 here, 5 when
  // NODELIST.DAT did.
  EXPECT_EQ(get_i16(idx, 0), 7);
  EXPECT_EQ(get_i16(idx, 2), -1);
  EXPECT_EQ(box.read_bytes("NODELIST.EXT").size(), 16 * (1 + kKeptLines));
}

// The difference step runs first, and the list it writes is the one compiled.
TEST(DifferenceStep, RunsFirstAndItsListIsCompiled) {
  e2e::Sandbox box;
  // Written with its CR LF ends and closing Ctrl-Z spelled out, the form the new list is compared
  // with byte for byte below.
  box.write("NODELIST.353", e2e::crlf(";A Testnet Nodelist -- Day number 353 : 0\n"
                                      "Zone,1,Zone_One,Anytown,Zed_Sysop,1-555-555-0001,9600,CM\n") +
                                "\x1A");
  // The new list holds one more node; its header announces the true CRC.
  const std::string body = e2e::crlf(
      "Zone,1,Zone_One,Anytown,Zed_Sysop,1-555-555-0001,9600,CM\n"
      ",7,Seven,Anytown,Se_Sysop,1-555-555-0007,2400,\n");
  // The sum covers the lines after the heading, CR LF included, and leaves out the Ctrl-Z. The
  // heading cannot be part of it, since it carries the result.
  const std::string crc = std::to_string(grimvale::crc16_update(0, body));
  // After the old heading come the edits: D1 drops that heading, A1 adds the new one, C1 copies
  // the zone line and A1 adds node 7.
  box.write("NODEDIFF.360", e2e::crlf(";A Testnet Nodelist -- Day number 353 : 0\n"
                                      "D1\nA1\n;A Testnet Nodelist -- Day number 360 : " +
                                      crc +
                                      "\nC1\nA1\n"
                                      ",7,Seven,Anytown,Se_Sysop,1-555-555-0007,2400,\n"));
  auto result = compile(box, "version6\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // rfind from position 0 matches at the very start of the output, which proves that the step ran
  // before anything else was reported.
  EXPECT_EQ(result.out.rfind("Applying 'NODEDIFF.360' to 'NODELIST.353'\n", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find("proper CRC"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Processing Nodelist File 'NODELIST.360'"), std::string::npos) << result.out;
  // Header, zone and node 7. Compiling the old list would give two records.
  EXPECT_EQ(box.read_bytes("NODELIST.DAT").size(), 128u * 3);
  EXPECT_EQ(box.read("NODELIST.360"),
            e2e::crlf(";A Testnet Nodelist -- Day number 360 : " + crc + "\n") + body + "\x1A");

  // The second run finds list 360 in place: it must leave the bytes alone and still compile it.
  const std::string written = box.read("NODELIST.360");
  result = compile(box, "version6\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.rfind("NODELIST.360 already exists.\n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("Processing Nodelist File 'NODELIST.360'"), std::string::npos) << result.out;
  EXPECT_EQ(box.read("NODELIST.360"), written);
}

}  // namespace

namespace {

// A directory in the way makes creating that file fail.
TEST(IndexedFiles, IndexThatCannotBeCreatedLeavesItsDataFilesUnwritten) {
  // Every data file tries the index in turn and reports its own failure, yet the run still ends
  // with status 0.
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.360", kNodelist);
  box.mkdir("NODELIST.IDX");
  const auto result = compile(box, "version6\nversion5\nquillist\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Error opening NODELIST.IDX - NODELIST.DAT not generated\n"), std::string::npos);
  EXPECT_NE(result.out.find("Error opening NODELIST.IDX - NODELIST.SYS not generated\n"), std::string::npos);
  EXPECT_NE(result.out.find("Error opening NODELIST.IDX - NODELIST.EXT not generated\n"), std::string::npos);
  for (const char* name : {"NODELIST.DAT", "NODELIST.SYS", "NODELIST.EXT"}) {
    // A data file may have been created before the index failed, so both an absent and an empty
    // file pass.
    if (box.exists(name)) {
      EXPECT_EQ(box.read_bytes(name).size(), 0u) << name;
    }
  }
  // The failure stays with the indexed files; other output is still written.
  EXPECT_TRUE(box.exists("NODELIST.BBS"));
}

// The index belongs to whichever data file opens first, so losing NODELIST.DAT must not cost the
// next file its index.
TEST(IndexedFiles, NextFileOpensTheIndexWhenTheFirstCouldNotBeCreated) {
  struct Case {
    std::string config;
    const char* data_file;
    std::size_t record_size;
    int header_node;
  };
  const std::vector<Case> cases = {{"version6\nversion5\n", "NODELIST.SYS", 108, 5},
                                   {"version6\nquillist\n", "NODELIST.EXT", 16, 7}};
  for (const auto& c : cases) {
    e2e::Sandbox box;
    box.write_dos_text("NODELIST.360", kNodelist);
    box.mkdir("NODELIST.DAT");
    const auto result = compile(box, c.config);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Error opening NODELIST.DAT - not generated\n"), std::string::npos) << result.out;
    const auto idx = box.read_bytes("NODELIST.IDX");
    // The full size shows that the failed file added no entries and that the next one left none
    // out.
    ASSERT_EQ(idx.size(), 4 * (1 + kKeptLines)) << c.data_file;
    EXPECT_EQ(get_i16(idx, 0), c.header_node) << c.data_file;
    EXPECT_EQ(get_i16(idx, 2), -1);
    EXPECT_EQ(box.read_bytes(c.data_file).size(), c.record_size * (1 + kKeptLines)) << c.data_file;
  }
}

}  // namespace
