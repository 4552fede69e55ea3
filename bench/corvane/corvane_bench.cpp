// Builds areas of 2,048, 10,000 and 32,767 messages with a few hundred
// subjects in random order and stale links, and times two corvane runs on
// each (the first relinks, the second has nothing to change) side by side
// with a bare loop in one process that reads every header (open, read 190
// bytes, close) and writes back the 190 bytes of every header the first run
// changed; also the time to read every file whole, and the cost per 1,000
// messages, which stays the same when the cost is linear. Prints figures;
// asserts nothing about times.
//
// Usage: corvane_bench [messages...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "msgbase/msg_header.h"
#include "support/bench_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::write_file;

void build_area(const fs::path& dir, int messages, int subjects, unsigned seed) {
  fs::create_directories(dir);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick_subject(0, subjects - 1);
  std::uniform_int_distribution<int> stale_link(0, std::min(messages + 1000, 32767));
  std::uniform_int_distribution<int> body_length(100, 3000);
  std::uniform_int_distribution<int> coin(0, 3);
  msgbase::MsgHeader high_water;
  high_water.reply_to = static_cast<std::int16_t>(messages);
  const auto mark = msgbase::encode_msg_header(high_water);
  write_file(dir / "1.MSG", std::string(mark.begin(), mark.end()));
  for (int number = 2; number <= messages; ++number) {
    msgbase::MsgHeader header;
    const int subject = pick_subject(random);
    std::string text = (coin(random) == 0 ? "Re: " : "") + std::string("Subject number ") + std::to_string(subject);
    msgbase::set_text(header.subject, text);
    msgbase::set_text(header.from_user, "Bench Writer");
    msgbase::set_text(header.to_user, "All");
    msgbase::set_text(header.date_text, "01 Jan 90 12:00:00");
    header.reply_to = static_cast<std::int16_t>(coin(random) == 0 ? 0 : stale_link(random));
    header.next_reply = static_cast<std::int16_t>(coin(random) == 0 ? 0 : stale_link(random));
    const auto bytes = msgbase::encode_msg_header(header);
    std::string file(bytes.begin(), bytes.end());
    file.append(static_cast<std::size_t>(body_length(random)), 'x');
    write_file(dir / (std::to_string(number) + ".MSG"), file);
  }
}

// Reads every file of the directory once, whole (as cat to /dev/null does).
double read_every_file(const fs::path& dir) {
  const auto start = Clock::now();
  std::vector<char> buffer(65536);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  return ms_since(start);
}

// Runs a program with its output to /dev/null; the wall time, or -1 when it
// could not be run or failed.
double run_timed(const char* program, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = ms_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return elapsed;
}

double run_corvane(const fs::path& dir) {
  const double elapsed = run_timed(CORVANE_BIN, {CORVANE_BIN, "-q", dir.string()});
  if (elapsed < 0) {
    std::fprintf(stderr, "corvane could not be run or failed\n");
    std::exit(1);
  }
  return elapsed;
}

struct FileState {
  long long mtime_ns = 0;
  std::string contents;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> snapshot(const fs::path& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    FileState state;
    state.mtime_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    char buffer[4096];
    std::size_t got;
    while (file != nullptr && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      state.contents.append(buffer, got);
    if (file != nullptr) std::fclose(file);
    files[entry.path().filename().string()] = std::move(state);
  }
  return files;
}

// The headers corvane reads, and the changed ones it writes, with plain
// system calls in this process.
double bare_loop(const fs::path& dir, int messages, const std::vector<std::string>& changed) {
  const auto start = Clock::now();
  std::uint8_t header[msgbase::kMsgHeaderSize];
  for (int number = 2; number <= messages; ++number) {
    const fs::path path = dir / (std::to_string(number) + ".MSG");
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) std::exit(1);
    ::close(fd);
  }
  for (const std::string& name : changed) {
    const int fd = ::open((dir / name).c_str(), O_RDWR);
    if (fd < 0) continue;
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        ::pwrite(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
      std::exit(1);
    ::close(fd);
  }
  return ms_since(start);
}

std::vector<std::string> changed_names(const std::map<std::string, FileState>& before,
                                       const std::map<std::string, FileState>& after) {
  std::vector<std::string> names;
  for (const auto& [name, state] : after) {
    const auto it = before.find(name);
    if (it != before.end() && it->second.contents != state.contents) names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2048, 10000, 32767};
  constexpr int kSubjects = 300;
  for (int size : sizes) {
    if (size < 2 || size > 32767) {
      std::fprintf(stderr, "usage: corvane_bench [messages (2..32767)...]\n");
      return 2;
    }
  }
  std::printf(
      "corvane -q on an area with %d subjects and stale links (warm cache; the bare loop reads every\n"
      "header and writes the headers the first run changed, in one process)\n\n",
      kSubjects);
  std::printf("%8s %8s %11s %11s %7s %11s %7s %11s %12s %12s\n", "messages", "written", "first ms", "bare ms", "ratio",
              "second ms", "ratio", "read all ms", "first/1000", "bare/1000");
  for (const int messages : sizes) {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot make a scratch directory\n");
      return 1;
    }
    const fs::path dir = pattern;
    build_area(dir / "timed", messages, kSubjects, 1989);
    build_area(dir / "bare", messages, kSubjects, 1989);
    ::sync();
    read_every_file(dir / "timed");  // warms the cache, so every figure is taken with it warm
    read_every_file(dir / "bare");
    const double read_ms = read_every_file(dir / "timed");
    const auto before_first = snapshot(dir / "timed");
    const double first_ms = run_corvane(dir / "timed");
    const auto after_first = snapshot(dir / "timed");
    const double second_ms = run_corvane(dir / "timed");
    const auto changed = changed_names(before_first, after_first);
    const double bare_ms = bare_loop(dir / "bare", messages, changed);
    std::printf("%8d %8zu %11.2f %11.2f %6.2fx %11.2f %6.2fx %11.2f %12.2f %12.2f\n", messages, changed.size(),
                first_ms, bare_ms, first_ms / bare_ms, second_ms, second_ms / bare_ms, read_ms,
                first_ms * 1000.0 / messages, bare_ms * 1000.0 / messages);
    fs::remove_all(dir);
  }
  std::printf("\ntarget: corvane within 2 x the bare loop at every size; the cost per 1000 messages about the same\n");
  return 0;
}
