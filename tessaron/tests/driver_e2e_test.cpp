// The run driver end to end, with small shell scripts as the archivers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

#include "arc_fixture.h"
#include "common/ascii.h"
#include "e2e_support.h"
#include "tessaron/printable.h"

namespace {

namespace fs = std::filesystem;
using tessaron::testing::arc_archive;
using tessaron::testing::kTessaron;

constexpr const char* kBanner = "Tessaron 2.1 - FidoNet mail archive unpacker\n";

class DriverTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  std::string path_value = box.path("bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");

  void SetUp() override {
    box.mkdir("bin");
    box.mkdir("in");
    // "record" notes each argument on a line of a log and succeeds; "fail" exits 3.
    script("record", "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"" + box.path("log").string() +
                         "\"\necho >> \"" + box.path("log").string() + "\"\n");
    // "unarc" notes its first argument as "record" does and writes the files
    // named by the others, as an ARC archiver writes the archive's members.
    script("unarc", "printf '[%s]\\n' \"$1\" >> \"" + box.path("log").string() +
                        "\"\nshift\nfor f in \"$@\"; do echo unpacked > \"$f\"; done\n");
    script("fail", "exit 3");
    script("killed", "kill -KILL $$");
    script("plain", "exit 0", false);
  }
  void script(const std::string& name, const std::string& body, bool executable = true) {
    const auto file = box.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
  }
  void config(const std::string& block, const std::string& name = "TESSARON.CFG") {
    box.write(name, "BEGIN TESSARON\n" + block + "END TESSARON\n");
    fs::permissions(box.path(name), fs::perms(0644));  // whatever the umask: others may not write it
  }
  e2e::RunResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    e2e::RunOptions options;
    options.args = std::move(args);
    env.emplace("PATH", path_value);
    options.env = std::move(env);
    options.unset_env = {"ZIREZAD"};
    return box.run(kTessaron, options);
  }
  std::string in(const std::string& name) const { return box.path("in").string() + "/" + name; }
  static std::string rel(const std::string& name) { return "in/" + name; }
};

