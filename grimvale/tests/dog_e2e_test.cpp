// End to end: grimvale run on small nodelists with the SEAdog, QuickBBS,
// listing and sysop name list outputs switched on; the files read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/quickbbs_records.h"
#include "grimvale/seadog_records.h"

namespace grimvale {
namespace {

// Decodes a file of fixed-size records with the record's own decoder.
template <std::size_t Size, typename Decode>
auto records(const std::vector<std::uint8_t>& bytes, Decode decode) {
  // The element type is whatever decode returns; each whole record is viewed in place and handed
  // to it. A short tail fails the size check but is left out of the result, so no span reaches
  // past the bytes read.
  std::vector<decltype(decode(std::span<const std::uint8_t, Size>(bytes.data(), Size)))> out;
  EXPECT_EQ(bytes.size() % Size, 0u) << "the file is not a whole number of records";
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size) {
    out.push_back(decode(std::span<const std::uint8_t, Size>(bytes.data() + at, Size)));
  }
  return out;
}

// Each test gets its own fixture object and so its own box. compile() must run before the dog_
// readers, which read the output files from the box afresh at each call; extra input files or
// blocking directories have to be put in the box before compile().
class DogE2E : public ::testing::Test {
 protected:
  // Writes the nodelist and configuration (LF text, stored as CR LF) and runs
  // grimvale on the nodelist.
  e2e::RunResult compile(const std::string& nodelist, const std::string& config,
                         std::vector<std::string> extra_args = {}) {
    box.write_dos_text("NODELIST.061", nodelist);
    box.write_dos_text("GRIMVALE.CFG", config);
    e2e::RunOptions options;
    options.args = {"/nNODELIST.061"};
    options.args.insert(options.args.end(), extra_args.begin(), extra_args.end());
    e2e::RunResult result = box.run(GRIMVALE_BIN, options);
    // A nonzero status is recorded as a failure but the test goes on, since EXPECT_EQ does not
    // return. A test that wants a failing run has to call box.run itself.
    EXPECT_EQ(result.status, 0) << result.out;
    return result;
  }

  std::vector<seadog::NodeRecord> dog_nodes() {
    return records<seadog::kNodeRecordSize>(box.read_bytes("NODELIST.DOG"), seadog::decode_node_record);
  }
  std::vector<seadog::NetRecord> dog_nets() {
    return records<seadog::kNetRecordSize>(box.read_bytes("NETLIST.DOG"), seadog::decode_net_record);
  }
  std::vector<seadog::IndexEntry> dog_index() {
    return records<seadog::kIndexEntrySize>(box.read_bytes("INDEX.DOG"), seadog::decode_index_entry);
  }

  e2e::Sandbox box;
};

// ---- SEAdog files ----

TEST_F(DogE2E, FirstZoneLineWithNodeOne) {
  const e2e::RunResult r = compile(
      ";A SEAdog test : 1\n"
      "Zone,1,Zone_One,Some_Place,Zed_Sysop,1-555-555-0001,9600,CM\n"
      ",1,Node_One,Node_Town,Ned_Sysop,1-555-555-0002,2400,\n",
      "tbbslist\n");
  EXPECT_NE(r.out.find("\nSorting for INDEX.DOG\n"), std::string::npos);

  const auto nodes = dog_nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0], (seadog::NodeRecord{0, "Zone One", "Some Place", "1-555-555-0001", 0, 0, 0, 9600}));
  EXPECT_EQ(nodes[1], (seadog::NodeRecord{1, "Node One", "Node Town", "1-555-555-0002", 0, 0, 0, 2400}));

  const auto nets = dog_nets();
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0], seadog::NetRecord{}) << "NETLIST.DOG begins with a zero record";
  EXPECT_EQ(nets[1], (seadog::NetRecord{1, "Zone One", "Some Place", 0, 0, 0, 0, 0, 2}));

  const auto index = dog_index();
  ASSERT_EQ(index.size(), 2u);
  // The last two numbers are byte offsets: 70 leads past the zero record to the net's record in
  // NETLIST.DOG, and 0 and 104 lead to the first and second node record in NODELIST.DOG.
  EXPECT_EQ(index[0], (seadog::IndexEntry{1, 0, 70, 0}));
  EXPECT_EQ(index[1], (seadog::IndexEntry{1, 1, 70, 104}));
}

