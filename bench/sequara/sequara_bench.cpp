// Builds an area of 2048 messages in reply chains, with sysop LASTREA? files,
// a Velmora LASTREAD.BBS and a USER.BBS of 5,000 users, and times
// `sequara -N 1 500 -K -R -M` on it, next to the time that deleting and
// renaming the same number of files takes with plain system calls in the same
// run; then the peak memory of the run and the time of a second run that has
// nothing to do. Each figure is the median of five rounds on fresh areas.
// Prints figures; asserts nothing about times.
//
// Usage: sequara_bench [messages [users [seed]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "msgbase/area_records.h"
#include "msgbase/lastread_files.h"
#include "msgbase/msg_header.h"
#include "support/bench_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::write_file;

constexpr int kArea = 5;

std::string word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

struct AreaShape {
  int messages = 2048;
  int users = 5000;
  unsigned seed = 1989;
};

// Messages 1..n in chains of a few hundred subjects, a quarter received.
void build_area(const fs::path& dir, const AreaShape& shape) {
  std::mt19937 random(shape.seed);
  std::uniform_int_distribution<int> body_length(100, 3000);
  std::uniform_int_distribution<int> quarter(0, 3);
  std::uniform_int_distribution<int> subject_of(0, 299);
  std::vector<int> subject(static_cast<std::size_t>(shape.messages) + 1);
  std::vector<int> last_of_subject(300, 0);
  std::vector<int> reply_to(subject.size(), 0), next_reply(subject.size(), 0);
  for (int n = 2; n <= shape.messages; ++n) {
    const int s = subject_of(random);
    subject[static_cast<std::size_t>(n)] = s;
    if (const int before = last_of_subject[static_cast<std::size_t>(s)]; before != 0) {
      reply_to[static_cast<std::size_t>(n)] = before;
      next_reply[static_cast<std::size_t>(before)] = n;
    }
    last_of_subject[static_cast<std::size_t>(s)] = n;
  }
  for (int n = 1; n <= shape.messages; ++n) {
    msgbase::MsgHeader header;
    msgbase::set_text(header.from_user, "Bench Writer");
    msgbase::set_text(header.to_user, "All");
    msgbase::set_text(header.subject, n == 1 ? std::string("High water") : "Subject " + std::to_string(subject[static_cast<std::size_t>(n)]));
    msgbase::set_text(header.date_text, "01 Jan 90 12:00:00");
    header.reply_to = static_cast<std::int16_t>(n == 1 ? shape.messages - 100 : reply_to[static_cast<std::size_t>(n)]);
    header.next_reply = static_cast<std::int16_t>(next_reply[static_cast<std::size_t>(n)]);
    header.attribute = n > 1 && quarter(random) == 0 ? msgbase::kAttrReceived : 0;
    const auto bytes = msgbase::encode_msg_header(header);
    std::string file(bytes.begin(), bytes.end());
    file.append(static_cast<std::size_t>(body_length(random)), 'x');
    write_file(dir / "area" / (std::to_string(n) + ".MSG"), file);
  }
  for (const char* name : {"LASTREAD", "LASTREA1", "LASTREA2", "LASTREA3"}) {
    std::string pointers;
    for (int i = 0; i < 16; ++i) pointers += word(1 + static_cast<int>(random() % static_cast<unsigned>(shape.messages)));
    write_file(dir / "area" / name, pointers);
  }
  std::string velmora;
  for (int i = 0; i < shape.users; ++i) velmora += word(static_cast<int>(random() % static_cast<unsigned>(shape.messages)));
  write_file(dir / "area" / "LASTREAD.BBS", velmora);
  std::string users;
  for (int u = 0; u < shape.users; ++u) {
    msgbase::UserBbsRecord record;
    for (std::size_t j = 0; j < msgbase::kUserBbsPairCount; ++j) {
      record.pairs[j].area = static_cast<std::int16_t>(j == static_cast<std::size_t>(u % 10) ? kArea : 50 + j);
      record.pairs[j].lastread = static_cast<std::int16_t>(random() % static_cast<unsigned>(shape.messages));
    }
    const auto bytes = msgbase::encode_user_bbs(record);
    users.append(bytes.begin(), bytes.end());
  }
  write_file(dir / "USER.BBS", users);
  const auto area_file = msgbase::encode_system_bbs({(dir / "area").string()});
  write_file(dir / msgbase::system_bbs_name(kArea), std::string(area_file.begin(), area_file.end()));
}