TEST_F(DriverTest, UsageText) {
  const auto result = run({"?"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "Tessaron archive [-Cconf] [-D] [-F[n]] [-#] [-Maddr] [-N]\n"
                            "                 [-O|R] [-Q] [-I] [filename [filename...]]\n"
                            "See the manual page tessaron(1) for more details.\n"
                            "\nErrorlevel on exit: 0.\n");
}

TEST_F(DriverTest, SettingsReportAndNothingFound) {
  config("SIGNATURE 0 PK -o -n record %3\n");
  auto result = run({"-F", "-m1/100", "-I", "-n"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "Archive path is the current directory.\n"
                            "Using configuration file TESSARON.CFG.\n"
                            "Will delete archives after extraction.\n"
                            "Will process all mail archives.\n"
                            "Will show source addresses.\n"
                            "This node's address is 1/100.\n"
                            "Will sort .ARC format archives.\n"
                            "Will not automatically overwrite existing files.\n\n"
                            "Will ignore errors from the archiver(s).\n"
                            "\nErrorlevel on exit: 0.\n");
  config("NOSORT\n");
  result = run({"-F7", box.path("in").string()});
  EXPECT_NE(result.out.find("Archive path is " + box.path("in").string() + "/.\n"), std::string::npos);
  EXPECT_NE(result.out.find("Will process up to 7 mail archives.\n"), std::string::npos);
  EXPECT_NE(result.out.find("Will not sort .ARC format archives.\n"), std::string::npos);
  result = run({"in\\nothing.arc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Archive name is in/NOTHING.ARC.\nUsing"), std::string::npos);
  EXPECT_NE(result.out.find("Will not delete archives after extraction.\n"), std::string::npos);
  EXPECT_NE(result.out.find("Will not automatically overwrite existing files.\n\n\nErrorlevel on exit: 1.\n"),
            std::string::npos);
  result = run({"-q", "in\\nothing.arc"});
  EXPECT_EQ(result.out, kBanner);
}

TEST_F(DriverTest, NoArchiveName) {
  config("");
  const auto result = run({"-D"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            std::string(kBanner) +
                "Error: archive name not specified. Use 'Tessaron ?' for help.\n\nErrorlevel on exit: 1.\n");
}

TEST_F(DriverTest, ConfigurationSearchOrder) {
  // A copy of the program in its own directory, which is one place searched.
  box.mkdir("prog");
  fs::copy_file(kTessaron, box.path("prog/tessaron"));
  fs::permissions(box.path("prog/tessaron"), fs::perms(0755));
  box.write("prog/TESSARON.CFG", "own directory");
  box.write("zirezad.cfg", "from ZIREZAD");
  box.write("TESSARON.CFG", "current directory");
  box.write("other.cfg", "named");
  for (const char* name : {"prog/TESSARON.CFG", "zirezad.cfg", "TESSARON.CFG", "other.cfg"})
    fs::permissions(box.path(name), fs::perms(0644));  // whatever the umask
  auto run_copy = [&](std::vector<std::string> args, bool zirezad = true) {
    e2e::RunOptions options;
    options.args = std::move(args);
    if (zirezad) options.env = {{"ZIREZAD", box.path("zirezad.cfg").string()}};
    else options.unset_env = {"ZIREZAD"};
    const auto result = box.run(box.path("prog/tessaron").string(), options);
    const auto at = result.out.find("Using configuration file ");
    if (at == std::string::npos) return result.out.substr(std::string(kBanner).size());
    return result.out.substr(at, result.out.find('\n', at) - at);
  };
  EXPECT_EQ(run_copy({"-F", "-Cother.cfg"}), "Using configuration file other.cfg.");
  EXPECT_EQ(run_copy({"-F"}), "Using configuration file TESSARON.CFG.");
  fs::remove(box.path("TESSARON.CFG"));
  EXPECT_EQ(run_copy({"-F"}), "Using configuration file " + box.path("prog/TESSARON.CFG").string() + ".");
  fs::remove(box.path("prog/TESSARON.CFG"));
  EXPECT_EQ(run_copy({"-F"}), "Using configuration file " + box.path("zirezad.cfg").string() + ".");
  const std::string upper_zirezad = dos::to_upper(box.path("zirezad.cfg").string());
  fs::remove(box.path("zirezad.cfg"));
  EXPECT_EQ(run_copy({"-F"}), "Cannot open configuration file " + upper_zirezad + ".\n\nErrorlevel on exit: 1.\n");
  EXPECT_EQ(run_copy({"-F"}, false), "Cannot open configuration file TESSARON.CFG.\n\nErrorlevel on exit: 1.\n");
  box.write("TESSARON.CFG", "current directory");
  EXPECT_EQ(run_copy({"-F", "-Cmissing.cfg"}),
            "Cannot open configuration file missing.cfg.\n\nErrorlevel on exit: 1.\n");
}

// The configuration names the programs that run: one that others may change
// is refused before anything is touched.
TEST_F(DriverTest, AConfigurationOthersCanWriteIsRefused) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "OK");
  const std::string refused =
      "Error: configuration file TESSARON.CFG may be changed by other users; it must belong to you or root and be "
      "writable only by its owner.\n\nErrorlevel on exit: 1.\n";
  for (const auto mode : {fs::perms(0664), fs::perms(0646)}) {
    fs::permissions(box.path("TESSARON.CFG"), mode);
    const auto result = run({"-F", "in"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, std::string(kBanner) + refused);
  }
  fs::permissions(box.path("TESSARON.CFG"), fs::perms(0644));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(box.path("TESSARON.CFG").c_str(), 65534, 65534), 0);
    EXPECT_EQ(run({"-F", "in"}).out, std::string(kBanner) + refused);
    ASSERT_EQ(::chown(box.path("TESSARON.CFG").c_str(), 0, 0), 0);
  }
  EXPECT_EQ(box.list("in"), std::vector<std::string>{"00000001.MO0"});
  EXPECT_FALSE(box.exists("log"));
  EXPECT_EQ(run({"-F", "-Q", "in"}).status, 0);
  EXPECT_TRUE(box.list("in").empty());
}

TEST_F(DriverTest, SyntaxErrorEndsWithSeven) {
  config("ARC 2 -r -n\n");
  const auto result = run({"-F"});
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, std::string(kBanner) + "Syntax error in config file.\n\nErrorlevel on exit: 7.\n");
}

TEST_F(DriverTest, ArchiveNamesReachTheArchiverAsOneWordWithoutAShell) {
  config("SIGNATURE 0 PK -o -n record %1%2 %3 %4\n");
  for (const std::string name : {"a b.mo0", "$(touch pwned).MO0", "x;y`id`.TU1", "-rf.MO0"})
    box.write("in/" + name, "PK");
  const auto result = run({"-F", "in", "one.pkt", "two words"});
  EXPECT_EQ(result.status, 0) << result.out;
  // The archiver runs in its staging directory and gets the archive by its absolute path.
  const std::string dir = box.path("in").string();
  const std::string log = box.read("log");
  for (const std::string& word : {"[" + dir + "/a b.mo0]", "[" + dir + "/$(touch pwned).MO0]",
                                  "[" + dir + "/x;y`id`.TU1]", "[" + dir + "/-rf.MO0]"})
    EXPECT_NE(log.find("[-o]" + word + "[one.pkt][two][words]\n"), std::string::npos) << word << "\n" << log;
  EXPECT_FALSE(box.exists("pwned"));
  EXPECT_TRUE(box.list("in").empty());
  // From the current directory, a name beginning with "-" is shown with "./".
  box.write("-rf.MO0", "PK");
  fs::remove(box.path("log"));
  const auto here = run({"-F"});
  EXPECT_NE(here.out.find("-> Executing 'record -o ./-rf.MO0 '\n"), std::string::npos) << here.out;
  EXPECT_EQ(box.read("log"), "[-o][" + box.root().string() + "/-rf.MO0]\n");
}

