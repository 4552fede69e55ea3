// The run driver end to end, with small shell scripts as the archivers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <string>

#include "arc_fixture.h"
#include "common/ascii.h"
#include "e2e_support.h"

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
                            "See TESSARON.DOC for more details.\n"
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
                            "Will automatically overwrite existing files.\n\n"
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
  EXPECT_EQ(result.out, std::string(kBanner) +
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
  EXPECT_EQ(run_copy({"-F", "-Cmissing.cfg"}), "Cannot open configuration file MISSING.CFG.\n\nErrorlevel on exit: 1.\n");
}

TEST_F(DriverTest, SyntaxErrorEndsWithSeven) {
  config("ARC 2 -r -n\n");
  const auto result = run({"-F"});
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, std::string(kBanner) + "Syntax error in config file.\n\nErrorlevel on exit: 7.\n");
}

TEST_F(DriverTest, ArchiveNamesReachTheArchiverAsOneWordWithoutAShell) {
  config("SIGNATURE 0 PK -o -n record %1%2 %3 %4\n");
  for (const std::string name : {"a b.mo0", "$(touch pwned).MO0", "x;y`id`.TU1", "-rf.MO0"}) box.write("in/" + name, "PK");
  const auto result = run({"-F", "in", "one.pkt", "two words"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string dir = "in";
  const std::string log = box.read("log");
  for (const std::string& word : {"[" + dir + "/a b.mo0]", "[" + dir + "/$(touch pwned).MO0]", "[" + dir + "/x;y`id`.TU1]",
                                 "[" + dir + "/-rf.MO0]"})
    EXPECT_NE(log.find("[-o]" + word + "[one.pkt][two][words]\n"), std::string::npos) << word << "\n" << log;
  EXPECT_FALSE(box.exists("pwned"));
  EXPECT_TRUE(box.list("in").empty());
  // From the current directory, a name beginning with "-" gets "./".
  box.write("-rf.MO0", "PK");
  fs::remove(box.path("log"));
  run({"-F"});
  EXPECT_EQ(box.read("log"), "[-o][./-rf.MO0]\n");
}

TEST_F(DriverTest, SingleArchiveModeStatuses) {
  config("SIGNATURE 0 OK o n record %1%2 %3\nSIGNATURE 0 FAIL o n fail %3\nSIGNATURE 0 GONE o n no-such-archiver %3\n"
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
      {{"-q", "in/gone.arc"}, 10, "Error in execution; reason given: Path or file name too long.\n"},
      {{"-q", "in/plain.arc"}, 10, "Error in execution; reason given: Exec format error.\n"},
      {{"-q", "in/kill.arc"}, 8, "Error return 777 from archiver.\n\n"},
      {{"-q", "in/what.arc"}, 6, "Error: cannot determine archive type of " + rel("what.arc") + ".\n"},
      {{"in/ok.arc", "-o"}, 0, "Errorlevel"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args.back();
    if (c.tail == "Errorlevel") {
      EXPECT_NE(result.out.find("-> Executing 'record o " + rel("ok.arc") + "'\n\n\nErrorlevel on exit: 0.\n"),
                std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.out.substr(std::string(kBanner).size()), c.tail) << c.args.back();
    }
  }
  EXPECT_EQ(box.read("log"), "[n][" + rel("ok.arc") + "]\n[o][" + rel("ok.arc") + "]\n");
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
  EXPECT_EQ(box.read("log"), "[" + rel("b.mo0") + "]\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"a.mo0"}));
}

TEST_F(DriverTest, MailBundleModeOutcomes) {
  config("SIGNATURE 0 OK o n record %3\nSIGNATURE 0 FAIL o n fail %3\nSIGNATURE 0 GONE o n no-such-archiver %3\n"
         "SIGNATURE 0 BAD o n record %3\n");
  const std::vector<std::pair<std::string, std::string>> bundles{
      {"0000FFFE.MO0", "OK"}, {"00000001.TU0", ""}, {"00000002.WE0", "FAIL"}, {"00000003.TH0", "GONE"},
      {"00000004.FR0", "WHAT"}, {"00000005.SA0", "OK"}, {"00000006.SU0", "OK"}};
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
  EXPECT_EQ(box.read("in/BAD_ARC.009"), "GONE");
  EXPECT_EQ(box.read("in/BAD_ARC.010"), "WHAT");
  const std::string expected =
      "Extracting bundle from 1/98.\n"
      "-> Executing 'record " + in("0000FFFE.MO0") + "'\n"
      "Unpack successful: deleting " + in("0000FFFE.MO0") + ".\n\n"
      "Zero-length file 00000001.TU0 deleted."
      "Extracting bundle from 1/102.\n"
      "-> Executing 'fail " + in("00000002.WE0") + "'\n"
      "Error return 3 from archiver.\n\n"
      "Renaming " + in("00000002.WE0") + " to " + in("BAD_ARC.008") + ".\n"
      "Extracting bundle from 1/103.\n"
      "-> Executing 'no-such-archiver " + in("00000003.TH0") + "'\n"
      "Error in execution; reason given: Path or file name too long.\n"
      "Renaming " + in("00000003.TH0") + " to " + in("BAD_ARC.009") + ".\n"
      "Extracting bundle from 1/104.\n"
      "Error: cannot determine archive type of " + in("00000004.FR0") + ".\n"
      "Renaming " + in("00000004.FR0") + " to " + in("BAD_ARC.010") + ".\n"
      "Extracting bundle from 1/105.\n"
      "-> Executing 'record " + in("00000005.SA0") + "'\n"
      "Unpack successful: deleting " + in("00000005.SA0") + ".\n\n"
      "\nErrorlevel on exit: 0.\n";
  const auto report_end = result.out.find("files.\n\n");
  ASSERT_NE(report_end, std::string::npos);
  EXPECT_EQ(result.out.substr(report_end + 8), expected);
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

TEST_F(DriverTest, BadArcAfterNineHundredNinetyNine) {
  config("SIGNATURE 0 FAIL o n fail %3\n");
  box.write("in/BAD_ARC.999", "old");
  box.write("in/00000001.MO0", "FAIL");
  box.write("in/00000002.TU0", "FAIL");
  EXPECT_EQ(run({"-F", "-Q", "in"}).status, 0);
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.1000", "BAD_ARC.1001", "BAD_ARC.999"}));
}

TEST_F(DriverTest, ResultsThatStopMailBundleMode) {
  config("ARC 9 o n record %3\n");
  box.write("in/00000001.MO0", std::string("\x1A\x00", 2));   // invalid ARC headers: status 1
  box.write("in/00000002.TU0", arc_archive({{"A.PKT"}}));
  fs::last_write_time(box.path("in/00000002.TU0"), fs::last_write_time(box.path("in/00000001.MO0")) + std::chrono::seconds(10));
  const auto result = run({"-F", "-Q", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Invalid header seen.\nInvalid file format, not changed.\nHighest ARC level found: 0.\n"),
            std::string::npos);
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0", "00000002.TU0"}));  // nothing renamed or lost
  EXPECT_FALSE(box.exists("log"));
}

TEST_F(DriverTest, ArchiveThatCannotBeDeletedIsSetAside) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "OK");
  // The first file change is the deletion after unpacking, the second the rename.
  auto result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:1:EACCES"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Unpack successful: deleting in/00000001.MO0.\n"
                            "Error: could not delete in/00000001.MO0.\nERRNO is 13.\n"
                            "Renaming in/00000001.MO0 to in/BAD_ARC.000.\n"),
            std::string::npos) << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.000"}));
  // A rename that fails is said so, and the bundle keeps its name.
  config("SIGNATURE 0 FAIL o n fail %3\n");
  box.write("in/00000002.MO0", "FAIL");
  result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:1:EIO"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Renaming in/00000002.MO0 to in/BAD_ARC.001.\n"
                            "Error: could not rename in/00000002.MO0; ERRNO is 5.\n"), std::string::npos) << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000002.MO0", "BAD_ARC.000"}));
}

