// Times sequara on areas of 2,048, 10,000 and 32,767 messages in reply
// chains, with sysop LASTREA? files, a Velmora LASTREAD.BBS and a USER.BBS of
// 5,000 users, run with `-N 1 <half> -K -R -M <area number>`, side by side
// with a bare loop in one process that makes the very same changes with
// plain system calls: the journal written, synced and renamed, the pointer
// files rewritten through a temporary file, the same deletes, renames and
// header writes (read, write back 190 bytes), the file system synced and the
// journal removed. The plan the bare loop replays is the one sequara writes
// (taken from a run stopped right after its journal). Also the peak memory of
// each run, and the cost per 1,000 messages, which stays the same when the
// cost is linear. Each figure is the median of a few rounds on fresh areas.
// Prints figures; asserts nothing about times.
//
// Usage: sequara_bench [messages...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "msgbase/area_records.h"
#include "msgbase/lastread_files.h"
#include "msgbase/msg_header.h"
#include "sequara/journal.h"
#include "support/bench_files.h"

// Measures the same renumbering done twice on identical copies of a generated area: once by the
// real program as a child process, once by bare_loop in this process. Each round builds one area,
// copies it before anything runs, and takes the plan from a third copy, so the plan's file names
// and numbers fit all three. run_sequara gives time, peak memory and exit status, and main turns
// the rounds into one table row per size. The copies must come before the first run, because each
// run changes its area for good.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::write_file;

// The one number ties the input together: it names the area's system file, marks the users' pairs
// that belong to the area, and is passed after -M.
constexpr int kArea = 5;
constexpr int kUsers = 5000;

