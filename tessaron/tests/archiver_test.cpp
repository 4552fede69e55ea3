/*
 * Checks how an archiver command template becomes both a line to show and a list of words to run,
 * and what running it returns and prints. The template tests call expand_command alone and start
 * no process. The run tests write small shell scripts into a sandbox directory placed first on
 * PATH, pass their names to run_archiver as templates, and compare the value and the whole console
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "e2e/sandbox.h"
#include "tessaron/archiver.h"

namespace {

using tessaron::ArchiverCall;

// At most one of %1 and %2 is filled: %1 gives "-n" when overwrite is false, %2 gives "-r" when it
// is true. So "%1%2" always yields exactly one switch.
ArchiverCall pkxarc(bool overwrite, std::string tmpl = "PKXARC %1%2 %3 %4") {
  return {"-r", "-n", std::move(tmpl), "C:/IN/0000FFFE.MO0", "", overwrite, {}};
}

// The archiver runs in its staging directory: its words hold the absolute
// path while the command shows the archive as the user named it.
TEST(CommandTemplate, TheArchiveArgumentReplacesOnlyTheWord) {
  ArchiverCall call = pkxarc(false);
  call.archive_argument = "/srv/in/0000FFFE.MO0";
  const auto command = tessaron::expand_command(call);
  // The blank before the empty %4 stays in the text but makes no empty word.
  EXPECT_EQ(command.text, "PKXARC -n C:/IN/0000FFFE.MO0 ");
  EXPECT_EQ(command.words, (std::vector<std::string>{"PKXARC", "-n", "/srv/in/0000FFFE.MO0"}));
}

// "%%" gives one percent sign, while the stray ones in "%z%" vanish. Only spaces split words, so
// "b\tc" stays whole. A blank inside the %3 value does not split it, but blanks in %4 do; shell
// characters pass through as plain text.
TEST(CommandTemplate, ExpansionAndWords) {
  struct Case {
    ArchiverCall call;
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {pkxarc(false), "PKXARC -n C:/IN/0000FFFE.MO0 ", {"PKXARC", "-n", "C:/IN/0000FFFE.MO0"}},
      {pkxarc(true), "PKXARC -r C:/IN/0000FFFE.MO0 ", {"PKXARC", "-r", "C:/IN/0000FFFE.MO0"}},
      {pkxarc(false, "x 100%%"), "x 100%", {"x", "100%"}},
      {pkxarc(false, "x %z%"), "x z", {"x", "z"}},
      {pkxarc(true, "%1"), "", {}},
      {pkxarc(false, "  a   b\tc  "), "  a   b\tc  ", {"a", "b\tc"}},
      {{"", "", "unzip -j %3 %4", "IN/MY FILE.MO0", "a.pkt  b.pkt", false, {}},
       "unzip -j IN/MY FILE.MO0 a.pkt  b.pkt",
       {"unzip", "-j", "IN/MY FILE.MO0", "a.pkt", "b.pkt"}},
      {{"", "", "x %3", "$(rm -rf x); `id` *", "", false, {}}, "x $(rm -rf x); `id` *", {"x", "$(rm -rf x); `id` *"}},
  };
  for (const auto& c : cases) {
    const auto command = tessaron::expand_command(c.call);
    EXPECT_EQ(command.text, c.line) << c.call.command_template;
    EXPECT_EQ(command.words, c.words) << c.call.command_template;
  }
}

class RunArchiverTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  // Copied during construction, before SetUp changes PATH.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  void SetUp() override { ::setenv("PATH", (box.path("bin").string() + ":" + saved_path).c_str(), 1); }
  void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }

  void script(const std::string& name, const std::string& body, bool executable = true) {
    const auto file = box.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(file, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
  }
  // A new console for each call keeps output of earlier runs out of printed.
  int run(const std::string& tmpl, std::string& printed, bool quiet = false) {
    tessaron::testing::Console console;
    const int v = tessaron::run_archiver({"-o", "-n", tmpl, "A B.MO0", "", false, {}}, quiet, console.stream());
    printed = console.text();
    return v;
  }
};

TEST_F(RunArchiverTest, ValuesAndMessages) {
  script("two", "exit 2");
  // Exits 0 only if the name with a blank arrives as one argument, which the unquoted printed line
  // cannot show.
  script("ok", "[ \"$1\" = \"-n\" ] && [ \"$2\" = \"A B.MO0\" ] && [ $# -eq 2 ]");
  script("killed", "kill -KILL $$");
  script("plain", "exit 0", false);
  struct Case {
    const char* tmpl;
    // An exit status comes back as it is; death by signal 9 gives 3 * 256 + 9 = 777.
    int value;
    const char* printed;
  } cases[] = {
      {"ok %1%2 %3", 0, "-> Executing 'ok -n A B.MO0'\n"},
      {"two %3", 2, "-> Executing 'two A B.MO0'\n"},
      {"killed", 3 * 256 + 9, "-> Executing 'killed'\n"},
      {"%2", 1, "-> Executing ''\nError: encountered empty command line while attempting to tokenize.\n"},
      {"no-such-archiver %3", -1,
       "-> Executing 'no-such-archiver A B.MO0'\nError in execution; reason given: Path or file name too long.\n"
       "Error: cannot start no-such-archiver: not found on PATH.\n"},
      {"plain", -1,
       "-> Executing 'plain'\nError in execution; reason given: Exec format error.\n"
       "Error: cannot start plain: permission denied (not executable, or a directory on the way is closed).\n"},
  };
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_EQ(run(c.tmpl, printed), c.value) << c.tmpl;
    EXPECT_EQ(printed, c.printed) << c.tmpl;
  }
  std::string printed;
  // Quiet drops the "Executing" line but keeps the exit value.
  EXPECT_EQ(run("two", printed, true), 2);
  EXPECT_EQ(printed, "");
}

}  // namespace
