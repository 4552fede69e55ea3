// Nodelist lines as a stranger's data would meet grimvale: lines that try to
// name another node's address in the binkd list (numbers that wrap, a line's
// rest past one read, a repeat of a listed node), and the reader telling a
// piece cut at the length limit from a line's end; and names planted in the
// output directory (symbolic links, hard links, pipes) that must not make a
// run write anywhere but its own files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/line_reader.h"
#include "grimvale/node_record.h"

namespace grimvale {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Piece {
  std::string text;
  bool cut_short;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> pieces_of(const std::string& bytes, std::size_t limit) {
  File file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  LineReader reader(file.get(), limit, true);
  std::vector<Piece> pieces;
  for (std::string_view piece; reader.next(piece);) pieces.push_back(Piece{std::string(piece), reader.cut_short()});
  return pieces;
}

TEST(LineReaderCut, TellsAPieceCutAtTheLimitFromALineEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"short lines", "ab\r\ncd\r\n", {{"ab\n", false}, {"cd\n", false}}},
      {"one under the limit", "abcd\r\n", {{"abcd\n", false}}},
      {"the limit, then its LF", "abcde\r\nf\n", {{"abcde", true}, {"\n", false}, {"f\n", false}}},
      {"longer than two reads",
       "abcdefghijkl\nm\n",
       {{"abcde", true}, {"fghij", true}, {"kl\n", false}, {"m\n", false}}},
      {"a zero byte does not hide the cut", std::string("ab\0defgh\n", 9), {{"ab", true}, {"fgh\n", false}}},
      {"a zero byte in a short line", std::string("a\0c\nd\n", 6), {{"a", false}, {"d\n", false}}},
      {"no line end at the stream's end", "abc", {{"abc", false}}},
      {"the limit exactly, at the end", "abcde", {{"abcde", true}}},
      {"a Ctrl-Z ends the text", "abcdefg\x1Ahij\n", {{"abcde", true}, {"fg", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pieces_of(c.bytes, 5), c.pieces);
  }
}

bool binkd_present() { return std::system("command -v binkd > /dev/null 2>&1") == 0; }

// The host binkd -d says it will call for each node it read from the list,
// through a minimal binkd.conf that includes it.
std::vector<std::string> nodes_as_binkd_reads(const e2e::Sandbox& box, const std::string& list_name) {
  box.mkdir("outbound");
  box.mkdir("inbound");
  box.write("binkd.conf", "domain fidonet " + box.path("outbound").string() + " 2\n" +
                              "address 2:240/500@fidonet\nsysname Test\nsysop Tester\nlocation Here\n"
                              "nodeinfo 115200,TCP,BINKP\ninbound " +
                              box.path("inbound").string() + "\ninclude " + box.path(list_name).string() + "\n");
  const std::string command =
      "binkd -d " + box.path("binkd.conf").string() + " > " + box.path("dump.txt").string() + " 2>&1";
  const int status = std::system(command.c_str());
  const std::string dump = box.read("dump.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dump.substr(0, 2000);
  std::vector<std::string> nodes;
  std::istringstream dumped(dump);
  const std::regex node_line("^    ([0-9]+:[0-9]+/[0-9]+)@fidonet +([^ ]+) -");
  std::smatch match;
  for (std::string line; std::getline(dumped, line);) {
    if (std::regex_search(line, match, node_line)) nodes.push_back(match[1].str() + " " + match[2].str());
  }
  return nodes;
}

// A line padded to end exactly at one read, so that what follows is read as
// a line of its own.
std::string padded_to_one_read(std::string start) {
  start.resize(kLineReadLimit, 'X');
  return start;
}

TEST(HostileBinkdList, NoLineNamesAnotherNodesAddress) {
  e2e::Sandbox box;
  std::string list =
      ";A Hostile Testnet Nodelist -- Day number 100 : 0\n"
      "Zone,2,Zone_Two,Europe,Zz,44-555-0002,9600,CM,IBN:z2.example.net\n"
      "Host,240,Net_240,Europe,Ho,44-555-0240,9600,CM,IBN:n240.example.net\n"
      ",1,Real_One,Europe,Re,-Unpublished-,300,CM,IBN:one.example.net\n"
      // 65537 and -65535 are read as 1 in 16 bits, 98304 as -32768.
      ",65537,Wrapped,Europe,Ev,-Unpublished-,300,CM,IBN:wrapped.example.net\n"
      ",-65535,Wrapped,Europe,Ev,-Unpublished-,300,CM,IBN:negative.example.net\n"
      ",98304,Wrapped,Europe,Ev,-Unpublished-,300,CM,IBN:big.example.net\n"
      // Node 5's flags run past one read; their rest reads as node 7's line.
      "" +
      padded_to_one_read(",5,Fifth,Europe,Fi,-Unpublished-,300,CM,IBN:five.example.net,") +
      ",7,Injected,Europe,Ev,-Unpublished-,300,IBN:injected.example.net\n"
      // The same with a zero byte inside the first read.
      "" +
      padded_to_one_read(std::string(",6,Sixth,Europe,Si,-Unpublished-,300,CM,IBN:six.example.net,\0", 62)) +
      ",8,Injected,Europe,Ev,-Unpublished-,300,IBN:zero.example.net\n"
      ",7,Seventh,Europe,Se,-Unpublished-,300,CM,IBN:seven.example.net\n"
      ",8,Eighth,Europe,Ei,-Unpublished-,300,CM,IBN:eight.example.net\n"
      ",1,Repeat,Europe,Ev,-Unpublished-,300,CM,IBN:repeat.example.net\n"
      // A net number that wraps to 240, and the zone that wraps to 2.
      "Host,65776,Net_Wrapped,Europe,Ev,44-555-0241,9600,CM,IBN:wrapnet.example.net\n"
      ",9,Ninth_Wrapped,Europe,Ev,-Unpublished-,300,CM,IBN:wrapnine.example.net\n"
      "Host,241,Net_241,Europe,Ho,44-555-0241,9600,CM,IBN:n241.example.net\n"
      ",9,Ninth,Europe,Ni,-Unpublished-,300,CM,IBN:nine.example.net\n"
      "Zone,65538,Zone_Wrapped,Europe,Ev,44-555-0003,9600,CM,IBN:wrapzone.example.net\n"
      "Host,240,Net_240_Again,Europe,Ev,44-555-0240,9600,CM,IBN:again.example.net\n"
      ",10,Tenth_Wrapped,Europe,Ev,-Unpublished-,300,CM,IBN:wrapten.example.net\n"
      // A line's rest that reads as a Host line, and a node after it.
      "Zone,3,Zone_Three,Asia,Zt,81-555-0003,9600,CM,IBN:z3.example.net\n"
      "Host,300,Net_300,Asia,Ho,81-555-0300,9600,CM,IBN:n300.example.net\n" +
      padded_to_one_read(",1,First,Asia,Fi,-Unpublished-,300,CM,IBN:first.example.net,") +
      "Host,240,Net_240_Injected,Europe,Ev,44-555-0240,9600,CM,IBN:hostinjected.example.net\n"
      ",2,Second,Asia,Se,-Unpublished-,300,CM,IBN:second.example.net\n"
      "Host,301,Net_301,Asia,Ho,81-555-0301,9600,CM,IBN:n301.example.net\n";
  box.write_dos_text("NODELIST.100", list);
  box.write_dos_text("GRIMVALE.CFG", "binkdlist binkd.nodes\n");
  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.read("binkd.nodes"),
            "node 2:2/0 z2.example.net -\r\n"
            "node 2:240/0 n240.example.net -\r\n"
            "node 2:240/1 one.example.net -\r\n"
            "node 2:240/5 five.example.net -\r\n"
            "node 2:240/6 six.example.net -\r\n"
            "node 2:240/7 seven.example.net -\r\n"
            "node 2:240/8 eight.example.net -\r\n"
            "node 2:241/0 n241.example.net -\r\n"
            "node 2:241/9 nine.example.net -\r\n"
            "node 3:3/0 z3.example.net -\r\n"
            "node 3:300/0 n300.example.net -\r\n"
            "node 3:300/1 first.example.net -\r\n"
            "node 3:301/0 n301.example.net -\r\n");
  EXPECT_NE(result.out.find("Binkd List 'binkd.nodes': 13 Nodes Listed, 13 Left Out Without a Usable Host\n"),
            std::string::npos)
      << result.out;
  if (!binkd_present()) GTEST_SKIP() << "skipped: binkd not installed (scripts/setup.sh installs it)";
  const std::vector<std::string> read = nodes_as_binkd_reads(box, "binkd.nodes");
  const std::vector<std::string> expected = {
      "2:2/0 z2.example.net",     "2:240/0 n240.example.net",  "2:240/1 one.example.net",   "2:240/5 five.example.net",
      "2:240/6 six.example.net",  "2:240/7 seven.example.net", "2:240/8 eight.example.net", "2:241/0 n241.example.net",
      "2:241/9 nine.example.net", "3:3/0 z3.example.net",      "3:300/0 n300.example.net",  "3:300/1 first.example.net",
      "3:301/0 n301.example.net"};
  std::vector<std::string> sorted_read = read, sorted_expected = expected;
  std::sort(sorted_read.begin(), sorted_read.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_read, sorted_expected);
}

// Every file a run writes, its work files among them, planted in turn as a
// symbolic link to a file outside, a hard link to one, and a named pipe: the
// outside files keep their bytes, the run ends as a clean run ends, and
// leaves the same files as one.
TEST(HostileOutputDirectory, PlantedNamesAreReplacedNotWrittenThrough) {
  namespace fs = std::filesystem;
  const std::string list = std::string(";A Testnet Nodelist -- Day number 100 : 0\n") +
                           "Zone,2,Zone_Two,Europe,Zz,44-555-0002,9600,CM,IBN:z2.example.net\n"
                           "Host,240,Net_240,Europe,Ho,44-555-0240,9600,CM\n"
                           ",1,First,Europe,Al_Sysop,44-555-1001,9600,CM,XA\n"
                           ",2,Second,Europe,Bo_Sysop,-Unpublished-,300,CM,IBN:two.example.net\n";
  const std::string diff = std::string(";A Testnet Nodelist -- Day number 100 : 0\n") + "D1\nA1\n" +
                           ";A Testnet Nodelist -- Day number 107 : 0\n" + "C4\nA1\n" +
                           ",3,Third,Europe,Cy_Sysop,44-555-1003,9600,CM\n";
  const std::string config =
      "node 2:240/500\nversion6\nversion5\nquillist\ntbbslist\nquickbbslist\nfidoprn\nfidotxt\n"
      "interlist\nfidouser\nbinkdlist binkd.nodes\n";
  const auto prepare = [&](const e2e::Sandbox& box) {
    box.write_dos_text("NODELIST.100", list);
    box.write_dos_text("NODEDIFF.107", diff);
    box.write_dos_text("GRIMVALE.CFG", config);
  };
  e2e::RunOptions options;
  options.args = {"/nNODELIST.107"};
  e2e::Sandbox clean;
  prepare(clean);
  const e2e::RunResult clean_result = clean.run(GRIMVALE_BIN, options);
  ASSERT_EQ(clean_result.status, 0) << clean_result.out;
  // The binary lists, the new nodelist and the binkd list, with the work
  // names the last two are written under until they are complete.
  const std::vector<std::string> names = {"NODELIST.DAT", "NODELIST.SYS", "NODELIST.EXT", "NODELIST.IDX",
                                          "NODELIST.DOG", "NETLIST.DOG",  "INDEX.DOG",    "QNL_DAT.BBS",
                                          "QNL_IDX.BBS",  "NODELIST.$$$", "binkd.nodes",  "binkd.nodes.$$$"};
  enum class Plant { SymbolicLink, HardLink, Pipe };
  for (const std::string& name : names) {
    for (const Plant plant : {Plant::SymbolicLink, Plant::HardLink, Plant::Pipe}) {
      SCOPED_TRACE(name + (plant == Plant::SymbolicLink ? " as a symbolic link"
                           : plant == Plant::HardLink   ? " as a hard link"
                                                        : " as a named pipe"));
      e2e::Sandbox box;
      box.mkdir("run");
      const fs::path outside = box.write("outside.txt", "not the run's\n");
      const fs::path planted = box.path("run") / name;
      if (plant == Plant::SymbolicLink) fs::create_symlink(outside, planted);
      if (plant == Plant::HardLink) fs::create_hard_link(outside, planted);
      if (plant == Plant::Pipe) {
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
      }
      box.write_dos_text("run/NODELIST.100", list);
      box.write_dos_text("run/NODEDIFF.107", diff);
      box.write_dos_text("run/GRIMVALE.CFG", config);
      e2e::RunOptions in_run = options;
      in_run.cwd = box.path("run");
      in_run.env["DOS_FAULT"] = "";
      const e2e::RunResult result = box.run(GRIMVALE_BIN, in_run);
      EXPECT_EQ(result.status, 0) << result.out;
      EXPECT_EQ(box.read("outside.txt"), "not the run's\n");
      EXPECT_EQ(box.list("run"), clean.list());
      for (const std::string& file : clean.list()) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(fs::is_symlink(box.path("run") / file));
        EXPECT_TRUE(box.read(fs::path("run") / file) == clean.read(file));
      }
    }
  }
}

// Names of the newest lists that are no files (a directory, a named pipe, a
// link to nothing), in the first days of a year: the list to compile is the
// newest file, last year's, and the run neither stops nor waits.
TEST(HostileOutputDirectory, ListNamesThatAreNoFilesAreNotChosen) {
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.360",
                     ";A Testnet Nodelist -- Day number 360 : 0\n"
                     "Zone,2,Zone_Two,Europe,Zz,44-555-0002,9600,CM\n");
  box.write_dos_text("GRIMVALE.CFG", "fidotxt\n");
  box.mkdir("NODELIST.004");
  ASSERT_EQ(::mkfifo(box.path("NODELIST.003").c_str(), 0600), 0);
  std::filesystem::create_symlink(box.path("missing"), box.path("NODELIST.002"));
  ASSERT_EQ(::mkfifo(box.path("NODELIST.365").c_str(), 0600), 0);
  e2e::RunOptions options;
  options.env["DOS_CLOCK"] = "2027-01-05";
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Processing Nodelist File 'NODELIST.360'"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace grimvale