// Low byte first, as the pointer files hold their words: 10000 is 0x2710 and becomes the bytes 10
// 27.
std::string word(int value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

// Messages 1..n in chains of a few hundred subjects, a quarter received.
void build_area(const fs::path& dir, int messages, unsigned seed) {
  fs::create_directories(dir / "area");
  // The seed fixes the whole area, so a round can be repeated with the same messages, links and
  // pointers.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> body_length(100, 3000);
  std::uniform_int_distribution<int> quarter(0, 3);
  std::uniform_int_distribution<int> subject_of(0, 299);
  // One element more than there are messages, so that a message number is its own index and 0 can
  // mean no link.
  const auto size = static_cast<std::size_t>(messages) + 1;
  std::vector<int> subject(size), reply_to(size, 0), next_reply(size, 0), last_of_subject(300, 0);
  // Message 1 stays out of the chains, because its reply field is used for the high-water mark
  // below.
  for (int n = 2; n <= messages; ++n) {
    const auto at = static_cast<std::size_t>(n);
    // Each message is linked to the latest earlier one with its subject. If 7, 12 and 30 share a
    // subject, 12 replies to 7 and 30 to 12, while 7 points on to 12 and 12 to 30. With 10,000
    // messages and 300 subjects a chain has about 33 links.
    subject[at] = subject_of(random);
    if (const int before = last_of_subject[static_cast<std::size_t>(subject[at])]; before != 0) {
      reply_to[at] = before;
      next_reply[static_cast<std::size_t>(before)] = n;
    }
    last_of_subject[static_cast<std::size_t>(subject[at])] = n;
  }
  for (int n = 1; n <= messages; ++n) {
    const auto at = static_cast<std::size_t>(n);
    msgbase::MsgHeader header;
    msgbase::set_text(header.from_user, "Bench Writer");
    msgbase::set_text(header.to_user, "All");
    msgbase::set_text(header.subject, n == 1 ? std::string("High water") : "Subject " + std::to_string(subject[at]));
    msgbase::set_text(header.date_text, "01 Jan 90 12:00:00");
    // For 10,000 messages the mark in message 1 is 9900. The largest size, 32767, still fits the
    // signed 16-bit field.
    header.reply_to = static_cast<std::int16_t>(n == 1 ? messages - 100 : reply_to[at]);
    header.next_reply = static_cast<std::int16_t>(next_reply[at]);
    header.attribute = n > 1 && quarter(random) == 0 ? msgbase::kAttrReceived : 0;
    const auto bytes = msgbase::encode_msg_header(header);
    std::string file(bytes.begin(), bytes.end());
    file.append(static_cast<std::size_t>(body_length(random)), 'x');
    write_file(dir / "area" / (std::to_string(n) + ".msg"), file);
  }
  // Gives a number from 1 to messages, so each pointer names a message that exists before the run.
  const auto any_message = [&] { return 1 + static_cast<int>(random() % static_cast<unsigned>(messages)); };
  for (const char* name : {"LASTREAD", "LASTREA1", "LASTREA2", "LASTREA3"}) {
    std::string pointers;
    for (int i = 0; i < 16; ++i) pointers += word(any_message());
    write_file(dir / "area" / name, pointers);
  }
  std::string velmora;
  for (int i = 0; i < kUsers; ++i) velmora += word(any_message());
  write_file(dir / "area" / "LASTREAD.BBS", velmora);
  std::string users;
  for (int u = 0; u < kUsers; ++u) {
    msgbase::UserBbsRecord record;
    for (std::size_t j = 0; j < msgbase::kUserBbsPairCount; ++j) {
      // User 13 has the area in pair 3, as 13 % 10 is 3. The other pairs get 50 + j, which can't
      // equal kArea, so a search has to look at different places in the records.
      record.pairs[j].area = static_cast<std::int16_t>(j == static_cast<std::size_t>(u % 10) ? kArea : 50 + j);
      record.pairs[j].lastread = static_cast<std::int16_t>(any_message());
    }
    const auto bytes = msgbase::encode_user_bbs(record);
    users.append(bytes.begin(), bytes.end());
  }
  write_file(dir / "USER.BBS", users);
  const auto area_file = msgbase::encode_system_bbs({"area"});  // from the start directory, so copies work
  write_file(dir / msgbase::system_bbs_name(kArea), std::string(area_file.begin(), area_file.end()));
}

// The starting values are what a caller gets when the program could not be started; main takes
// their status as a failure.
struct RunFigures {
  double ms = -1;
  long peak_kb = 0;
  int status = -1;
};

// The arguments are taken by value because posix_spawn wants writable char pointers. argv and envp
// only point into these strings, so the strings must live, unchanged, until the call is made.
RunFigures run_sequara(const fs::path& dir, std::vector<std::string> args, const char* fault = nullptr) {
  std::vector<char*> argv;
  std::string program = SEQUARA_BIN;
  argv.push_back(program.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // A DOS_FAULT inherited from the caller's environment is dropped, so a timed run has none and
  // the plan run has just the one passed in.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 10) != "DOS_FAULT=") env_text.emplace_back(*e);
  if (fault != nullptr) env_text.push_back(std::string("DOS_FAULT=") + fault);
  // Pointers are taken only after env_text is complete, since a later push_back could move the
  // strings.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child alone changes directory. The area's path in its system file is relative, so this
  // decides which copy the run works on.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The time includes starting the process and waiting for its end, a cost that the bare loop does
  // not have.
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunFigures figures;
  if (spawned != 0) return figures;
  int status = 0;
  // wait4 reports the usage of this one child, so the peak of an earlier run can't show up here.
  // Linux gives ru_maxrss in KB.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  figures.ms = ms_since(start);
  figures.peak_kb = usage.ru_maxrss;
  // A child ended by a signal has no exit status and counts as -1, which matches neither the 99
  // nor the 0 that main expects.
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

// fsync on a file does not cover its name; syncing the directory is what makes a rename or a
// delete last through a crash.
bool sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return synced;
}

// file_size throws if the file is not there. A short read gives an empty vector instead of half a
// file.
std::vector<std::uint8_t> read_whole(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
    ::close(fd);
  }
  return bytes;
}

// bare_loop adds to these as it goes, so main clears them before each round and the table shows
// the counts of the last one.
struct Counts {
  int deletes = 0, renames = 0, headers = 0, pointer_files = 0;
};

// The plan's changes with plain system calls, in the area directory.
double bare_loop(const fs::path& area, const std::vector<std::uint8_t>& journal_bytes, const sequara::Journal& plan,
                 Counts& counts) {
  const auto start = Clock::now();
  // The journal is written and synced under a temporary name and then renamed, so under its real
  // name it is either complete or absent.
  const fs::path journal = area / "SEQUARA.JNL", temp = area / "SEQUARA.JN$";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::pwrite(fd, journal_bytes.data(), journal_bytes.size(), 0) < 0 || ::fsync(fd) != 0) std::exit(1);
  ::close(fd);
  ::rename(temp.c_str(), journal.c_str());
  sync_directory(area);
  // The order of the plan must be kept: rename replaces an existing target without a word, so a
  // number has to be free before another message moves into it.
  for (const sequara::Step& step : plan.steps) {
    // An empty directory means a file of the area itself. Other steps carry a directory, which
    // main has already pointed at this copy.
    const fs::path file = step.directory.empty() ? area / step.name : fs::path(step.directory) / step.name;
    switch (step.kind) {
      case sequara::StepKind::kPointers: {
        auto bytes = read_whole(file);
        msgbase::apply_word_changes(bytes, step.changes);
        // The temporary file lies beside its target, because rename can't cross file systems and
        // replaces the old file in one step only within one.
        const fs::path pointer_temp = file.parent_path() / "SEQUARA.$$$";
        fd = ::open(pointer_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::pwrite(fd, bytes.data(), bytes.size(), 0) < 0 || ::fsync(fd) != 0) std::exit(1);
        ::close(fd);
        ::rename(pointer_temp.c_str(), file.c_str());
        sync_directory(file.parent_path());
        ++counts.pointer_files;
        break;
      }
      case sequara::StepKind::kDelete:
        ::unlink(file.c_str());
        ++counts.deletes;
        break;
      case sequara::StepKind::kRename:
        ::rename(file.c_str(), (area / step.new_name).c_str());
        ++counts.renames;
        break;
      case sequara::StepKind::kHeader: {
        std::uint8_t header[msgbase::kMsgHeaderSize];
        fd = ::open(file.c_str(), O_RDWR);
        if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
          // Only the two link words change, low byte first; the rest goes back as it was read. A
          // reply_to of 300 is 0x012C, so byte 184 gets 2C and byte 185 gets 01.
          header[184] = static_cast<std::uint8_t>(step.reply_to);
          header[185] = static_cast<std::uint8_t>(step.reply_to >> 8);
          header[188] = static_cast<std::uint8_t>(step.next_reply);
          header[189] = static_cast<std::uint8_t>(step.next_reply >> 8);
          if (::pwrite(fd, header, sizeof header, 0) < 0) std::exit(1);
        }
        ::close(fd);
        ++counts.headers;
        break;
      }
    }
  }
  // Deletes, renames and headers were not synced one by one. syncfs brings them all to disk here,
  // and only then may the journal go, since until that point it is the sole lasting record of the
  // unfinished changes.
  fd = ::open(area.c_str(), O_RDONLY | O_DIRECTORY);
  ::syncfs(fd);
  ::close(fd);
  ::unlink(journal.c_str());
  sync_directory(area);
  return ms_since(start);
}