TEST_F(DogE2E, HostAndGateMarksAndHubNodes) {
  compile(
      ";A Gates : 1\n"
      "Zone,1,Zone_One,Some_Place,Zed,1-555-555-0001,9600,\n"
      "Host,132,Net_132,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n"
      ",5,Five,Town,Fiv,1-555-555-0005,2400,\n"
      ",7,Seven,Town,Sev,1-555-555-0007,2400,\n"
      "Hub,300,Hub_300,Town,Hubby,1-555-555-0300,2400,\n"
      ",8,Eight,Town,Ate,1-555-555-0008,2400,\n",
      "tbbslist\ngate 1:132/7\n");
  const auto nets = dog_nets();
  ASSERT_EQ(nets.size(), 3u);
  // The gate entry 1:132/7 gives the 7. The net's nodes start at byte 104, after the one record of
  // the Zone line, and the 5 counts the Host line, nodes 5 and 7, the Hub line and node 8.
  EXPECT_EQ(nets[2], (seadog::NetRecord{132, "Net 132", "Anytown", 1, 0, 1, 7, 104, 5}));

  const auto nodes = dog_nodes();
  ASSERT_EQ(nodes.size(), 6u);
  // nodes[3] is node 7, which stands before the Hub line and so belongs to no hub; the records
  // keep the order of the nodelist, from the Zone line at nodes[0] to node 8 at nodes[5].
  EXPECT_EQ(nodes[3].has_hub, 0);
  EXPECT_EQ(nodes[4].node, 300);
  EXPECT_EQ(nodes[4].has_hub, 1) << "the Hub line itself is in its hub";
  EXPECT_EQ(nodes[4].hub_node, 300);
  EXPECT_EQ(nodes[5].has_hub, 1);
  EXPECT_EQ(nodes[5].hub_node, 300);
}

TEST_F(DogE2E, HostWithoutGatesKeepsGateNodeZero) {
  compile(";A x : 1\nHost,132,Net_132,Anytown,Jo,1-555-555-1000,2400,\n,5,Five,Town,Fiv,1-555-555-0005,2400,\n",
          "tbbslist\n");
  const auto nets = dog_nets();
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[1].has_host, 1);
  // has_gate is 1 although no gate is configured, so gate_node is the field that tells this net
  // from one with a gate.
  EXPECT_EQ(nets[1].has_gate, 1);
  EXPECT_EQ(nets[1].gate_node, 0);
}

TEST_F(DogE2E, MoreThanFourThousandLinesAndTheIndexSortedAcrossNets) {
  // 4100 kept lines: Zone 1; net 200 with 2000 nodes; then net 100 with 2097.
  std::string list = ";A Big list : 1\nZone,1,Zone_One,Place,Zed,1-555-555-0001,9600,\n";
  // Appends a Host line and nodes 1 to `nodes`, which makes nodes + 1 kept lines: 1 + 2001 + 2098
  // = 4100 with the Zone line. Net 200 goes before net 100, so an index left in list order would
  // fail the checks below.
  auto net = [&list](int number, int nodes) {
    list += "Host," + std::to_string(number) + ",Net,Town,Sysop,1-555-555-1000,2400,\n";
    for (int n = 1; n <= nodes; ++n) list += "," + std::to_string(n) + ",Node,Town,Sysop,1-555-555-2000,2400,\n";
  };
  net(200, 2000);
  net(100, 2097);
  compile(list, "tbbslist\nnoroute\nnonodelist\n");

  EXPECT_EQ(box.read_bytes("NODELIST.DOG").size(), 4100u * 104u);
  // All 4100 lines have a node record, but the index stops after the first 4000, at 16 bytes each.
  // Net 100 therefore has 4000 - 1 - 2001 = 1998 entries: its Host line and nodes 1 to 1997.
  ASSERT_EQ(box.read_bytes("INDEX.DOG").size(), 64000u);
  const auto nets = dog_nets();
  ASSERT_EQ(nets.size(), 4u);
  EXPECT_EQ(nets[2].net, 200);
  EXPECT_EQ(nets[3].net, 100);
  EXPECT_EQ(nets[3].node_count, 2098) << "unindexed nodes still count in their net";

  const auto index = dog_index();
  EXPECT_EQ(index[0], (seadog::IndexEntry{1, 0, 70, 0}));
  // Entries are ordered by net while the offsets still follow the files. Net 100 has the fourth
  // net record, at 3 * 70 = 210, and its Host line comes after the Zone line and the 2001 lines of
  // net 200, hence 2002 * 104.
  EXPECT_EQ(index[1], (seadog::IndexEntry{100, 0, 210, 2002u * 104u}));
  EXPECT_EQ(index[1998], (seadog::IndexEntry{100, 1997, 210, 3999u * 104u})) << "the 4000th kept line";
  EXPECT_EQ(index[1999], (seadog::IndexEntry{200, 0, 140, 104}));
  EXPECT_EQ(index[3999], (seadog::IndexEntry{200, 2000, 140, 2001u * 104u}));
}

