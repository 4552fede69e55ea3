// End-to-end test helper: a scratch directory with fixture files, and running a
// built program in it with arguments, environment and working directory,
// capturing standard output, standard error and the exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // terminating signal, or 0
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::vector<std::string> args{};           // arguments after the program name
  std::map<std::string, std::string> env{};  // added to (or replacing in) the environment
  std::vector<std::string> unset_env{};      // removed from the environment
  std::optional<fs::path> cwd{};             // working directory (default: the sandbox root)
  std::string stdin_data{};                  // fed to standard input, then closed
};

// A fresh directory under the system temporary directory, removed with the object
// (kept when the environment variable E2E_KEEP is set, for debugging).
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& root() const { return root_; }
  fs::path path(const fs::path& relative) const { return root_ / relative; }

  // Writes bytes exactly as given (parent directories are created).
  fs::path write(const fs::path& relative, std::string_view bytes) const;
  fs::path write(const fs::path& relative, const std::vector<std::uint8_t>& bytes) const;
  // Writes text with every LF turned into CR LF, as DOS text files are.
  fs::path write_dos_text(const fs::path& relative, std::string_view lf_text) const;
  fs::path mkdir(const fs::path& relative) const;

  std::string read(const fs::path& relative) const;  // whole file, bytes as stored
  std::vector<std::uint8_t> read_bytes(const fs::path& relative) const;
  bool exists(const fs::path& relative) const;
  // Names in a directory of the sandbox, sorted.
  std::vector<std::string> list(const fs::path& relative = ".") const;

  // Runs a program with the sandbox root as default working directory.
  RunResult run(const std::string& program, RunOptions options = {}) const;

 private:
  fs::path root_;
};

// Runs a program; the working directory is options.cwd or the caller's.
RunResult run(const std::string& program, const RunOptions& options);

// LF to CR LF, for building expected DOS text.
std::string crlf(std::string_view lf_text);

// A file of the team's shared real data (../shared/data beside the project),
// or nothing when that folder is absent; tests then GTEST_SKIP() with a message.
std::optional<fs::path> shared_data(const fs::path& relative);

}  // namespace e2e
