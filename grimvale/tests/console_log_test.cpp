// What a run prints where nobody watches it: with standard output a file or a
// pipe (cron mail, a log) no progress counter overwrites another line, while
// a terminal still sees them; and files that end in the DOS end mark Ctrl-Z
// are read to the mark without complaint.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleDir = fs::path(VELMORA_SOURCE_DIR) / "grimvale" / "sample";

void copy_sample(const e2e::Sandbox& box) {
  for (const auto& file : fs::directory_iterator(kSampleDir)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    box.write(file.path().filename(), bytes.str());
  }
}

// Runs grimvale in `dir` with its standard output on a terminal (a pseudo
// terminal without output processing); what it printed there.
std::string run_on_terminal(const fs::path& dir, const std::string& arg) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(GRIMVALE_BIN, GRIMVALE_BIN, arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return "forkpty failed";
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return out;
}

// True when every carriage return begins a line, so no line is overwritten.
bool no_line_is_overwritten(const std::string& out) {
  for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1)) {
    if (at != 0 && out[at - 1] != '\n') return false;
  }
  return true;
}

TEST(ConsoleLog, ProgressCountersOnlyOnATerminal) {
  e2e::Sandbox box;
  copy_sample(box);
  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  const e2e::RunResult piped = box.run(GRIMVALE_BIN, options);
  ASSERT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(piped.out.find("\rZone"), std::string::npos) << piped.out;
  EXPECT_TRUE(no_line_is_overwritten(piped.out)) << piped.out;
  EXPECT_NE(piped.out.find("Processing Completed Without Errors.\n"), std::string::npos);
  EXPECT_NE(piped.out.find("Unique SysOp Names Found in Network\n"), std::string::npos);

  const std::string terminal = run_on_terminal(box.root(), "/nNODELIST.100");
  EXPECT_NE(terminal.find("\rZone  1, Region 10, Net   132"), std::string::npos) << terminal;
  EXPECT_FALSE(no_line_is_overwritten(terminal));
  // Apart from the counters the two say the same (the terminal also shows the
  // banner, which goes to standard error first).
  const std::regex counter("\rZone +-?[0-9]+, Region +-?[0-9]+, Net +-?[0-9]+");
  EXPECT_EQ(std::regex_replace(terminal, counter, ""), piped.err + piped.out);
}

// The difference file and the list it makes both end in Ctrl-Z; so does the
// list compiled: no "I don't understand this line.", and the list is right.
TEST(ConsoleLog, FilesEndingInCtrlZAreReadToTheMark) {
  const std::string old_list =
      ";A Testnet Nodelist for Friday -- Day number 353 : 0\r\n"
      "Zone,1,Zone_One,Anytown,Zed,1-555-555-0001,2400,\r\n"
      "Host,132,Net_132,Anytown,Jo,1-555-555-1000,2400,\r\n"
      ",1,First,Anytown,Al,1-555-555-1001,2400,\r\n\x1A";
  const std::string added = ",2,Second,Anytown,Bo,1-555-555-1002,2400,\r\n";
  e2e::Sandbox box;
  box.write("NODELIST.353", old_list);
  box.write("NODEDIFF.360",
            ";A Testnet Nodelist for Friday -- Day number 353 : 0\r\nD1\r\nA1\r\n"
            ";A Testnet Nodelist for Friday -- Day number 360 : 0\r\nC3\r\nA1\r\n" +
                added + "\x1A");
  box.write_dos_text("GRIMVALE.CFG", "node 1:132/500\n");
  e2e::RunOptions options;
  options.env["DOS_CLOCK"] = "2026-12-27";  // day 361
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find("understand"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Applying 'NODEDIFF.360' to 'NODELIST.353'\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Total Nodes Processed        = 4\n"), std::string::npos) << result.out;
  const std::string list = box.read("NODELIST.360");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back(), '\x1A');
  EXPECT_EQ(list.find('\x1A'), list.size() - 1) << "one end mark, at the end";
  EXPECT_NE(box.read("NODELIST.BBS").find("2 0 2400 Second"), std::string::npos);
}

}  // namespace
