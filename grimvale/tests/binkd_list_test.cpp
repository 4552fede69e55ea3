// The binkd list: which nodes a nodelist line's internet flags make binkp
// nodes and with which hosts; hostile flag values never make a line that
// changes what binkd reads; the lines a run lists and leaves out; the other
// outputs unchanged by it; and, on the 2024 nodelist, a table of nodes
// checked by hand and binkd itself reading the file.
#include "grimvale/binkd_list.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace grimvale {
namespace {

namespace fs = std::filesystem;
using Verdict = BinkdNode::Verdict;

struct FlagCase {
  const char* system_name;
  std::string flags;
  Verdict verdict;
  const char* hosts = "";
  const char* comment = "";
};

TEST(BinkdNode, HostsAndPortsFromTheFlags) {
  const FlagCase cases[] = {
      {"Board", "CM,XA,V34", Verdict::NoBinkp},
      {"Board", "CM,INA:bbs.example.net,ITN", Verdict::NoBinkp, "", "ITN"},  // no IBN: not a binkp node
      {"bbs.example.net", "CM,IBN", Verdict::Listed, "bbs.example.net"},
      {"Board", "IBN:bbs.example.net", Verdict::Listed, "bbs.example.net"},
      {"Board", "ibn:bbs.example.net", Verdict::Listed, "bbs.example.net"},
      {"Board", "IBN:bbs.example.net:24555", Verdict::Listed, "bbs.example.net:24555"},
      {"Board", "IBN:24555,INA:bbs.example.net", Verdict::Listed, "bbs.example.net:24555"},
      {"Board", "INA:bbs.example.net,IBN:24554", Verdict::Listed, "bbs.example.net"},  // the default is not written
      {"Board", "INA:10.0.0.1,IBN", Verdict::Listed, "10.0.0.1"},
      {"Board", "IBN:192.0.2.7:2000", Verdict::Listed, "192.0.2.7:2000"},
      {"Board", "INA:ina.example.net,IBN:ibn.example.net", Verdict::Listed, "ibn.example.net"},  // IBN names its own
      {"Board", "IBN:a.example.net,IBN:b.example.org:2000", Verdict::Listed, "a.example.net;b.example.org:2000"},
      {"Board", "IBN:a.example.net,IBN:a.example.net", Verdict::Listed, "a.example.net"},  // a repeat is one host
      {"Board", "IBN:2000,INA:a.example.net,INA:b.example.net", Verdict::Listed,
       "a.example.net:2000;b.example.net:2000"},
      {"sys.example.net", "IBN,ITN:telnet.example.org:23", Verdict::Listed, "sys.example.net",
       "ITN:telnet.example.org:23"},
      {"Board", "IBN,ITN:telnet.example.org:23", Verdict::Listed, "telnet.example.org", "ITN:telnet.example.org:23"},
      {"Board", "IBN:h.example.net,IFC,ITN:60177,IMI:me@example.net,XA,PING,INO4", Verdict::Listed, "h.example.net",
       "IFC ITN:60177 IMI:me@example.net INO4"},
      {"Board", "IBN:h.example.net,IFC:\x01x,ITN", Verdict::Listed, "h.example.net", "ITN"},  // unprintable: not shown
      // No host at all, or none that can be used.
      {"Board", "CM,IBN", Verdict::LeftOut},
      {"My_Board.example.net", "IBN", Verdict::LeftOut},  // "_" is a blank, no host name
      {"Board", "IBN,IMI:me@example.net", Verdict::LeftOut, "", "IMI:me@example.net"},
      {"Board", "IBN:", Verdict::LeftOut},
      {"Board", "INA:,IBN", Verdict::LeftOut},
      {"Board", "IBN:0,INA:h.example.net", Verdict::LeftOut},
      {"Board", "IBN:65536,INA:h.example.net", Verdict::LeftOut},
      {"Board", "IBN:h.example.net:0", Verdict::LeftOut},
      {"Board", "IBN:h.example.net:65536", Verdict::LeftOut},
      {"Board", "IBN:h.example.net:binkp", Verdict::LeftOut},
      {"Board", "IBN:h.example.net:", Verdict::LeftOut},
      {"Board", "IBN:port", Verdict::LeftOut},
      {"Board", "IBN:[2001:db8::1]", Verdict::LeftOut},
      {"Board", "IBN:[2001:db8::1]:24554", Verdict::LeftOut},
      {"Board", "IBN:2001:db8::1", Verdict::LeftOut},
      {"Board", "INA:2001:db8::1,IBN", Verdict::LeftOut},
      {"Board", "INA:h.example.net:24556,IBN", Verdict::LeftOut},  // INA names no port
      {"Board", "IBN:" + std::string(290, 'h') + ".example.net", Verdict::LeftOut},
      {"Board", "IBN:" + std::string(64, 'h') + ".example.net", Verdict::LeftOut},
      {"Board", "IBN:24555,IBN:24556,INA:h.example.net", Verdict::LeftOut},  // which port?
      {"Board", "IBN:h#x.example.net", Verdict::LeftOut},
      {"Board", "IBN:h;x.example.net", Verdict::LeftOut},
      {"Board", "IBN:h x.example.net", Verdict::LeftOut},
      {"Board", "IBN:h\tx.example.net", Verdict::LeftOut},
      {"Board", "INA:h;evil.example.net,IBN", Verdict::LeftOut},
      {"Board", "INA:h.example.net#,IBN", Verdict::LeftOut},
      {"bbs.exa#mple.net", "IBN", Verdict::LeftOut},
      {"Board", "IBN:-h.example.net", Verdict::LeftOut},
      {"Board", "IBN:h..example.net", Verdict::LeftOut},
      {"Board", "IBN:h.example.net.", Verdict::LeftOut},
      {"Board", "IBN:localhost", Verdict::LeftOut},
      {"Board", "IBN:h.example.123", Verdict::LeftOut},
      {"Board", "IBN:256.1.1.1", Verdict::LeftOut},
      {"Board", "IBN:h.example.net,IBN:", Verdict::LeftOut},  // one unreadable IBN spoils the rest
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string(c.system_name) + " / " + c.flags);
    const BinkdNode node = binkd_node(c.system_name, c.flags);
    EXPECT_EQ(node.verdict, c.verdict);
    if (c.verdict == Verdict::Listed) {
      EXPECT_EQ(node.hosts, c.hosts);
    }
    EXPECT_EQ(node.comment, c.comment);
  }
}