// ---- QuickBBS files ----

const char* const kQuickbbsList =
    ";A QuickBBS test : 1\n"
    "Zone,1,Zone_One,Some_Place,Zed,1-555-555-0001,9600,\n"
    "Host,132,A_system_name_of_25_chars,Anytown,Jo,1-555-555-1000,2400,\n"
    ",5,Five,Town,Fiv,1-555-555-0005,2400,\n"
    ",6,Six,Town,Sixer,1-555-555-0006,2400,\n"
    ",7,Seven,Town,Sev,1-555-555-0007,2400,XA,CM\n"
    "Point,1,Point_One,Town,Pointer,1-555-555-0008,2400,\n"
    "Zone,2,Zone_Two,Far_Place,Zwei,2-555-555-0001,9600,\n";

TEST_F(DogE2E, QuickbbsRecords) {
  compile(kQuickbbsList, "node 1:132/500\nquickbbslist\npassword 1:132/5 SeCrEt\ncm 1:132/6\n");
  const auto data = records<quickbbs::kDataRecordSize>(box.read_bytes("QNL_DAT.BBS"), quickbbs::decode_data_record);
  const auto index = records<quickbbs::kIndexRecordSize>(box.read_bytes("QNL_IDX.BBS"), quickbbs::decode_index_record);
  ASSERT_EQ(data.size(), 7u);
  ASSERT_EQ(index.size(), 7u);
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    // The index keeps the order of the data file, so entry i describes record i; it repeats the
    // address and the kind, with the kind last instead of first.
    EXPECT_EQ(index[i], (quickbbs::IndexRecord{data[i].zone, data[i].net, data[i].node, data[i].kind}));
  }
  EXPECT_EQ(data[0],
            (quickbbs::DataRecord{2, 1, 1, 0, "Zone One", "Some Place", "1-555-555-0001", "", 0x0008, 9600, 0}))
      << "without usezone a Zone line has kind 2 and still the Zone flag";
  EXPECT_EQ(data[1].name, "A system name of 25 ");
  EXPECT_EQ(data[1].flags, 0x0002);
  EXPECT_EQ(data[2].password, "secret");
  EXPECT_EQ(data[2].flags, 0);
  EXPECT_EQ(data[3].password, "") << "no password entry";
  EXPECT_EQ(data[3].flags, 0x0010) << "listed by a cm entry";
  EXPECT_EQ(data[4].flags, 0x0010) << "CM in the flags";
  EXPECT_EQ(data[5].kind, 5);
  EXPECT_EQ(data[5].node, 1);
  EXPECT_EQ(data[5].flags, 0) << "a Point is no coordinator";
  EXPECT_EQ(data[6].kind, 2);
  EXPECT_EQ(data[6].zone, 2);
  // The number on a Zone line serves as its net number as well.
  EXPECT_EQ(data[6].net, 2);

  const std::vector<std::uint8_t> raw = box.read_bytes("QNL_DAT.BBS");
  // This reads the raw bytes, because the decoded text does not show what fills the unused part of
  // the field. Record 3 is node 6, records are 125 bytes long, and the password field covers bytes
  // 110 to 118 of the record.
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin() + 3 * 125 + 110, raw.begin() + 3 * 125 + 119),
            std::vector<std::uint8_t>(9, 0))
      << "an empty password is length 0 and eight zero bytes";
}