fs::path scratch() {
  // mkdtemp writes the chosen name over the X's, so the string itself becomes the path returned.
  std::string pattern = (fs::temp_directory_path() / "sequara-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a scratch directory\n");
    std::exit(1);
  }
  return pattern;
}

// Takes a copy to sort. Of 12, 9 and 30 it returns 12; for an even count it would take the upper
// of the middle two. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  // atoi gives 0 for text that is no number, and the range check below refuses that with the usage
  // line.
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2048, 10000, 32767};
  for (int size : sizes) {
    // 32767 is the largest number the signed 16-bit link fields can hold.
    if (size < 2 || size > 32767) {
      std::fprintf(stderr, "usage: sequara_bench [messages (2..32767)...]\n");
      return 2;
    }
  }
  constexpr int kRounds = 3;
  std::printf("sequara -N 1 <half> -K -R -M on an area with 4 LASTREA? files, LASTREAD.BBS and USER.BBS of %d users\n",
              kUsers);
  std::printf("(median of %d rounds; the bare loop makes the same changes in one process)\n\n", kRounds);
  std::printf("%8s %8s %8s %8s %11s %11s %7s %12s %12s %10s\n", "messages", "deleted", "renamed", "headers",
              "sequara ms", "bare ms", "ratio", "sequara/1000", "bare/1000", "peak KB");
  for (const int messages : sizes) {
    std::vector<double> sequara_ms, bare_ms;
    long peak_kb = 0;
    Counts counts;
    for (int round = 0; round < kRounds; ++round) {
      const fs::path dir = scratch();
      // Each round has its own seed, so the median is over different areas, while every size uses
      // the same three seeds.
      build_area(dir / "timed", messages, 1989 + static_cast<unsigned>(round));
      fs::copy(dir / "timed", dir / "bare", fs::copy_options::recursive);
      fs::copy(dir / "timed", dir / "plan", fs::copy_options::recursive);
      const std::vector<std::string> args = {"-Q", "-N", "1",  std::to_string(messages / 2),
                                             "-K", "-R", "-M", std::to_string(kArea)};
      // The plan, from a run stopped right after it wrote its journal.
      if (run_sequara(dir / "plan", args, "stop:2").status != 99) {
        std::fprintf(stderr, "sequara did not stop after its journal\n");
        return 1;
      }
      // The raw bytes are kept beside the decoded plan, because the bare loop has to write a
      // journal of exactly this content and size.
      const auto journal_bytes = read_whole(dir / "plan" / "area" / "SEQUARA.JNL");
      auto plan = sequara::decode_journal(journal_bytes);
      if (!plan) {
        std::fprintf(stderr, "cannot read the journal of the stopped run\n");
        return 1;
      }
      // The bare loop's user file is its own copy's.
      for (auto& step : plan->steps)
        if (!step.directory.empty()) step.directory = (dir / "bare").string();
      // Each timed part starts with nothing else waiting to be written.
      ::sync();
      const RunFigures run = run_sequara(dir / "timed", args);
      if (run.status != 0) {
        std::fprintf(stderr, "sequara failed (status %d)\n", run.status);
        return 1;
      }
      counts = Counts{};
      ::sync();
      bare_ms.push_back(bare_loop(dir / "bare" / "area", journal_bytes, *plan, counts));
      sequara_ms.push_back(run.ms);
      // Memory is the highest of all rounds, unlike the times, which are medians.
      peak_kb = std::max(peak_kb, run.peak_kb);
      fs::remove_all(dir);
    }
    // With medians of 300 and 200 ms at 10,000 messages the row shows a ratio of 1.50x, and 30.00
    // and 20.00 ms per 1,000 messages.
    const double ours = median(sequara_ms), bare = median(bare_ms);
    std::printf("%8d %8d %8d %8d %11.2f %11.2f %6.2fx %12.2f %12.2f %10ld\n", messages, counts.deletes, counts.renames,
                counts.headers, ours, bare, ours / bare, ours * 1000.0 / messages, bare * 1000.0 / messages, peak_kb);
  }
  std::printf("\ntarget: sequara within 2 x the bare loop at every size; the cost per 1000 messages about the same\n");
  return 0;
}