TEST_F(DriverTest, ZeroLengthBundleThatCannotBeDeletedIsNotCalledDeleted) {
  config("SIGNATURE 0 OK o n record %3\n");
  box.write("in/00000001.MO0", "");
  box.write("in/00000002.TU0", "OK");
  fs::last_write_time(box.path("in/00000002.TU0"), fs::last_write_time(box.path("in/00000001.MO0")) + std::chrono::seconds(10));
  const auto result = run({"-F", "-Q", "in"}, {{"DOS_FAULT", "fail:1:EACCES"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(std::string(kBanner).size()),
            "Error: could not delete in/00000001.MO0.\nERRNO is 13.\n"
            "Unpack successful: deleting in/00000002.TU0.\n\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0"}));
}

// A sort that stopped after deleting its archive, or whose rename failed,
// leaves the bundle's only copy in VEVORAMP.$$$. Every later run that would
// otherwise succeed says where it is and ends with 4, in either mode, and the
// file is never touched; unpacking it with -D is the way out.
TEST_F(DriverTest, LeftOverSortCopyIsReportedUntilItIsUnpacked) {
  using tessaron::testing::ArcMember;
  config("SIGNATURE 0 OK o n record %3\nARC 9 o n record %3\n");
  const ArcMember newer{"B.PKT", dos::pack_date(1991, 1, 5)};
  const ArcMember older{"A.PKT", dos::pack_date(1991, 1, 4)};
  const std::string sorted = arc_archive({older, newer});
  const std::string leftover_report =
      "Found in/VEVORAMP.$$$: it may hold the only copy of an earlier archive's members.\n"
      "Sorted data retained in temp output file for recovery:\n"
      "in/VEVORAMP.$$$\n"
      "Unpack it if its archive is gone, then delete it; while it is there, no ARC archive here is sorted.\n";
  // The file changes of the sort: one write for each member and one for the
  // end marker, then the delete (change 4) and the rename (change 5).
  for (const std::string plan : {"stop:4", "fail:5:EIO"}) {
    SCOPED_TRACE(plan);
    fs::remove_all(box.path("in"));
    box.mkdir("in");
    fs::remove(box.path("log"));
    box.write("in/00000001.MO0", arc_archive({newer, older}));
    const auto first = run({"-F", "-Q", "in"}, {{"DOS_FAULT", plan}});
    EXPECT_EQ(first.status, plan.starts_with("stop") ? 99 : 4) << first.out;
    ASSERT_EQ(box.list("in"), (std::vector<std::string>{"VEVORAMP.$$$"}));
    ASSERT_EQ(box.read("in/VEVORAMP.$$$"), sorted);

    // Nothing left to unpack, another kind of bundle, single-archive mode:
    // each run says so and none ends with 0.
    auto result = run({"-F", "-Q", "in"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, std::string(kBanner) + leftover_report);
    box.write("in/00000002.TU0", "OK");
    result = run({"-F", "-Q", "in"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, std::string(kBanner) + "Unpack successful: deleting in/00000002.TU0.\n\n" + leftover_report);
    box.write("in/00000003.ZIP", "OK");
    result = run({"-Q", "in/00000003.ZIP"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, std::string(kBanner) + "\n" + leftover_report);
    result = run({"in/00000003.ZIP"});
    EXPECT_NE(result.out.find(leftover_report + "\nErrorlevel on exit: 4.\n"), std::string::npos) << result.out;
    EXPECT_EQ(box.read("in/VEVORAMP.$$$"), sorted);

    // Unpacking the leftover itself and deleting it is the recovery.
    result = run({"-Q", "-D", "in/VEVORAMP.$$$"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000003.ZIP"}));
    EXPECT_NE(box.read("log").find("[" + rel("VEVORAMP.$$$") + "]\n"), std::string::npos) << box.read("log");
    EXPECT_EQ(run({"-F", "-Q", "in"}).status, 0);
  }
}

}  // namespace
