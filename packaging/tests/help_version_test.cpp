// SPDX-License-Identifier: MIT
// Every program answers --help and --version, given as its only argument, the
// way Linux users expect: the answer on standard output, nothing on standard
// error, status 0, and no run (no file written, no display opened). With any
// other argument beside them the program's own command line decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace {

struct Program {
  const char* name;
  const char* binary;
  const char* usage_start;  // how the program's usage line begins
};

std::vector<Program> built_programs() {
  std::vector<Program> programs;
#ifdef GRIMVALE_BIN
  programs.push_back({"grimvale", GRIMVALE_BIN, "Usage: grimvale [/c file]"});
#endif
#ifdef TESSARON_BIN
  programs.push_back({"tessaron", TESSARON_BIN, "Usage: tessaron archive [-Cconf]"});
#endif
#ifdef CORVANE_BIN
  programs.push_back({"corvane", CORVANE_BIN, "Usage: corvane [-o] [-q] area"});
#endif
#ifdef SEQUARA_BIN
  programs.push_back({"sequara", SEQUARA_BIN, "Usage: sequara [-D days]"});
#endif
#ifdef SCRYVEL_BIN
  programs.push_back({"scryvel", SCRYVEL_BIN, "Usage: scryvel [pipe-name]"});
#endif
#ifdef SNOOPSERVE_BIN
  programs.push_back({"snoopserve", SNOOPSERVE_BIN, "usage: snoopserve [options]"});
#endif
  return programs;
}

std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(HelpAndVersion, EveryProgramAnswersBoth) {
  const std::vector<Program> programs = built_programs();
  if (programs.empty()) GTEST_SKIP() << "skipped: no program is part of this build";
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    e2e::Sandbox box;
    e2e::RunOptions options;
    options.unset_env = {"DISPLAY"};  // the viewer answers without a display

    options.args = {"--help"};
    const e2e::RunResult help = box.run(program.binary, options);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(program.usage_start, 0), 0u) << help.out;
    EXPECT_EQ(count_of(help.out, "--help"), 1u) << help.out;
    EXPECT_EQ(count_of(help.out, "--version"), 1u) << help.out;
    EXPECT_NE(help.out.find("See man " + std::string(program.name) + " for the whole manual.\n"), std::string::npos);

    options.args = {"--version"};
    const e2e::RunResult version = box.run(program.binary, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string(program.name) + " (" VELMORA_PACKAGE_NAME ") " VELMORA_PACKAGE_VERSION "\n");

    EXPECT_TRUE(box.list("").empty()) << "the requests wrote files";
  }
}

// Only the whole argument, and only alone, is one of the requests: a run with
// more arguments, or a longer word, goes to the program's own switches.
TEST(HelpAndVersion, OnlyAsTheOnlyArgument) {
  for (const Program& program : built_programs()) {
    SCOPED_TRACE(program.name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help", "x"}, {"x", "--version"}, {"--versions"}}) {
      e2e::Sandbox box;
      e2e::RunOptions options;
      options.args = args;
      options.unset_env = {"DISPLAY"};
      const e2e::RunResult result = box.run(program.binary, options);
      EXPECT_EQ(result.out.find(" (" VELMORA_PACKAGE_NAME ") "), std::string::npos) << args[0] << result.out;
      EXPECT_EQ(result.out.find("See man "), std::string::npos) << args[0] << result.out;
    }
  }
}

}  // namespace
