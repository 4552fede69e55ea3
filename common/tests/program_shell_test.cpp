/*
 * Checks velmora::run_guarded_main from the outside: which arguments reach the body, whose status
 * comes back and what is written when the body throws. The tests go through run(), which points
 * the failure report at a temporary stream and reads it back, so each can compare a status and a
 * text. Bodies note what they saw in captured locals, which are inspected after run() has
 * returned.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/program_shell.h"

namespace {

using velmora::FailureReport;
using velmora::ProgramShell;

// Everything written to a temporary stream.
std::string contents(std::FILE* stream) {
  std::fflush(stream);
  // A stream that was just written must be repositioned before it is read, and the text is wanted
  // from its first byte.
  std::rewind(stream);
  std::string text;
  // c is an int so that EOF stays distinct from a byte 0xFF.
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// Runs a body under a shell whose failures go to a temporary stream; gives the
// status and what the failure report wrote.
struct Outcome {
  int status;
  std::string report;
};

Outcome run(std::vector<const char*> argv, FailureReport failure, const velmora::ProgramBody& body) {
  std::FILE* stream = std::tmpfile();
  // Replaces the stream the caller named, so the stdout in the failure cases below only fills the
  // field.
  failure.stream = stream;
  const ProgramShell shell{"demo", "Usage: demo\n", failure};
  // Counted before the null is added, so argv[argc] is null as in a real main; an empty vector
  // gives argc 0.
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  const int status = velmora::run_guarded_main(argc, argv.data(), shell, body);
  Outcome outcome{status, contents(stream)};
  // Closing deletes a temporary file, so its text has to be read first.
  std::fclose(stream);
  return outcome;
}

TEST(ProgramShell, TheBodyGetsTheArgumentsAfterTheNameAndGivesTheStatus) {
  std::vector<std::string> seen;
  const Outcome outcome = run({"demo", "-q", "area"}, {"Demo"}, [&](const std::vector<std::string>& args) {
    seen = args;
    return 7;
  });
  EXPECT_EQ(outcome.status, 7);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(seen, (std::vector<std::string>{"-q", "area"}));
}

TEST(ProgramShell, NoArgvZeroMeansNoArguments) {
  bool ran = false;
  const Outcome outcome = run({}, {"Demo"}, [&](const std::vector<std::string>& args) {
    ran = true;
    EXPECT_TRUE(args.empty());
    return 3;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(outcome.status, 3);
}

TEST(ProgramShell, VersionIsAnsweredWithoutTheBody) {
  bool ran = false;
  testing::internal::CaptureStdout();
  const Outcome outcome = run({"demo", "--version"}, {"Demo"}, [&](const std::vector<std::string>&) {
    ran = true;
    return 5;
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ran);
  EXPECT_EQ(outcome.status, 0);
  // rfind from position 0 can match only at the start, which makes this a prefix test; the rest of
  // the version line is left open.
  EXPECT_EQ(out.rfind("demo (", 0), 0u) << out;
}

TEST(ProgramShell, AnEscapingExceptionGivesTheProgramsTextAndStatus) {
  struct Case {
    const char* name;
    FailureReport failure;
    std::function<void()> fail;
    std::string report;
  };
  const Case cases[] = {
      {"reason",
       {"Demo", nullptr, stdout, 4},
       [] { throw std::runtime_error("disk on fire"); },
       "Demo: unexpected failure (disk on fire) - aborting\n"},
      {"no reason", {"Demo", nullptr, stdout, 4}, [] { throw 42; }, "Demo: unexpected failure - aborting\n"},
      {"fixed text, exception",
       {nullptr, "\n\nOut - Exiting\n\n", stdout, 1},
       [] { throw std::bad_alloc(); },
       "\n\nOut - Exiting\n\n"},
      {"fixed text, anything",
       {nullptr, "\n\nOut - Exiting\n\n", stdout, 1},
       [] { throw "text"; },
       "\n\nOut - Exiting\n\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run({"demo"}, c.failure, [&](const std::vector<std::string>&) -> int {
      c.fail();
      // Not reached, as every fail() throws; a status of 0 would mean the exception was lost.
      return 0;
    });
    EXPECT_EQ(outcome.status, c.failure.status) << c.name;
    EXPECT_EQ(outcome.report, c.report) << c.name;
  }
}

}  // namespace