TEST_F(DriverTest, SingleArchiveModeStatuses) {
  config(
      "SIGNATURE 0 OK o n record %1%2 %3\nSIGNATURE 0 FAIL o n fail %3\nSIGNATURE 0 GONE o n no-such-archiver %3\n"
      "SIGNATURE 0 PLAIN o n plain %3\nSIGNATURE 0 KILL o n killed %3\n");
  box.write("in/ok.arc", "OK");
  box.write("in/empty.arc", "");
  box.write("in/fail.arc", "FAIL");
  box.write("in/gone.arc", "GONE");
  box.write("in/plain.arc", "PLAIN");
  box.write("in/kill.arc", "KILL");
  box.write("in/what.arc", "WHAT");
  box.mkdir("in/dir.arc");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string tail;
  } cases[] = {
      {{"-q", "in/none"}, 1, ""},
      {{"-q", "in/dir.arc"}, 1, ""},  // a directory is no archive
      {{"-q", "in/ok"}, 0, "\n"},
      {{"-q", "in/empty.arc"}, 9, "Error: file empty.arc is length 0."},
      {{"-q", "in/fail.arc"}, 8, "Error return 3 from archiver.\n\n"},
      {{"-q", "in/gone.arc"},
       10,
       "Error in execution; reason given: Path or file name too long.\n"
       "Error: cannot start no-such-archiver: not found on PATH.\n"},
      {{"-q", "in/plain.arc"},
       10,
       "Error in execution; reason given: Exec format error.\n"
       "Error: cannot start plain: permission denied (not executable, or a directory on the way is closed).\n"},
      {{"-q", "in/kill.arc"}, 8, "Error return 777 from archiver.\n\n"},
      {{"-q", "in/what.arc"}, 6, "Error: cannot determine archive type of " + rel("what.arc") + ".\n"},
      {{"in/ok.arc", "-o"}, 0, "Errorlevel"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args.back();
    if (c.tail == "Errorlevel") {
      EXPECT_NE(result.out.find("-> Executing 'record o " + rel("ok.arc") + "'\n\n\nErrorlevel on exit: 0.\n"),
                std::string::npos)
          << result.out;
    } else {
      EXPECT_EQ(result.out.substr(std::string(kBanner).size()), c.tail) << c.args.back();
    }
  }
  EXPECT_EQ(box.read("log"), "[n][" + in("ok.arc") + "]\n[o][" + in("ok.arc") + "]\n");
  // Every archive stays: single-archive mode deletes only with -D.
  EXPECT_EQ(box.list("in").size(), 8u);
}