// What binkd reads of a list line: the statement, an address, hosts it will
// resolve, "-" for no password, and maybe a comment of printable words.
const std::regex kSafeLine(
    "node [1-9][0-9]*:[0-9]+/[0-9]+ [A-Za-z0-9.-]+(:[0-9]+)?(;[A-Za-z0-9.-]+(:[0-9]+)?)* -( # [!-~]+( [!-~]+)*)?\r");

void expect_only_safe_lines(const std::string& list) {
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, kSafeLine)) << line;
  EXPECT_TRUE(list.empty() || list.back() == '\n');
}

TEST(BinkdList, LinesAndCounts) {
  BinkdList list;
  list.add(2, 240, 5, "Board", "CM,IBN:h.example.net:24555,IFC");
  list.add(2, 240, 6, "Board", "CM,IBN");              // no host
  list.add(2, 240, 7, "Board", "CM,XA");               // no binkp
  list.add(2, 240, -3, "Board", "IBN:h.example.net");  // an address binkd cannot read
  list.add(0, 240, 8, "Board", "IBN:h.example.net");
  list.add(1, 1, 0, "z1.example.net", "IBN");
  EXPECT_EQ(list.text(), "node 2:240/5 h.example.net:24555 - # IFC\r\nnode 1:1/0 z1.example.net -\r\n");
  EXPECT_EQ(list.listed(), 2);
  EXPECT_EQ(list.left_out(), 3);
  expect_only_safe_lines(list.text());
}

bool binkd_present() { return std::system("command -v binkd > /dev/null 2>&1") == 0; }