TEST_F(DogE2E, QuickbbsZoneKindWithUsezone) {
  // usezone turns the kind of both Zone lines from 2 into 1, in the data and the index alike, and
  // leaves the Zone flag 0x0008 as it was.
  compile(kQuickbbsList, "node 1:132/500\nquickbbslist\nusezone\n");
  const auto data = records<quickbbs::kDataRecordSize>(box.read_bytes("QNL_DAT.BBS"), quickbbs::decode_data_record);
  const auto index = records<quickbbs::kIndexRecordSize>(box.read_bytes("QNL_IDX.BBS"), quickbbs::decode_index_record);
  ASSERT_EQ(data.size(), 7u);
  EXPECT_EQ(data[0].kind, 1);
  EXPECT_EQ(data[6].kind, 1);
  EXPECT_EQ(index[6].kind, 1);
  EXPECT_EQ(data[6].flags, 0x0008);
}

// ---- Printed listings ----

const char* const kTxtHeading =
    "Type       Node Board's Name         Phone Number      City                Baud\r\n"
    "====       ==== ============         ============      ====                ====\r\n";
// Unlike kTxtHeading this one ends in a blank line, so the first listing line stands one line
// lower on the page.
const char* const kPrnHeading =
    "Type       Node Board's Name         Phone Number         City                      Sysop's Name         Baud "
    "Flags\r\n"
    "====       ==== ============         ============         ====                      ============         ==== "
    "=====\r\n\r\n";

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(DogE2E, ListingTitlesNotesAndPageBreaks) {
  std::string list =
      ";A FidoNet Nodelist for Friday, March 2, 1990 -- Day number 061 : 12345\n"
      ";A Second note\n"
      "; a plain comment\n"
      "Zone,1,Zone_One,Some_Place,Zed_Sysop,1-555-555-0001,9600,CM\n"
      "Host,132,Net_132,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n";
  for (int n = 1; n <= 50; ++n) list += "," + std::to_string(n) + ",Node,Town,Sysop,1-555-555-2000,2400,\n";
  list += ",51,Hidden_Board,City,Red_Irected,-Unpublished-,2400,\n";
  list += ";A Late note\n";
  list += "Host,133,Net_133,Othertown,Al_Sysop,1-555-555-1330,2400,\n";
  for (int n = 1; n <= 60; ++n) list += "," + std::to_string(n) + ",Node133,Town,Sysop,1-555-555-3000,2400,\n";
  compile(list, "fidoprn\nfidotxt\n");

  // The title is the first line of the list without its leading ";A " and its closing " : 12345".
  // The second ;A line does not change it and becomes a note on page 1.
  const std::string prn_title =
      "Bulletin Board Listing from FidoNet Nodelist for Friday, March 2, 1990 -- Day number 061 -- Page";
  const std::string txt_title = "FidoNet Nodelist for Friday, March 2, 1990 -- Day number 061 -- Page";
  const std::string prn = box.read("NODELIST.PRN");
  const std::string txt = box.read("NODELIST.TXT");
  EXPECT_EQ(prn.substr(0, 200), (prn_title + " 1\r\n\r\n Second note\r\n\f\r\n" + prn_title + " 2\r\n" + kPrnHeading +
                                 "REGION        1 Zone_One")
                                    .substr(0, 200));
  // rfind with position 0 can match only at the very start, so this is a prefix test. The Zone
  // line is listed as REGION here, and names keep their underscores, which the SEAdog and QuickBBS
  // records turn into blanks.
  EXPECT_EQ(txt.rfind(txt_title + " 1\r\n\r\n Second note\r\n\f\r\n" + txt_title + " 2\r\n" + kTxtHeading +
                          "REGION        1 Zone_One             1-555-555-0001    Some_Place          9600\r\n"
                          "HOST        132 Net_132              1-555-555-1000    Anytown             2400\r\n",
                      0),
            0u);
  for (const std::string* text : {&prn, &txt}) {
    EXPECT_EQ(text->find("Hidden_Board"), std::string::npos) << "a redirected node is left out";
    EXPECT_EQ(text->find("Late note"), std::string::npos) << "notes only come before the first listing line";
    EXPECT_EQ(text->find("plain comment"), std::string::npos);
    EXPECT_EQ(count_of(*text, "\f\r\n"), 3u);
  }
  // Page 2 holds lines 4 to 55; the host at 56 opens page 3; the 56th line of page 3 opens page 4.
  EXPECT_NE(txt.find(txt_title + " 3\r\n" + kTxtHeading + "HOST        133 Net_133 "), std::string::npos);
  // The blanks follow the columns: the node number ends at column 15, hence 13 blanks before 55,
  // and Node133 fills 7 of the 20 name columns, which leaves 13 blanks and one separator.
  const std::string node55 = std::string(13, ' ') + "55 Node133" + std::string(14, ' ') + "1-555-555-3000";
  const std::string node56 = std::string(13, ' ') + "56 Node133";
  EXPECT_NE(txt.find(node55 + "    Town                2400\r\n\f\r\n" + txt_title + " 4\r\n" + kTxtHeading + node56),
            std::string::npos);
  EXPECT_NE(prn.find(prn_title + " 4\r\n" + kPrnHeading + node56), std::string::npos);
}