TEST_F(DriverTest, SingleArchiveModeStopsAtTheFirstFailureUnlessIgnoring) {
  config("SIGNATURE 0 OK o n record %3\nSIGNATURE 0 FAIL o n fail %3\n");
  box.write("in/a.mo0", "FAIL");
  box.write("in/b.mo0", "OK");
  fs::last_write_time(box.path("in/b.mo0"), fs::last_write_time(box.path("in/a.mo0")) + std::chrono::seconds(10));
  auto result = run({"-q", "-d", "in\\*.MO?"});
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(box.exists("log"));
  result = run({"-q", "-d", "-i", "in\\*.MO?"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(box.read("log"), "[" + in("b.mo0") + "]\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"a.mo0"}));
}

TEST_F(DriverTest, MailBundleModeOutcomes) {
  config("SIGNATURE 0 OK o n record %3\nSIGNATURE 0 FAIL o n fail %3\nARC 9 o n record %3\n");
  const std::vector<std::pair<std::string, std::string>> bundles{
      {"0000FFFE.MO0", "OK"},   {"00000001.TU0", ""},
      {"00000002.WE0", "FAIL"}, {"00000003.TH0", std::string("\x1A\x00", 2)},
      {"00000004.FR0", "WHAT"}, {"00000005.SA0", "OK"},
      {"00000006.SU0", "OK"}};
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& [name, bytes] : bundles) {
    box.write("in/" + name, bytes);
    fs::last_write_time(box.path("in/" + name), when += std::chrono::seconds(10));
  }
  box.write("in/BAD_ARC.000", "old");
  box.write("in/BAD_ARC.007", "old");
  const auto result = run({"-F6", "-M1/100", box.path("in").string()});
  EXPECT_EQ(result.status, 0) << result.out;
  // The six oldest, the zero-length one among them; failed ones set aside in order.
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000006.SU0", "BAD_ARC.000", "BAD_ARC.007", "BAD_ARC.008",
                                                      "BAD_ARC.009", "BAD_ARC.010"}));
  EXPECT_EQ(box.read("in/BAD_ARC.008"), "FAIL");
  EXPECT_EQ(box.read("in/BAD_ARC.009"), std::string("\x1A\x00", 2));
  EXPECT_EQ(box.read("in/BAD_ARC.010"), "WHAT");
  const std::string expected =
      "Extracting bundle from 1/98.\n"
      "-> Executing 'record " +
      in("0000FFFE.MO0") +
      "'\n"
      "Unpack successful: deleting " +
      in("0000FFFE.MO0") +
      ".\n\n"
      "Zero-length file 00000001.TU0 deleted.\n"
      "Extracting bundle from 1/102.\n"
      "-> Executing 'fail " +
      in("00000002.WE0") +
      "'\n"
      "Error return 3 from archiver.\n\n"
      "Renaming " +
      in("00000002.WE0") + " to " + in("BAD_ARC.008") +
      ".\n"
      "Extracting bundle from 1/103.\n"
      "Searching:  " +
      in("00000003.TH0") +
      "\n"
      "Invalid header seen.\nInvalid file format, not changed.\nHighest ARC level found: 0.\n"
      "Renaming " +
      in("00000003.TH0") + " to " + in("BAD_ARC.009") +
      ".\n"
      "Extracting bundle from 1/104.\n"
      "Error: cannot determine archive type of " +
      in("00000004.FR0") +
      ".\n"
      "Renaming " +
      in("00000004.FR0") + " to " + in("BAD_ARC.010") +
      ".\n"
      "Extracting bundle from 1/105.\n"
      "-> Executing 'record " +
      in("00000005.SA0") +
      "'\n"
      "Unpack successful: deleting " +
      in("00000005.SA0") +
      ".\n\n"
      "\nErrorlevel on exit: 0.\n";
  const auto report_end = result.out.find("files.\n\n");
  ASSERT_NE(report_end, std::string::npos);
  EXPECT_EQ(result.out.substr(report_end + 8), expected);
}

// Bundle names with control characters or bytes that are no text are shown
// escaped in every line that names them, so that none can end, forge or
// colour a line of the log cron mails.
TEST_F(DriverTest, BundleNamesAreShownEscapedInEveryLine) {
  config("SIGNATURE 0 OK o n record %3\nSIGNATURE 0 FAIL o n fail %3\n");
  struct Bundle {
    std::string name, bytes, shown;
  } bundles[] = {{"0\n1\x1B"
                  "c.MO0",
                  "OK", "0\\x0A1\\x1Bc.MO0"},
                 {"\xFF\r.TU0", "FAIL", "\\xFF\\x0D.TU0"},
                 {"\x07\xC2\x9B"
                  "1.WE0",
                  "WHAT",
                  "\\x07\\xC2\\x9B"
                  "1.WE0"},
                 {"[\xE2\x80\xAE.TH0", "OK", "[\\xE2\\x80\\xAE.TH0"}};
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& bundle : bundles) {
    box.write("in/" + bundle.name, bundle.bytes);
    fs::last_write_time(box.path("in/" + bundle.name), when += std::chrono::seconds(10));
  }
  const auto result = run({"-F", "-D", box.path("in").string()});
  EXPECT_EQ(result.status, 0) << result.out;
  const auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (auto at = result.out.find(text); at != std::string::npos; at = result.out.find(text, at + 1)) ++found;
    return found;
  };
  for (const char* raw : {"\x1B", "\r", "\x07", "\xFF", "\xC2\x9B", "\xE2\x80\xAE", "0\n"})
    EXPECT_EQ(count(raw), 0u) << tessaron::printable(raw);
  // Shown where it is run and deleted; run and set aside; not typed and set
  // aside; refused for its wildcard and set aside.
  for (const auto& bundle : bundles) EXPECT_EQ(count(bundle.shown), 2u) << bundle.shown << "\n" << result.out;
}