// Has binkd read the list through a minimal binkd.conf that includes it
// (binkd -d dumps the configuration it read); the number of nodes in the dump.
long nodes_binkd_reads(const e2e::Sandbox& box, const std::string& list_name) {
  box.mkdir("outbound");
  box.mkdir("inbound");
  box.write("binkd.conf", "domain fidonet " + box.path("outbound").string() + " 2\n" +
                              "address 2:240/500@fidonet\nsysname Test\nsysop Tester\nlocation Here\n"
                              "nodeinfo 115200,TCP,BINKP\ninbound " +
                              box.path("inbound").string() + "\n" + "include " + box.path(list_name).string() + "\n");
  const std::string command =
      "binkd -d " + box.path("binkd.conf").string() + " > " + box.path("dump.txt").string() + " 2>&1";
  const int status = std::system(command.c_str());
  const std::string dump = box.read("dump.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dump.substr(0, 2000);
  std::istringstream dumped(dump);
  long nodes = 0;
  const std::regex node_line("^    [0-9]+:[0-9]+/[0-9]+@fidonet +[^ ]+ -");
  for (std::string line; std::getline(dumped, line);) {
    if (std::regex_search(line, node_line)) ++nodes;
  }
  return nodes;
}

// A whole run: which lines are listed, from their own flags before any
// redirect, in the zones the other outputs cover.
const char* const kList =
    ";A Internet Testnet Nodelist -- Day number 100 : 0\n"
    "Zone,1,z1.example.net,Anytown,Zed,-Unpublished-,300,CM,IBN\n"
    "Region,10,Region_Ten,Anytown,Reg,1-555-555-0010,2400,CM,INA:r10.example.net,IBN:24555\n"
    "Host,132,Net_132,Anytown,Jo,-Unpublished-,300,CM,IBN:host132.example.net\n"
    ",1,First,Anytown,Al,1-555-555-1001,9600,CM\n"
    ",2,Second,Anytown,Bo,-Unpublished-,300,CM,INA:second.example.net,IBN,IFC,ITN:60177\n"
    "Hub,100,Hub_100,Anytown,Hu,1-555-555-1100,9600,CM,IBN:hub.example.net:24600\n"
    "Pvt,3,Third,Anytown,Cy,-Unpublished-,300,IBN:10.1.2.3\n"
    "Point,1,Point_One,Anytown,Po,-Unpublished-,300,IBN:point.example.net\n"
    "Hold,4,Fourth,Anytown,Ho,1-555-555-1004,2400,IBN:hold.example.net\n"
    "Down,5,Fifth,Anytown,Do,1-555-555-1005,2400,IBN:down.example.net\n"
    ",6,Sixth,Anytown,Si,-Unpublished-,300,IBN\n"
    ",7,Seventh,Anytown,Se,-Unpublished-,300,IBN:evil.example.net;rm.example.net\n"
    ",8,Eighth,Anytown,Ei,-Unpublished-,300,IBN:[2001:db8::8]\n"
    ",9,Ninth,Anytown,Ni,-Unpublished-,300,CM,XA,V34,H16,VFC,V32T,INA:a-rather-long-host-name.example.net,IBN:24555,"
    "IFC,ITN:60177,PING,TRACE\n"
    ",10,Tenth,Anytown,Te,-Unpublished-,300,IBN:h#x.example.net,INA:ok.example.net\n"
    ",11,Eleventh,Anytown,El,-Unpublished-,300,IBN:65536,INA:ok.example.net\n"
    ",12,Twelfth,Anytown,Tw,-Unpublished-,300,IBN:24555,IBN:24556,INA:ok.example.net\n"
    ",13,Thirteenth,Anytown,Th,-Unpublished-,300,IBN:,INA:\n"
    ",14,Fourteenth,Anytown,Fo,-Unpublished-,300,IBN:"
    "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"
    "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh.example.net\n"
    // Longer than one read: the INA flag at its end is cut, and not used.
    ",15,Fifteenth,Anytown,Fi,-Unpublished-,300,IBN,XX00,XX01,XX02,XX03,XX04,XX05,XX06,XX07,XX08,XX09,XX10,XX11,XX12,"
    "XX13,XX14,XX15,XX16,XX17,XX18,XX19,XX20,XX21,XX22,XX23,XX24,XX25,XX26,XX27,XX28,XX29,XX30,XX31,XX32,XX33,XX34,"
    "XX35,XX36,XX37,XX38,XX39,INA:cut.example.net\n"
    "Zone,2,Zone_Two,Europe,Zz,44-555-0002,9600,IBN:z2.example.net\n"
    "Host,240,Net_240,Europe,Ho,44-555-0240,9600,IBN:n240.example.net\n"
    ",1,Inside,Europe,In,44-555-1001,9600,IBN:inside.example.net\n";

e2e::RunResult compile(const e2e::Sandbox& box, const std::string& config) {
  box.write_dos_text("NODELIST.100", kList);
  box.write_dos_text("GRIMVALE.CFG", config);
  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  return box.run(GRIMVALE_BIN, options);
}

constexpr const char* kEveryOutput =
    "version6\nversion5\nquillist\ntbbslist\nquickbbslist\nfidoprn\nfidotxt\ninterlist\n";

TEST(BinkdListRun, ListsBinkpNodesFromTheirOwnLines) {
  e2e::Sandbox box;
  const e2e::RunResult result = compile(box, "node 1:132/500\ngated\nbinkdlist binkd.nodes\n");
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.read("binkd.nodes"),
            "node 1:1/0 z1.example.net -\r\n"
            "node 1:10/0 r10.example.net:24555 -\r\n"
            "node 1:132/0 host132.example.net -\r\n"
            "node 1:132/2 second.example.net - # IFC ITN:60177\r\n"
            "node 1:132/100 hub.example.net:24600 -\r\n"
            "node 1:132/3 10.1.2.3 -\r\n"
            "node 1:132/9 a-rather-long-host-name.example.net:24555 - # IFC ITN:60177\r\n"
            "node 2:2/0 z2.example.net -\r\n");
  // Node 6 has no host; 7, 8 and 10 to 15 none that can be used; node 9's
  // line is past the length the other outputs keep, and still read whole here.
  EXPECT_NE(result.out.find("Binkd List 'binkd.nodes': 8 Nodes Listed, 9 Left Out Without a Usable Host\n"),
            std::string::npos)
      << result.out;
  expect_only_safe_lines(box.read("binkd.nodes"));
  if (!binkd_present()) GTEST_SKIP() << "skipped: binkd not installed (scripts/setup.sh installs it)";
  EXPECT_EQ(nodes_binkd_reads(box, "binkd.nodes"), 8);
}