TEST_F(DogE2E, PrivateListLeftOutAndAddedListTitleInMidPage) {
  box.write_dos_text("PRIVATE.LST", ";A Private list : 2\n,2,Private_Node,Secret_Town,Priv,1-555-555-0002,2400,\n");
  box.write_dos_text("EXTRA.LST", ";A Extra list : 3\n,3,Extra_Node,Extra_Town,Ext,1-555-555-0003,2400,\n");
  compile(
      ";A Main list : 1\n"
      "Zone,1,Zone_One,Some_Place,Zed,1-555-555-0001,9600,\n"
      "Host,132,Net_132,Anytown,Jo,1-555-555-1000,2400,\n"
      ",1,Node_One,Node_Town,Ned,1-555-555-0002,2400,\n",
      "fidotxt\nmylist EXTRA.LST\n", {"/mPRIVATE.LST"});
  // The whole file is compared, so a trace of the private list anywhere would fail. The added list
  // does not start a new page: its title comes right after the last node, without form feed or
  // column heading, yet it takes page number 3.
  EXPECT_EQ(box.read("NODELIST.TXT"),
            std::string("Main list -- Page 1\r\n\r\n\f\r\nMain list -- Page 2\r\n") + kTxtHeading +
                "REGION        1 Zone_One             1-555-555-0001    Some_Place          9600\r\n"
                "HOST        132 Net_132              1-555-555-1000    Anytown             2400\r\n"
                "              1 Node_One             1-555-555-0002    Node_Town           2400\r\n"
                "Extra list -- Page 3\r\n\r\n"
                "              3 Extra_Node           1-555-555-0003    Extra_Town          2400\r\n");
  EXPECT_FALSE(box.exists("NODELIST.PRN")) << "fidoprn was not asked for";
}

TEST_F(DogE2E, NodelistWithoutAnyTitleLine) {
  // The first line is taken as the header line whatever it holds; without a
  // ":" the titles are empty and pages begin with a blank and the number.
  compile(
      "Zone,1,Zone_One,Some_Place,Zed,1-555-555-0001,9600,\n"
      "Host,132,Net_132,Anytown,Jo,1-555-555-1000,2400,\n",
      "fidotxt\nfidoprn\n");
  EXPECT_EQ(box.read("NODELIST.TXT"),
            std::string(" 1\r\n\r\n\f\r\n 2\r\n") + kTxtHeading +
                "HOST        132 Net_132              1-555-555-1000    Anytown             2400\r\n");
  EXPECT_EQ(box.read("NODELIST.PRN").substr(0, 12), " 1\r\n\r\n\f\r\n 2\r");
}

