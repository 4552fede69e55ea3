// The golden run: the project's sample nodelist, added list and configuration
// (every output on) compiled end to end, and every output file and the
// console compared byte for byte with the expected files checked in beside
// this test. Any change to any output shows here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleDir = fs::path(VELMORA_SOURCE_DIR) / "grimvale" / "sample";
const fs::path kExpectedDir = fs::path(VELMORA_SOURCE_DIR) / "grimvale" / "tests" / "golden" / "sample";
constexpr const char* kConsoleFile = "CONSOLE.OUT";  // standard output of the run

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The offset of the first differing byte, for a readable failure.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at byte " + std::to_string(at);
}

// The golden run with GRIMVALE_THREADS set to `cores`, or as the machine
// gives it when null.
void expect_golden_run(const char* cores) {
  e2e::Sandbox box;
  std::set<std::string> inputs;
  for (const auto& file : fs::directory_iterator(kSampleDir)) {
    box.write(file.path().filename(), read_file(file.path()));
    inputs.insert(file.path().filename().string());
  }
  ASSERT_TRUE(inputs.count("NODELIST.100")) << "the sample nodelist is missing";

  e2e::RunOptions options;
  options.args = {"/nNODELIST.100"};
  if (cores != nullptr) options.env["GRIMVALE_THREADS"] = cores;
  const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
  ASSERT_EQ(result.status, 0) << result.out;

  std::set<std::string> expected_outputs;
  for (const auto& file : fs::directory_iterator(kExpectedDir)) {
    const std::string name = file.path().filename().string();
    expected_outputs.insert(name);
    SCOPED_TRACE(name);
    const std::string expected = read_file(file.path());
    const std::string actual = name == kConsoleFile ? result.out : box.read(name);
    EXPECT_TRUE(expected == actual) << first_difference(expected, actual);
  }
  ASSERT_GT(expected_outputs.size(), 1u) << "the expected files are missing";

  // Nothing else is left behind (the sysop work file is deleted at the end).
  for (const std::string& name : box.list()) {
    EXPECT_TRUE(inputs.count(name) || expected_outputs.count(name)) << "unexpected file " << name;
  }
}

TEST(GrimvaleGolden, SampleWithEveryOutput) { expect_golden_run(nullptr); }

// Every writer on the main thread.
TEST(GrimvaleGolden, SampleWithEveryOutputOnOneCore) { expect_golden_run("1"); }

// The writers on threads of their own: one thread for all, and one per output.
TEST(GrimvaleGolden, SampleWithEveryOutputOnWriterThreads) {
  for (const char* cores : {"2", "4", "16"}) {
    SCOPED_TRACE(cores);
    expect_golden_run(cores);
  }
}

}  // namespace