struct RunFigures {
  double ms = -1;
  long peak_kb = 0;
};

// Runs sequara in the directory, output to /dev/null; its wall time and
// peak resident memory.
RunFigures run_sequara(const fs::path& dir, std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = SEQUARA_BIN;
  argv.push_back(program.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  RunFigures figures;
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double elapsed = ms_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  figures.ms = elapsed;
  figures.peak_kb = usage.ru_maxrss;
  return figures;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Deletes `deletes` files and renames `renames` files of a copy of the area
// with plain system calls, in the same ascending order sequara uses.
double plain_changes(const fs::path& dir, int messages, int deletes, int renames) {
  const auto start = Clock::now();
  int deleted = 0, renamed = 0, next = 1;
  for (int n = 1; n <= messages; ++n) {
    const fs::path old_name = dir / (std::to_string(n) + ".MSG");
    if (deleted < deletes && n % 4 != 1) {
      ::unlink(old_name.c_str());
      ++deleted;
      continue;
    }
    if (renamed < renames && next != n) {
      ::rename(old_name.c_str(), (dir / (std::to_string(next) + ".MSG")).c_str());
      ++renamed;
    }
    ++next;
  }
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  AreaShape shape;
  if (argc > 1) shape.messages = std::atoi(argv[1]);
  if (argc > 2) shape.users = std::atoi(argv[2]);
  if (argc > 3) shape.seed = static_cast<unsigned>(std::atoi(argv[3]));
  if (shape.messages < 2 || shape.messages > 2048 || shape.users < 1) {
    std::fprintf(stderr, "usage: sequara_bench [messages (2..2048) [users [seed]]]\n");
    return 2;
  }
  // Each figure is the median of a few rounds on a fresh area, as other work
  // on the machine makes single runs vary.
  constexpr int kRounds = 5;
  std::vector<double> first_ms, plain_ms, second_ms;
  long peak_kb = 0, second_peak_kb = 0;
  int deletes = 0, renames = 0;
  bool second_unchanged = true;
  for (int round = 0; round < kRounds; ++round) {
    std::string pattern = (fs::temp_directory_path() / "sequara-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot make a scratch directory\n");
      return 1;
    }
    const fs::path dir = pattern;
    fs::create_directories(dir / "area");
    build_area(dir, shape);
    fs::copy(dir / "area", dir / "plain");

    const std::vector<std::string> args = {"-Q", "-N", "1", "500", "-K", "-R", "-M", std::to_string(kArea)};
    const RunFigures first = run_sequara(dir, args);
    const auto after = names_in(dir / "area");
    if (first.ms < 0) {
      std::fprintf(stderr, "sequara could not be run or failed\n");
      return 1;
    }
    // Survivors are 1..m afterwards; every message above m was deleted or moved.
    int message_files_after = 0;
    for (const auto& name : after)
      if (name.ends_with(".MSG")) ++message_files_after;
    deletes = shape.messages - message_files_after;
    renames = message_files_after - 1;  // all but 1.MSG moved down
    plain_ms.push_back(plain_changes(dir / "plain", shape.messages, deletes, renames));
    const RunFigures second = run_sequara(dir, args);
    if (names_in(dir / "area") != after) second_unchanged = false;
    first_ms.push_back(first.ms);
    second_ms.push_back(second.ms);
    peak_kb = std::max(peak_kb, first.peak_kb);
    second_peak_kb = std::max(second_peak_kb, second.peak_kb);
    fs::remove_all(dir);
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double first = median(first_ms), plain = median(plain_ms), second = median(second_ms);

  std::printf("area: %d messages, %d users in USER.BBS and LASTREAD.BBS, seed %u (median of %d rounds)\n",
              shape.messages, shape.users, shape.seed, kRounds);
  std::printf("sequara -N 1 500 -K -R -M: %8.2f ms, %d files deleted, %d renamed, peak memory %ld KB\n", first,
              deletes, renames, peak_kb);
  std::printf("plain unlink/rename of as many files: %8.2f ms  (sequara = %.2f x)\n", plain, first / plain);
  std::printf("second run (nothing to do):  %8.2f ms, peak memory %ld KB, names %s\n", second, second_peak_kb,
              second_unchanged ? "unchanged" : "CHANGED");
  std::printf("target: the first run within 3 x the plain renames\n");
  return 0;
}