TEST(BinkdListRun, OtherOutputsAreTheSameWithOrWithoutIt) {
  e2e::Sandbox without, with;
  const std::string config = std::string("node 1:132/500\n") + kEveryOutput;
  ASSERT_EQ(compile(without, config).status, 0);
  const e2e::RunResult result = compile(with, config + "binkdlist BINKD.NOD\n");
  ASSERT_EQ(result.status, 0) << result.out;
  for (const std::string& name : without.list()) {
    SCOPED_TRACE(name);
    if (name == "GRIMVALE.CFG") continue;
    EXPECT_TRUE(without.read(name) == with.read(name));
  }
  EXPECT_TRUE(with.exists("BINKD.NOD"));
  EXPECT_EQ(with.list().size(), without.list().size() + 1);
}

TEST(BinkdListRun, UnwritableListEndsTheRunAndKeepsTheOldOne) {
  e2e::Sandbox box;
  const e2e::RunResult missing_dir = compile(box, "node 1:132/500\nbinkdlist no/such/dir/binkd.nodes\n");
  EXPECT_EQ(missing_dir.status, 1);
  EXPECT_NE(missing_dir.out.find("\nError writing no/such/dir/binkd.nodes ("), std::string::npos) << missing_dir.out;

  // A write of the list that fails (the disk full at the K-th file change of
  // the run, for the K that hits it) leaves the old list as it was.
  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  box.write_dos_text("GRIMVALE.CFG", "node 1:132/500\nbinkdlist binkd.nodes\n");
  for (int change = 1; change < 100; ++change) {
    box.write("binkd.nodes", "node 9:9/9 old.example.net -\r\n");
    options.env["DOS_FAULT"] = "fail:" + std::to_string(change) + ":ENOSPC";
    const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
    if (result.out.find("the binkd list was not replaced") == std::string::npos) continue;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(box.read("binkd.nodes"), "node 9:9/9 old.example.net -\r\n");
    EXPECT_FALSE(box.exists("binkd.nodes.$$$"));
    return;
  }
  ADD_FAILURE() << "no file change made the binkd list fail";
}

// A list whose sync to the disk fails is not put in place: the old one stays.
TEST(BinkdListRun, FailedSyncKeepsTheOldList) {
  e2e::Sandbox box;
  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  options.env["DOS_FAULT"] = "fsync:1:EIO";
  box.write_dos_text("NODELIST.100", kList);
  box.write_dos_text("GRIMVALE.CFG", "node 1:132/500\nbinkdlist binkd.nodes\n");
  box.write("binkd.nodes", "node 9:9/9 old.example.net -\r\n");
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\nError writing binkd.nodes (Input/output error) - the binkd list was not replaced"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(box.read("binkd.nodes"), "node 9:9/9 old.example.net -\r\n");
  EXPECT_FALSE(box.exists("binkd.nodes.$$$"));
}