// An archiver past MAXTIME is stopped with everything it started. One that
// only waited (here on a child that sleeps) leaves its bundle under its name
// for the next run; one kept busy by its archive has the bundle set aside;
// the run goes on with the next bundle and ends with the archiver's error.
// The archivers read /dev/null, never the caller's input.
TEST_F(DriverTest, ArchiversPastTheirTimeAreStoppedWithWhatTheyStarted) {
  const std::string inputs = box.path("inputs").string();
  script("hang", "readlink /proc/self/fd/0 >> " + inputs + "\nsleep 30 &\nwait");
  script("spin", "readlink /proc/self/fd/0 >> " + inputs + "\nwhile :; do :; done");
  script("unpk", "echo packet > 0000FFFF.PKT");
  config("MAXTIME 1\nSIGNATURE 0 HANG o n hang %3\nSIGNATURE 0 SPIN o n spin %3\nSIGNATURE 0 OK o n unpk %3\n");
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"00000001.MO0", "HANG"}, {"00000002.MO0", "SPIN"}, {"00000003.MO0", "OK"}}) {
    box.write("in/" + name, bytes);
    fs::last_write_time(box.path("in/" + name), when += std::chrono::seconds(10));
  }
  const auto start = std::chrono::steady_clock::now();
  const auto result = run({"-F", "-D", "-Q", box.path("in").string()});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(result.status, 8) << result.out;
  EXPECT_EQ(result.out, std::string(kBanner) + "Error: the archiver waited more than 1 seconds on " +
                            in("00000001.MO0") +
                            " and was stopped; it is left for the next run.\n\nError: " + in("00000002.MO0") +
                            " kept the archiver busy for more than 1 seconds; nothing of it is placed.\n\n" +
                            "Renaming " + in("00000002.MO0") + " to " + in("BAD_ARC.000") +
                            ".\nUnpack successful: deleting " + in("00000003.MO0") + ".\n\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0", "BAD_ARC.000"}));
  EXPECT_EQ(box.read("in/BAD_ARC.000"), "SPIN");
  EXPECT_EQ(box.read("0000FFFF.PKT"), "packet\n");
  EXPECT_EQ(box.read("inputs"), "/dev/null\n/dev/null\n");
}