// ---- Sysop name list ----

// One FIDOUSER.$$1 line as the columns give it.
std::string work_line(const std::string& name, const std::string& address, int node, int score) {
  // The name takes 40 columns, the address is right-aligned in 13, then come a slash, the node
  // left-aligned in 6 and the score right-aligned in 5, 65 in all. Address, node and score must
  // fit their widths, because a longer one makes the unsigned subtraction wrap around and the
  // string constructor throw.
  std::string line = name.substr(0, 40);
  line.resize(40, ' ');
  line += std::string(13 - address.size(), ' ') + address + "/";
  const std::string node_text = std::to_string(node);
  line += node_text + std::string(6 - node_text.size(), ' ');
  const std::string score_text = std::to_string(score);
  return line + std::string(5 - score_text.size(), ' ') + score_text;
}

// Names come in mixed case and with one part or several, and John Q Public appears twice, at nodes
// 500 and 505, so that one entry has to win. The five-part name of node 503 gives no line in the
// work file or the list.
const char* const kSysopList =
    ";A Sysops : 1\n"
    "Zone,1,Zone_One,Place,Zed_Zone,1-555-555-0001,9600,\n"
    "Host,132,Net_132,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n"
    ",500,Board,City,jOHN_q_PUBLIC,1-555-555-5000,2400,CM\n"
    ",501,Board,City,JANE_DOE,1-555-555-5001,2400,\n"
    ",502,Board,City,Ward,1-555-555-5002,2400,\n"
    ",503,Board,City,A_B_C_D_E,1-555-555-5003,2400,\n"
    "Hold,504,Board,City,Hold_Sysop,1-555-555-5004,2400,CM\n"
    ",505,Board,City,John_Q_Public,1-555-555-5005,300,\n"
    "Zone,2,Zone_Two,Place,Zwei_Zone,2-555-555-0001,9600,\n"
    "Host,20,Net_20,Town,Net_Twenty,2-555-555-0020,2400,\n"
    ",1,Board,City,Two_Sysop,2-555-555-0021,2400,\n";

TEST_F(DogE2E, SysopWorkLinesAndScores) {
  box.mkdir("FIDOUSER.LST");  // keeps the step from running, so the work file stays to be read
  const e2e::RunResult r = compile(kSysopList, "node 1:132/1\ninterlist\n");
  EXPECT_NE(r.out.find("Sorting SysOp Name Data\n\nError opening FIDOUSER.LST - not generated\n"), std::string::npos);
  // The work file keeps nodelist order. The sums share their parts: 8000 for an ordinary node and
  // 6000 for a Zone or Host line, an eighth of the baud rate (9600 gives 1200, 2400 gives 300, 300
  // gives 37), 2500 for CM, and 3000 taken off for another zone. Jane Doe has no CM, so 8000 +
  // 2132 + 300 = 10432. The Hold node gets 100 in spite of its CM.
  EXPECT_EQ(
      box.read("FIDOUSER.$$1"),
      e2e::crlf(work_line("Zone, Zed", "1", 0, 7150) + "\n" +            // 6000 + 250 + 1200 - 300
                work_line("Sysop, Jo", "132", 0, 10782) + "\n" +         // 6000 + 2132 + 300 + 2500 - 150
                work_line("Public, John Q", "132", 500, 12932) + "\n" +  // 8000 + 2132 + 300 + 2500
                work_line("Doe, Jane", "132", 501, 10432) + "\n" + work_line("Ward", "132", 502, 10432) + "\n" +
                work_line("Sysop, Hold", "132", 504, 100) + "\n" + work_line("Public, John Q", "132", 505, 10169) +
                "\n" +                                            // 8000 + 2132 + 37
                work_line("Zone, Zwei", "2:2", 0, 4150) + "\n" +  // 6000 - 3000 + 250 + 1200 - 300
                work_line("Twenty, Net", "2:20", 0, 3400) + "\n" + work_line("Sysop, Two", "2:20", 1, 5550) + "\n"));
}

