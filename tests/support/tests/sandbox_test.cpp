/*
 * Checks the sandbox helper against the real file system and /bin/sh: fixtures must come back byte
 * for byte, a child must receive all it was given, and failed starts and signals must be told
 * apart.
 */
#include <gtest/gtest.h>

#include "e2e/sandbox.h"

namespace {

TEST(Sandbox, WritesFixturesAndReadsThemBack) {
  e2e::Sandbox box;
  box.write("a/b/BIN.DAT", std::vector<std::uint8_t>{0x00, 0xFF, 0x1A});
  box.write_dos_text("TEXT.TXT", "one\ntwo\n");
  EXPECT_EQ(box.read_bytes("a/b/BIN.DAT"), (std::vector<std::uint8_t>{0x00, 0xFF, 0x1A}));
  EXPECT_EQ(box.read("TEXT.TXT"), "one\r\ntwo\r\n");
  // Sorting is by byte value, so the capital T comes before the small a.
  EXPECT_EQ(box.list(), (std::vector<std::string>{"TEXT.TXT", "a"}));
  const auto root = box.root();
  {
    e2e::Sandbox other;
    EXPECT_NE(other.root(), root);
  }
}

TEST(Sandbox, RunsAProgramWithArgumentsEnvironmentAndDirectory) {
  e2e::Sandbox box;
  box.mkdir("work");
  e2e::RunOptions options;
  // The argument after the script becomes $0, which makes "first arg" $1.
  options.args = {"-c", "printf '%s|%s|' \"$1\" \"$MARK\"; pwd; echo oops >&2; cat; exit 3", "sh", "first arg"};
  options.env = {{"MARK", "set"}};
  options.cwd = box.path("work");
  options.stdin_data = std::string(200000, 'z');  // larger than a pipe buffer
  const auto result = box.run("/bin/sh", options);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "oops\n");
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "first arg|set|" + box.path("work").string() + "\n");
  // Whatever follows the first newline is the input echoed by cat, all 200000 bytes of it.
  EXPECT_EQ(result.out.size() - result.out.find('\n') - 1, 200000u);
}

TEST(Sandbox, ReportsAProgramThatCannotStartOrDiesOfASignal) {
  e2e::Sandbox box;
  EXPECT_EQ(box.run(box.path("missing").string()).status, 127);
  const auto killed = box.run("/bin/sh", {.args = {"-c", "kill -9 $$"}});
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(killed.signal, 9);
}

}  // namespace