TEST_F(DriverTest, PathsReachTheArchiverAsLinuxPaths) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "OK");
  box.write("in/00000002.TU0", "OK");
  const std::string root = box.root().string();
  // A drive letter, backslashes, and a "/" switch before a Linux path.
  auto result = run({"-Q", "-F1", "C:\\IN"}, {{"DOSDRIVE_C", root}});
  EXPECT_EQ(result.status, 0) << result.out;
  result = run({"/f", "/q", root + "/in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.read("log"), "[" + root + "/in/00000001.MO0]\n[" + root + "/in/00000002.TU0]\n");
  box.write("in/00000003.WE0", "OK");
  result = run({"-F", "C:\\IN\\"}, {{"DOSDRIVE_C", root}});
  EXPECT_NE(result.out.find("Archive path is " + root + "/in/.\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Unpack successful: deleting " + root + "/in/00000003.WE0.\n"), std::string::npos);
}

// A bundle name no mailer makes is set aside without an archiver: wildcards
// (archivers read them as patterns), a "\" or a drive (the DOS layer reads
// them as a path, so the bundle could not be opened and would stop every
// run). Only the listed file itself is renamed or deleted, never the file the
// name reads as; the good bundle after them is unpacked.
TEST_F(DriverTest, BundleNamesThatReadAsPatternsOrPathsAreSetAside) {
  config("SIGNATURE 0 OK o n record %3\n");
  struct Case {
    std::string directory;  // the bundle directory as given, "" for the current one
    std::string name;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"in", "*.MO0", "OK",
       "Error: the name in/*.MO0 holds a wildcard character; it is set aside without unpacking.\n"},
      {"in", "A?B.MO0", "OK",
       "Error: the name in/A?B.MO0 holds a wildcard character; it is set aside without unpacking.\n"},
      {"in", "[X].MO0", "OK",
       "Error: the name in/[X].MO0 holds a wildcard character; it is set aside without unpacking.\n"},
      {"in", "SUB\\X.MO0", "OK",
       "Error: the name in/SUB\\X.MO0 holds a path character; it is set aside without unpacking.\n"},
      {"", "C:X.MO0", "OK", "Error: the name C:X.MO0 holds a path character; it is set aside without unpacking.\n"},
      {"in", "SUB\\X.MO0", "", "Zero-length file SUB\\X.MO0 deleted.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " in '" + c.directory + "'");
    fs::remove_all(box.path("in"));
    box.mkdir("in");
    box.mkdir("in/SUB");
    box.write("in/SUB/X.MO0", "not this one");  // what the name reads as
    box.write("in/" + c.name, c.bytes);
    box.write("in/00000002.TU0", "OK");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(box.path("in/" + c.name), old);
    fs::last_write_time(box.path("in/00000002.TU0"), old + std::chrono::seconds(10));
    fs::remove(box.path("log"));
    e2e::RunOptions options;
    options.args = {"-F", "-Q", "-C" + box.path("TESSARON.CFG").string()};
    if (!c.directory.empty()) options.args.push_back(c.directory);
    options.env = {{"PATH", path_value}};
    options.unset_env = {"ZIREZAD", "DOS_FAULT"};
    options.cwd = c.directory.empty() ? box.path("in") : box.root();
    const auto result = box.run(kTessaron, options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
    EXPECT_EQ(box.read("in/SUB/X.MO0"), "not this one");
    EXPECT_EQ(box.read("log"), "[" + in("00000002.TU0") + "]\n") << result.out;  // only the good one unpacked
    if (c.bytes.empty()) {
      EXPECT_EQ(box.list("in"), std::vector<std::string>{"SUB"});
    } else {
      EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.000", "SUB"}));
      EXPECT_EQ(box.read("in/BAD_ARC.000"), c.bytes);
    }
  }
}

// A configuration that names no archiver (the wrong -C file, one cut short)
// is the sysop's trouble: in mail-bundle mode no bundle is touched, where
// each would otherwise be set aside as of no known type.
TEST_F(DriverTest, AConfigurationWithoutArchiversTouchesNoBundle) {
  for (const char* text : {"", "; only comments\n", "BEGIN TESSARON\nNOSORT\nEND TESSARON\n"}) {
    SCOPED_TRACE(text);
    box.write("EMPTY.CFG", text);
    fs::permissions(box.path("EMPTY.CFG"), fs::perms(0644));
    box.write("in/00000001.MO0", "OK");
    const auto result = run({"-F", "-Q", "in", "-CEMPTY.CFG"});
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out,
              std::string(kBanner) + "Error: configuration file EMPTY.CFG names no archiver; no bundle is touched.\n");
    EXPECT_EQ(box.list("in"), std::vector<std::string>{"00000001.MO0"});
  }
}

TEST_F(DriverTest, BadArcAfterNineHundredNinetyNine) {
  config("SIGNATURE 0 FAIL o n fail %3\n");
  box.write("in/BAD_ARC.999", "old");
  box.write("in/00000001.MO0", "FAIL");
  box.write("in/00000002.TU0", "FAIL");
  EXPECT_EQ(run({"-F", "-Q", "in"}).status, 0);
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.1000", "BAD_ARC.1001", "BAD_ARC.999"}));
}

// A bad ARC bundle is set aside, even in a quiet run, and the good bundles
// after it are unpacked.
TEST_F(DriverTest, ABadArcBundleIsSetAsideAndTheRunGoesOn) {
  config("ARC 9 o n unarc %3 A.PKT\n");
  box.write("in/00000001.MO0", std::string("\x1A\x00", 2));  // invalid ARC headers
  box.write("in/00000002.TU0", arc_archive({{"A.PKT"}}));
  fs::last_write_time(box.path("in/00000002.TU0"),
                      fs::last_write_time(box.path("in/00000001.MO0")) + std::chrono::seconds(10));
  const auto result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "Invalid header seen.\nInvalid file format, not changed.\nHighest ARC level found: 0.\n"
                            "Renaming in/00000001.MO0 to in/BAD_ARC.000.\n"
                            "Already in order, not changed.\nHighest ARC level found: 2.\n"
                            "Unpack successful: deleting in/00000002.TU0.\n\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.000"}));
  EXPECT_EQ(box.read("log"), "[" + in("00000002.TU0") + "]\n");
}

