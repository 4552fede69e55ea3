// A lower-case area as the Linux tosser crashmail writes it, renumbered by
// sequara and then maintained by crashmail's own crashmaint: the renamed
// files keep the tosser's case, so crashmaint finds them and the messages it
// says it deleted are gone. Uses the Debian crashmail package as it stands;
// skipped when it is not installed.
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "area_fixture.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

// The program's path along PATH, or "" when it is not there.
std::string on_path(const std::string& program) {
  // An unset PATH falls back to the two usual directories, so the search still has something to
  // look through.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The bound includes dirs.size() so that an empty last entry is tried too. When no colon is
  // left, find gives npos, min cuts it down to the size, and start then becomes size + 1, which
  // ends the loop. An empty entry gives the bare program name, which is looked up in the current
  // directory.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// Both variables are listed for removal from the child's environment, so that values set in the
// shell that starts the tests do not reach the tools.
RunResult run_tool(const Sandbox& box, const std::string& program, std::vector<std::string> args) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.unset_env = {"DOS_FAULT", "CMCONFIGFILE"};
  return box.run(program, options);
}

// Lays out the directories and settings that the tools share. The paths are built from the sandbox
// root, so they do not depend on a tool's working directory. The packets directory is not in the
// settings: the test passes it as DIR to crashwrite and as TOSSDIR to crashmail. KEEPNUM 3 follows
// the TEST area and is lower than the six messages sequara leaves, which gives crashmaint
// something to delete.
void write_prefs(const Sandbox& box) {
  for (const char* dir : {"in", "out", "tmp", "packets", "area", "bad", "netmail"}) box.mkdir(dir);
  const std::string root = box.root().string();
  box.write("crashmail.prefs",
            "SYSOP \"Test Sysop\"\n"
            "LOGFILE \"" +
                root +
                "/crashmail.log\"\n"
                "LOGLEVEL 1\n"
                "DUPEFILE \"" +
                root +
                "/dupes\" 200\n"
                "DUPEMODE IGNORE\n"
                "STATSFILE \"" +
                root +
                "/stats\"\n"
                "DEFAULTZONE 2\n"
                "INBOUND \"" +
                root +
                "/in\"\n"
                "OUTBOUND \"" +
                root +
                "/out\"\n"
                "TEMPDIR \"" +
                root +
                "/tmp\"\n"
                "CREATEPKTDIR \"" +
                root +
                "/tmp\"\n"
                "PACKETDIR \"" +
                root +
                "/out\"\n"
                "AKA 2:200/100.0\n"
                "DOMAIN \"FidoNet\"\n"
                "MSG_HIGHWATER\n"
                "NETMAIL \"NETMAIL\" 2:200/100.0 MSG \"" +
                root +
                "/netmail\"\n"
                "AREA \"BAD\" 2:200/100.0 MSG \"" +
                root +
                "/bad\"\n"
                "AREA \"TEST\" 2:200/100.0 MSG \"" +
                root +
                "/area\"\n"
                "KEEPNUM 3\n");
}

std::vector<std::string> message_names(const Sandbox& box) {
  std::vector<std::string> names;
  for (const auto& name : box.list("area"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
  return names;
}

TEST(SequaraWithCrashmail, ARenumberedLowerCaseAreaIsMaintainedByCrashmaint) {
  const std::string crashwrite = on_path("crashwrite"), crashmail = on_path("crashmail"),
                    crashmaint = on_path("crashmaint");
  if (crashwrite.empty() || crashmail.empty() || crashmaint.empty())
    GTEST_SKIP() << "skipped: crashmail (the Debian package) is not installed";
  Sandbox box;
  write_prefs(box);
  for (int i = 1; i <= 8; ++i) {
    // The same text file is overwritten on each pass; crashwrite has finished with it by then,
    // since its exit status is checked first.
    box.write("text.txt", "Body " + std::to_string(i) + "\n");
    // i % 3 gives the subjects Topic 1, Topic 2, Topic 0 and round again, so messages 1, 4 and 7
    // share one.
    const RunResult written =
        run_tool(box, crashwrite,
                 {"DIR", box.path("packets").string(), "FROMNAME", "Writer", "FROMADDR", "2:200/101", "SUBJECT",
                  "Topic " + std::to_string(i % 3), "AREA", "TEST", "TEXT", box.path("text.txt").string(), "NOMSGID"});
    ASSERT_EQ(written.status, 0) << written.out << written.err;
  }
  const RunResult tossed = run_tool(
      box, crashmail,
      {"SETTINGS", box.path("crashmail.prefs").string(), "TOSSDIR", box.path("packets").string(), "NOSECURITY"});
  // The toss is judged by the files it leaves, not by its exit status. This stops the test early
  // because the later numbers build on eight messages.
  ASSERT_EQ(message_names(box).size(), 8u) << tossed.out << tossed.err;
  ASSERT_TRUE(box.exists("area/2.msg")) << "crashmail writes lower-case names";

  // Skip none and keep six: of eight messages the lowest two go, and 3 to 8 become 1 to 6.
  const RunResult renumbered = run_sequara(box, {"-Q", "-N", "0", "6", "-R", "area"});
  ASSERT_EQ(renumbered.status, 0) << renumbered.out;
  EXPECT_EQ(message_names(box), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}))
      << "renamed files keep the area's lower case";

  const RunResult maintained = run_tool(box, crashmaint, {"MAINT", "SETTINGS", box.path("crashmail.prefs").string()});
  EXPECT_EQ(maintained.status, 0) << maintained.out << maintained.err;
  std::smatch deleted;
  // The match results point into this string, so it has to outlive them; searching a temporary
  // would leave them dangling.
  const std::string out = maintained.out;
  ASSERT_TRUE(std::regex_search(out, deleted, std::regex(R"(TEST\.\.\.\s+(\d+) messages? deleted)"))) << out;
  const int said = std::stoi(deleted[1]);
  // Without this, a run that deleted nothing and said 0 would pass the count below.
  EXPECT_GT(said, 0) << out;
  EXPECT_EQ(message_names(box).size(), 6u - static_cast<std::size_t>(said))
      << "what crashmaint says it deleted is gone";
}

}  // namespace
