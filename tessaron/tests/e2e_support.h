// Shared pieces of tessaron's end-to-end tests: the program, the sample
// configuration, and the real archivers found along PATH.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/sandbox.h"

namespace tessaron::testing {

namespace fs = std::filesystem;

inline const std::string kTessaron = TESSARON_BIN;
inline const std::string kSampleConfig = std::string(VELMORA_SOURCE_DIR) + "/tessaron/sample/TESSARON.CFG";

// A copy of the sample configuration in the sandbox, writable by its owner
// only: tessaron refuses a configuration others may change, and a checkout
// made under a umask of 002 would be.
inline std::string sample_config_copy(const e2e::Sandbox& box) {
  const fs::path copy = box.path("TESSARON.SAMPLE.CFG");
  if (!fs::exists(copy)) {
    fs::copy_file(kSampleConfig, copy);
    fs::permissions(copy, fs::perms(0644));
  }
  return copy.string();
}

// The full path of a program along PATH, or nothing.
inline std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    std::error_code ignored;
    if (fs::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Every archiver the sample configuration runs and the packers the tests use.
inline std::optional<std::string> missing_archiver() {
  for (const char* name : {"unzip", "zip", "lha", "arj", "7z", "nomarch", "arc", "timeout"})
    if (!find_program(name)) return std::string(name);
  return std::nullopt;
}

// Runs a packer; fails the test when it does not succeed.
inline void pack(const e2e::Sandbox& box, const std::string& program, std::vector<std::string> args,
                 const fs::path& cwd) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.cwd = cwd;
  const auto result = box.run(*find_program(program), options);
  if (result.status != 0) ADD_FAILURE() << program << " failed: " << result.out << result.err;
}

// arc asks a question on names longer than 8.3 and asks again for ever at the
// end of its input: 8.3 names only, no input, and a time limit.
inline void pack_arc(const e2e::Sandbox& box, const std::string& archive, const std::vector<std::string>& names,
                     const fs::path& cwd) {
  std::vector<std::string> args{"20", *find_program("arc"), "a", archive};
  args.insert(args.end(), names.begin(), names.end());
  pack(box, "timeout", args, cwd);
}

}  // namespace tessaron::testing