std::string list_line(const std::string& name, const std::string& address, int node) {
  // A line of the finished list is a work line without its score: the first 60 characters, 40 + 13
  // + 1 + 6. The 0 passed as score is cut off again.
  return work_line(name, address, node, 0).substr(0, 60) + "\r\n";
}

TEST_F(DogE2E, SysopListSortedWithTheBestEntryOfEachName) {
  const e2e::RunResult r = compile(kSysopList, "node 1:132/1\ninterlist\n");
  EXPECT_NE(r.out.find("Sorting SysOp Name Data\n\n\nDeleting Duplicate SysOp Names\n"
                       "\r9 Unique SysOp Names Found in Network\n"),
            std::string::npos);
  // The ten work lines hold nine different names, and the list is sorted by name. John Q Public
  // keeps node 500, whose score of 12932 beats the 10169 of node 505.
  EXPECT_EQ(box.read("FIDOUSER.LST"), list_line("Doe, Jane", "132", 501) + list_line("Public, John Q", "132", 500) +
                                          list_line("Sysop, Hold", "132", 504) + list_line("Sysop, Jo", "132", 0) +
                                          list_line("Sysop, Two", "2:20", 1) + list_line("Twenty, Net", "2:20", 0) +
                                          list_line("Ward", "132", 502) + list_line("Zone, Zed", "1", 0) +
                                          list_line("Zone, Zwei", "2:2", 0));
  EXPECT_FALSE(box.exists("FIDOUSER.$$1"));
}

TEST_F(DogE2E, SysopListSeenFromAnotherZone) {
  box.mkdir("FIDOUSER.LST");
  compile(kSysopList, "node 2:20/5\ninterlist\n");
  const std::string work = box.read("FIDOUSER.$$1");
  // Seen from zone 2 the advantage changes sides: zone 1 addresses gain the prefix "1:" and lose
  // 3000, so 12932 becomes 9932, while node 2:20/1 drops its prefix and rises from 5550 to 8550.
  EXPECT_NE(work.find(work_line("Public, John Q", "1:132", 500, 9932)), std::string::npos) << work;
  EXPECT_NE(work.find(work_line("Sysop, Two", "20", 1, 8550)), std::string::npos) << work;
}

TEST_F(DogE2E, UserlistLeavesOutOtherZones) {
  compile(kSysopList, "node 2:20/5\nuserlist\n");
  EXPECT_EQ(box.read("FIDOUSER.LST"),
            list_line("Sysop, Two", "20", 1) + list_line("Twenty, Net", "20", 0) + list_line("Zone, Zwei", "2", 0));
}

// ---- Files that cannot be made at the end of the run ----