// The machine's own failures stop the run at the bundle, which keeps its name,
// and say what to fix; the bundles after it are not touched.
TEST_F(DriverTest, MachineFailuresStopTheRunAndKeepTheBundle) {
  struct Case {
    const char* label;
    std::string config;
    std::function<void()> prepare;
    int status;
    std::string line;
  } cases[] = {
      {"archiver missing", "SIGNATURE 0 OK o n no-such-unzip %3\n", [] {}, 10,
       "Error: cannot start no-such-unzip: not found on PATH.\n"},
      {"archiver not executable", "SIGNATURE 0 OK o n plain %3\n", [] {}, 10,
       "Error: cannot start plain: permission denied"},
      {"relative PATH entry", "SIGNATURE 0 OK o n hereonly %3\n", [this] { script("../rel/hereonly", "exit 0"); }, 10,
       "Error: cannot start hereonly: not found on PATH.\n"},
      {"bundle unreadable", "SIGNATURE 0 OK o n record %3\n",
       [this] { fs::permissions(box.path("in/00000001.MO0"), fs::perms::none); }, 1,
       "Error: cannot open in/00000001.MO0.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.status == 1 && ::geteuid() == 0) continue;  // root reads any file
    fs::remove_all(box.path("in"));
    box.mkdir("in");
    box.write("in/00000001.MO0", "OK");
    box.write("in/00000002.TU0", "OK");
    fs::last_write_time(box.path("in/00000002.TU0"),
                        fs::last_write_time(box.path("in/00000001.MO0")) + std::chrono::seconds(10));
    config(c.config);
    c.prepare();
    const auto result = run({"-F", "-Q", "in"}, {{"PATH", "rel:" + path_value}});
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
    EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0", "00000002.TU0"})) << result.out;
    EXPECT_FALSE(box.exists("log"));
  }
}

// Its members are placed, so a bundle that cannot be deleted is never set
// aside (a duplicate waiting) nor unpacked again: the run stops with 3 and
// its staging directory keeps the record, which the next run finishes.
TEST_F(DriverTest, ABundleThatCannotBeDeletedIsNeverUnpackedAgain) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "OK");
  // The file changes: the staging record written, the bundle deleted.
  auto result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:2:EACCES"}});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(
      result.out.find("Unpack successful: deleting in/00000001.MO0.\n"
                      "Error: could not delete in/00000001.MO0.\nERRNO is 13.\nIts members are placed; .tessaron."),
      std::string::npos)
      << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0"}));
  std::string staging;
  for (const auto& name : box.list("."))
    if (name.starts_with(".tessaron.")) staging = name;
  ASSERT_FALSE(staging.empty());
  result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:1:EACCES"}});
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_TRUE(box.exists(staging));
  result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, std::string(kBanner) + "Resuming " + staging +
                            ": an earlier run stopped while placing the members of " + in("00000001.MO0") +
                            ".\n"
                            "Unpack successful: deleting " +
                            in("00000001.MO0") + ".\n\n");
  EXPECT_TRUE(box.list("in").empty());
  EXPECT_FALSE(box.exists(staging));
  EXPECT_EQ(box.read("log"), "[" + in("00000001.MO0") + "]\n");  // unpacked once
}

// A run killed while it made or removed a staging directory leaves one with
// less in it: only the directory (made, its m/ not yet), or a record without
// m/. The next run finishes either without unpacking the bundle again.
TEST_F(DriverTest, StagingDirectoriesLeftHalfMadeOrHalfRemovedAreFinished) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "OK");
  // Stopped before the bundle is deleted (the record written); then m/ goes.
  EXPECT_EQ(run({"-F", "-Q", "in"}, {{"DOS_FAULT", "stop:2"}}).status, 99);
  std::string staging;
  for (const auto& name : box.list("."))
    if (name.starts_with(".tessaron.")) staging = name;
  ASSERT_FALSE(staging.empty());
  fs::remove(box.path(staging + "/m"));
  fs::create_directory(box.path(".tessaron.EMPTY0"));
  fs::permissions(box.path(".tessaron.EMPTY0"), fs::perms::owner_all);
  const auto result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Removing .tessaron.EMPTY0: an earlier run stopped before its archive was unpacked.\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Resuming " + staging + ": an earlier run stopped while placing the members of " +
                            in("00000001.MO0") + ".\nUnpack successful: deleting " + in("00000001.MO0") + ".\n"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(box.exists(".tessaron.EMPTY0"));
  EXPECT_FALSE(box.exists(staging));
  EXPECT_TRUE(box.list("in").empty());
  EXPECT_EQ(box.read("log"), "[" + in("00000001.MO0") + "]\n");  // unpacked once
}

// Where the file system has no rename that refuses to replace, a member is
// placed by a link and an unlink; a stop between the two leaves it both in
// the staging directory and in place. The next run must not place it twice.
TEST_F(DriverTest, AMemberLinkedInPlaceBeforeAStopIsNotPlacedTwice) {
  config("SIGNATURE 0 OK o n unarc %3 A.PKT\n");
  box.write("in/00000001.MO0", "OK");
  EXPECT_EQ(run({"-F", "-Q", "in"}, {{"DOS_FAULT", "stop:1"}}).status, 99);  // right after the record
  std::string staging;
  for (const auto& name : box.list("."))
    if (name.starts_with(".tessaron.")) staging = name;
  ASSERT_FALSE(staging.empty());
  fs::create_hard_link(box.path(staging + "/m/A.PKT"), box.path("A.PKT"));  // linked, not yet unlinked
  const auto result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find("is placed as"), std::string::npos) << result.out;
  EXPECT_FALSE(box.exists(staging));
  EXPECT_TRUE(box.list("in").empty());
  std::vector<std::string> packets;
  for (const auto& name : box.list("."))
    if (name.ends_with(".PKT")) packets.push_back(name);
  EXPECT_EQ(packets, std::vector<std::string>{"A.PKT"});
  EXPECT_EQ(fs::hard_link_count(box.path("A.PKT")), 1u);
}