// The 2024 nodelist: nodes checked by hand against their lines, and binkd
// reading the whole file.
TEST(BinkdListRealData, Nodelist2024) {
  const auto path = e2e::shared_data("NODELIST.299");
  if (!path) GTEST_SKIP() << "skipped: ../shared/data/NODELIST.299 not present";
  std::ifstream in(*path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  e2e::Sandbox box, without;
  const std::string config = std::string("node 2:240/500\n") + kEveryOutput;
  box.write("NODELIST.299", bytes.str());
  box.write_dos_text("GRIMVALE.CFG", config + "binkdlist binkd.nodes\n");
  without.write("NODELIST.299", bytes.str());
  without.write_dos_text("GRIMVALE.CFG", config);
  e2e::RunOptions options;
  options.args = {"/nNODELIST.299"};
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;
  ASSERT_EQ(without.run(GRIMVALE_BIN, options).status, 0);
  for (const std::string& name : without.list()) {  // every other output as without the list
    if (name == "GRIMVALE.CFG") continue;
    EXPECT_TRUE(without.read(name) == box.read(name)) << name;
  }
  const std::string list = box.read("binkd.nodes");
  expect_only_safe_lines(list);

  const struct {
    const char* address;
    const char* line;  // empty: not listed
  } nodes[] = {
      // INA host with the IBN port, on a line longer than the other outputs keep.
      {"1:1/19", "node 1:1/19 ftsc.bnbbbs.net:24555 - # IFC ITN:60177"},
      {"1:1/110", "node 1:1/110 bbs.outpostbbs.net - # ICM IFC IFT ITN:60177"},
      {"1:103/1", "node 1:103/1 bbsdev.net -"},                                     // the system name is the host
      {"2:246/0", "node 2:246/0 binkd.kleinmann-haigerloch.de - # IFC ITN:60177"},  // a Host without a phone
      {"1:105/0", "node 1:105/0 hub.awesomenet.us:24556 -"},                        // IBN:host:port
      {"1:105/11", "node 1:105/11 bbs.wh2bbs.us:24555 -"},
      {"1:275/100", "node 1:275/100 shenksxp.dyndns.org - # ITN:24"},  // IBN's own host before INA's
      {"1:138/391", "node 1:138/391 216.211.176.87 -"},                // an IP address
      {"1:266/550", "node 1:266/550 100.8.195.123 - # IFT"},
      {"2:240/5832", "node 2:240/5832 datenbahn.spdns.de;bamberg-ot.de -"},                     // two IBN hosts
      {"2:5020/1042", "node 2:5020/1042 f1042.g0x.ru:24556;f1042.n5020.z2.binkp.net:24556 -"},  // a Hub, two INA
      {"1:214/23", ""},                                                                         // Pvt, IBN but no host
      {"1:105/1", ""},                                                                          // INA with a port
      {"1:102/127", ""},                                                                        // Down
      {"1:2320/200", ""},                                                                       // Down
  };
  for (const auto& node : nodes) {
    SCOPED_TRACE(node.address);
    const std::string start = std::string("node ") + node.address + " ";
    const std::size_t at = list.find(start);
    if (*node.line == '\0') {
      EXPECT_EQ(at, std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(list.substr(at, list.find('\r', at) - at), node.line);
  }
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(result.out, counts,
                                std::regex("Binkd List 'binkd.nodes': ([0-9]+) Nodes Listed, ([0-9]+) Left Out")))
      << result.out;
  const long listed = std::stol(counts[1]);
  EXPECT_EQ(listed, std::count(list.begin(), list.end(), '\n'));
  EXPECT_GE(std::stol(counts[2]), 3);  // at least the three above

  // binkd reads it: its dump of the configuration holds every node.
  if (!binkd_present()) GTEST_SKIP() << "skipped: binkd not installed (scripts/setup.sh installs it)";
  EXPECT_EQ(nodes_binkd_reads(box, "binkd.nodes"), listed);
  EXPECT_NE(box.read("dump.txt").find("1:1/19@fidonet       ftsc.bnbbbs.net:24555 -"), std::string::npos);
}

}  // namespace
}  // namespace grimvale