TEST_F(DogE2E, IndexThatCannotBeCreatedIsReported) {
  // A directory cannot be opened for writing, so the index fails while the node and net files are
  // still written. compile() also expects status 0, so a missing index does not make the run fail.
  box.mkdir("INDEX.DOG");
  const e2e::RunResult r = compile(";A x : 1\nHost,132,Net_132,Anytown,Jo,1-555-555-1000,2400,\n", "tbbslist\n");
  EXPECT_NE(r.out.find("\nSorting for INDEX.DOG\nError opening INDEX.DOG - not generated\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(dog_nets().size(), 2u) << "NETLIST.DOG is completed all the same";
  EXPECT_EQ(dog_nodes().size(), 1u);
}

TEST_F(DogE2E, SysopListThatCannotBeWrittenKeepsTheWorkFile) {
  if (!e2e::fs::exists("/dev/full")) GTEST_SKIP() << "skipped: /dev/full not present";
  // /dev/full opens normally but fails writes as a full device would, so this reaches the write
  // error rather than the open error that a directory provokes.
  e2e::fs::create_symlink("/dev/full", box.path("FIDOUSER.LST"));
  // The steps of compile() are repeated here, because compile() would report the expected status 1
  // as a failure.
  box.write_dos_text("NODELIST.061", std::string(kSysopList));
  box.write_dos_text("GRIMVALE.CFG", "node 1:132/1\ninterlist\n");
  e2e::RunOptions options;
  options.args = {"/nNODELIST.061"};
  const e2e::RunResult r = box.run(GRIMVALE_BIN, options);
  EXPECT_EQ(r.status, 1) << "a list that could not be written whole is no success";
  EXPECT_NE(r.out.find("\nError writing FIDOUSER.LST - the file is incomplete\n"), std::string::npos) << r.out;
  EXPECT_TRUE(box.exists("FIDOUSER.$$1"));
}

// ---- Bad input ----

TEST_F(DogE2E, OverlongNamesAndOddSysopNames) {
  // Each line stays within the 126 characters a compacted line may have; the
  // 60-character fields are cut to 49 by the line reader, the rest by each file.
  const std::string long60_name(60, 'N');
  const std::string long60_place(60, 'L');
  compile(
      ";A Long fields : 1\n"
      "Host,132," +
          long60_name +
          ",Anytown,Jo,1-555-555-1000,2400,\n"
          ",1,Board," +
          long60_place +
          ",Lo_Cation,1-555-555-0001,2400,\n"
          ",2,Board,City,A_B_C_D_E_F,1-555-555-0002,2400,\n"
          ",3,Board,City,__,1-555-555-0003,2400,\n"
          ",4,Board,City,_Lone,1-555-555-0004,2400,\n"
          ",5,Board,City,,1-555-555-0005,2400,\n"
          ",6,Board,City,Abcdefghijklmnopqrst_Abcdefghijklmnopqrstu,1-555-555-0006,2400,\n",
      "tbbslist\nquickbbslist\nfidoprn\nfidotxt\ninterlist\n");
  const auto nodes = dog_nodes();
  // One Host line and six nodes: an odd or empty sysop name keeps a node out of the sysop list,
  // not out of the node files.
  ASSERT_EQ(nodes.size(), 7u);
  // Each format cuts at its own width: names at 13 in the SEAdog files and at 20 in QuickBBS and
  // both listings, places at 39 in SEAdog, 40 in QuickBBS, 25 in the PRN and 19 in the TXT
  // listing.
  EXPECT_EQ(nodes[0].name, std::string(13, 'N'));
  EXPECT_EQ(nodes[1].location, std::string(39, 'L'));
  EXPECT_EQ(dog_nets()[1].name, std::string(13, 'N'));
  const auto data = records<quickbbs::kDataRecordSize>(box.read_bytes("QNL_DAT.BBS"), quickbbs::decode_data_record);
  ASSERT_EQ(data.size(), 7u);
  EXPECT_EQ(data[0].name, std::string(20, 'N'));
  EXPECT_EQ(data[1].location, std::string(40, 'L'));
  const std::string prn = box.read("NODELIST.PRN");
  const std::string txt = box.read("NODELIST.TXT");
  EXPECT_NE(prn.find("HOST        132 " + std::string(20, 'N') + " 1-555-555-1000"), std::string::npos);
  EXPECT_NE(prn.find(" 1-555-555-0001       " + std::string(25, 'L') + " Lo_Cation            2400"),
            std::string::npos);
  EXPECT_NE(prn.find(" Abcdefghijklmnopqrst 2400"), std::string::npos);
  EXPECT_NE(txt.find("HOST        132 " + std::string(20, 'N') + " 1-555-555-1000"), std::string::npos);
  EXPECT_NE(txt.find(" 1-555-555-0001    " + std::string(19, 'L') + " 2400\r\n"), std::string::npos);
  // The turned name is cut at 40; the six-part, empty-part and empty names
  // give no line; "_Lone" gives "Lone, ".
  EXPECT_EQ(box.read("FIDOUSER.LST"), list_line("Abcdefghijklmnopqrstu, Abcdefghijklmnopq", "132", 6) +
                                          list_line("Cation, Lo", "132", 1) + list_line("Jo", "132", 0) +
                                          list_line("Lone, ", "132", 4));
}

}  // namespace
}  // namespace grimvale