TEST_F(DriverTest, ABundleWhoseRenameFailsKeepsItsName) {
  config("SIGNATURE 0 FAIL o n fail %3\n");
  box.write("in/00000002.MO0", "FAIL");
  // The file changes: the staging directory removed, the rename.
  const auto result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:2:EIO"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Renaming in/00000002.MO0 to in/BAD_ARC.000.\n"
                            "Error: could not rename in/00000002.MO0; ERRNO is 5.\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000002.MO0"}));
}

TEST_F(DriverTest, ZeroLengthBundleThatCannotBeDeletedIsNotCalledDeleted) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "");
  box.write("in/00000002.TU0", "OK");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(box.path("in/00000001.MO0"), old);
  fs::last_write_time(box.path("in/00000002.TU0"), old + std::chrono::seconds(10));
  const auto result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:1:EACCES"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(std::string(kBanner).size()),
            "Error: could not delete in/00000001.MO0.\nERRNO is 13.\n"
            "Unpack successful: deleting in/00000002.TU0.\n\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0"}));
}

// A mailer may have only begun to write a bundle: a zero-length one younger
// than a minute is left alone; an older one is deleted, and the line ends.
TEST_F(DriverTest, AYoungZeroLengthBundleIsLeftAlone) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "");
  box.write("in/00000002.TU0", "");
  fs::last_write_time(box.path("in/00000001.MO0"), fs::file_time_type::clock::now() - std::chrono::minutes(2));
  const auto result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(std::string(kBanner).size()),
            "Zero-length file 00000001.MO0 deleted.\n"
            "Zero-length file 00000002.TU0 is less than a minute old; it is left for the next run.\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000002.TU0"}));
}

// A sort stopped before its copy replaced the bundle leaves a partial
// VEVORAMP.$$$ beside the intact bundle: the next run removes it with a line
// and unpacks the bundle. One named as an archive in single-archive mode is
// unpacked, not removed.
TEST_F(DriverTest, ALeftOverSortCopyIsRemovedAndTheBundleUnpacked) {
  using tessaron::testing::ArcMember;
  config("ARC 9 o n unarc %3 A.PKT B.PKT\n");
  const auto clear_packets = [this] {
    for (const auto& name : box.list("."))
      if (name.ends_with(".PKT")) fs::remove(box.path(name));
  };
  const ArcMember newer{"B.PKT", dos::pack_date(1991, 1, 5)};
  const ArcMember older{"A.PKT", dos::pack_date(1991, 1, 4)};
  const std::string original = arc_archive({newer, older});
  // The file changes of the sort: one write for each member and one for the
  // end marker, then the rename (change 4).
  for (const std::string plan : {"stop:1", "stop:3"}) {
    SCOPED_TRACE(plan);
    fs::remove_all(box.path("in"));
    box.mkdir("in");
    box.write("in/00000001.MO0", original);
    EXPECT_EQ(run({"-F", "-Q", "in"}, {{"DOS_FAULT", plan}}).status, 99);
    ASSERT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0", "VEVORAMP.$$$"}));
    EXPECT_EQ(box.read("in/00000001.MO0"), original);
    const auto result = run({"-F", "-Q", "in"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(result.out.starts_with(
        std::string(kBanner) +
        "Removing in/VEVORAMP.$$$: a sorted copy that an earlier run did not finish; its archive is intact.\n"))
        << result.out;
    EXPECT_TRUE(box.list("in").empty());
    clear_packets();
  }
  box.write("in/00000001.MO0", original);
  EXPECT_EQ(run({"-F", "-Q", "in"}, {{"DOS_FAULT", "stop:4"}}).status, 99);
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0"}));  // sorted in place
  EXPECT_EQ(box.read("in/00000001.MO0"), arc_archive({older, newer}));

  box.write("in/VEVORAMP.$$$", original);
  fs::remove(box.path("log"));
  clear_packets();
  const auto result = run({"-Q", "-D", "in/VEVORAMP.$$$"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.read("log"), "[" + in("VEVORAMP.$$$") + "]\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0"}));
}

}  // namespace
