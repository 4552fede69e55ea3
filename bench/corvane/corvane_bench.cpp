// Builds an area of 2048 messages with a few hundred subjects in random order
// and stale links, then times two corvane runs on it (the first relinks, the
// second has nothing to change) next to the time to read every file once.
// Prints figures; asserts nothing about times.
//
// Usage: corvane_bench [messages [subjects [seed]]]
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
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick_subject(0, subjects - 1);
  std::uniform_int_distribution<int> stale_link(0, messages + 1000);
  std::uniform_int_distribution<int> body_length(100, 3000);
  std::uniform_int_distribution<int> coin(0, 3);
  msgbase::MsgHeader high_water;
  high_water.reply_to = static_cast<std::int16_t>(messages + 1);
  const auto mark = msgbase::encode_msg_header(high_water);
  write_file(dir / "1.MSG", std::string(mark.begin(), mark.end()));
  for (int number = 2; number < messages + 2; ++number) {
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

// cat of every file to /dev/null, started as its own process like corvane.
double cat_every_file(const fs::path& dir) {
  std::vector<std::string> args = {"cat"};
  for (const auto& entry : fs::directory_iterator(dir)) args.push_back(entry.path().string());
  return run_timed("cat", args);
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
    while (file != nullptr && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) state.contents.append(buffer, got);
    if (file != nullptr) std::fclose(file);
    files[entry.path().filename().string()] = std::move(state);
  }
  return files;
}

int count_changed(const std::map<std::string, FileState>& before, const std::map<std::string, FileState>& after) {
  int changed = 0;
  for (const auto& [name, state] : after) {
    const auto it = before.find(name);
    if (it == before.end() || !(it->second == state)) ++changed;
  }
  return changed + static_cast<int>(before.size() > after.size() ? before.size() - after.size() : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 2048;
  const int subjects = argc > 2 ? std::atoi(argv[2]) : 300;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1989;
  if (messages < 1 || subjects < 1) {
    std::fprintf(stderr, "usage: corvane_bench [messages [subjects [seed]]]\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a scratch directory\n");
    return 1;
  }
  const fs::path dir = pattern;
  build_area(dir, messages, subjects, seed);
  read_every_file(dir);  // warms the cache, so every figure is taken with it warm
  const double read_ms = read_every_file(dir);
  const double cat_ms = cat_every_file(dir);

  const auto before_first = snapshot(dir);
  const double first_ms = run_corvane(dir);
  const auto after_first = snapshot(dir);
  const double second_ms = run_corvane(dir);
  const auto after_second = snapshot(dir);
  const double read_again_ms = read_every_file(dir);

  std::printf("area: %d messages, %d subjects, seed %u, in %s\n", messages, subjects, seed, dir.c_str());
  std::printf("read every file once:   %8.2f ms (again after the runs: %.2f ms)\n", read_ms, read_again_ms);
  std::printf("cat of every file:      %8.2f ms (a process of its own, as corvane is)\n", cat_ms);
  std::printf("first run (relinks):    %8.2f ms  = %5.2f x read time, %5.2f x cat time, %d files written\n",
              first_ms, first_ms / read_ms, first_ms / cat_ms, count_changed(before_first, after_first));
  std::printf("second run (no change): %8.2f ms  = %5.2f x read time, %5.2f x cat time, %d files written\n",
              second_ms, second_ms / read_ms, second_ms / cat_ms, count_changed(after_first, after_second));
  std::printf("targets: first within 3 x, second within 2 x, second writes no file\n");
  fs::remove_all(dir);
  return 0;
}
