// Builds an ARC archive of 500 stored members (about 50 MB) whose members are
// in reverse date order, then, in the same run:
//   - times cp of the archive (and cp followed by sync of the copy),
//   - times tessaron sorting it (single-archive mode, an archiver that does
//     nothing), with its peak memory, and the peak memory for an archive a
//     tenth the size, to show that memory does not grow with the archive,
//   - times tessaron unpacking 100 zip mail bundles with the sample
//     configuration (when zip and unzip are installed), each in its own
//     staging directory, one packet name for all (each placed under a free
//     name after the first).
// Prints figures; asserts nothing about times.
//
// Usage: tessaron_bench [members [member-kilobytes [bundles]]]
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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/dos_time.h"
#include "support/bench_files.h"
#include "tessaron/arc_format.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::write_file;

struct Outcome {
  int status = -1;
  double ms = 0;
  long peak_kb = 0;
};

// Runs a program (no shell) in a directory with its output thrown away.
Outcome run(const std::vector<std::string>& words, const fs::path& cwd) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const fs::path saved = fs::current_path();
  fs::current_path(cwd);
  const auto start = Clock::now();
  pid_t child = 0;
  Outcome outcome;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    outcome.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.peak_kb = usage.ru_maxrss;
  }
  fs::current_path(saved);
  posix_spawn_file_actions_destroy(&actions);
  return outcome;
}

// Members dated newest first, so that every one of them moves.
void build_archive(const fs::path& path, int members, int kilobytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::mt19937 random(42);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(kilobytes) * 1024);
  for (int i = 0; i < members; ++i) {
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    tessaron::arc::Header header;
    header.type = 2;
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.PKT", i);
    header.name = name;
    header.date = dos::pack_date(2024, 12, 28 - i % 28);
    header.time = static_cast<std::uint16_t>(dos::pack_time(23, 59, 58) - i / 28);
    header.crc = tessaron::arc::crc16(data);
    header.original_size = static_cast<std::int32_t>(data.size());
    const auto member = tessaron::arc::encode_member(header, data);
    std::fwrite(member.data(), 1, member.size(), file);
  }
  const auto end = tessaron::arc::end_marker();
  std::fwrite(end.data(), 1, end.size(), file);
  std::fclose(file);
}

constexpr int kRepeats = 5;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Outcome sort_with_tessaron(const fs::path& dir, const fs::path& archive) {
  return run({TESSARON_BIN, "-Q", "-C" + (dir / "NOOP.CFG").string(), archive.string()}, dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int members = argc > 1 ? std::atoi(argv[1]) : 500;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 100;
  const int bundles = argc > 3 ? std::atoi(argv[3]) : 100;
  char pattern[] = "/tmp/tessaron-bench-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  write_file(dir / "NOOP.CFG", "BEGIN TESSARON\nARC 9 \"\" \"\" true\nEND TESSARON\n");

  const fs::path pristine = dir / "PRISTINE.ARC";
  const fs::path archive = dir / "BIG.ARC";
  build_archive(pristine, members, kilobytes);
  const double megabytes = static_cast<double>(fs::file_size(pristine)) / 1e6;
  std::printf("ARC archive: %d members, %.1f MB, in %s; median of %d runs each\n", members, megabytes, dir.c_str(),
              kRepeats);

  std::vector<double> cp_ms, cp_sync_ms, sort_ms, scan_ms;
  long peak_kb = 0;
  for (int r = 0; r < kRepeats; ++r) {
    cp_ms.push_back(run({"cp", pristine.string(), (dir / "COPY.ARC").string()}, dir).ms);
    cp_sync_ms.push_back(run({"sh", "-c", "cp PRISTINE.ARC COPY2.ARC && sync COPY2.ARC"}, dir).ms);
    fs::remove(dir / "COPY.ARC");
    fs::remove(dir / "COPY2.ARC");
    fs::copy_file(pristine, archive, fs::copy_options::overwrite_existing);
    const Outcome sorted = sort_with_tessaron(dir, archive);
    if (sorted.status != 0) std::printf("sort ended with status %d\n", sorted.status);
    sort_ms.push_back(sorted.ms);
    peak_kb = std::max(peak_kb, sorted.peak_kb);
    scan_ms.push_back(sort_with_tessaron(dir, archive).ms);  // already in order: a scan only
  }
  const double cp = median(cp_ms), cp_sync = median(cp_sync_ms), sort = median(sort_ms);
  std::printf("cp:                       %8.1f ms\n", cp);
  std::printf("cp + sync of the copy:    %8.1f ms\n", cp_sync);
  std::printf("tessaron sort (fsync'd):  %8.1f ms  (%.2f x cp, %.2f x cp + sync), peak %ld KB\n", sort, sort / cp,
              sort / cp_sync, peak_kb);
  std::printf("tessaron, already sorted: %8.1f ms  (scan only)\n", median(scan_ms));

  const fs::path small = dir / "SMALL.ARC";
  build_archive(small, members, kilobytes / 10 > 0 ? kilobytes / 10 : 1);
  const Outcome small_sort = sort_with_tessaron(dir, small);
  std::printf("peak memory, %.1f MB archive: %ld KB; %.1f MB archive: %ld KB\n",
              static_cast<double>(fs::file_size(small)) / 1e6, small_sort.peak_kb, megabytes, peak_kb);
  fs::remove(archive);
  fs::remove(pristine);
  fs::remove(small);

  // 100 mail bundles: one zip of a 20 KB packet, copied under bundle names.
  const fs::path in = dir / "in";
  const fs::path out = dir / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  write_file(dir / "0000FFFE.PKT", std::string(20000, 'p'));
  if (run({"zip", "-q", "-j", (dir / "BUNDLE.ZIP").string(), (dir / "0000FFFE.PKT").string()}, dir).status != 0) {
    std::printf("bundles: skipped, zip not installed\n");
  } else {
    for (int i = 0; i < bundles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X.MO%d", i, i % 10);
      fs::copy_file(dir / "BUNDLE.ZIP", in / name);
    }
    const Outcome unpacked = run({TESSARON_BIN, "-Q", "-C" TESSARON_SAMPLE_CONFIG, "-F", in.string()}, out);
    // Every bundle holds the same packet name, so each after the first is
    // placed under a free name: all of them must arrive.
    std::printf(
        "%d zip bundles unpacked with unzip: %.1f ms (%.2f ms a bundle), status %d, %zu left, %zu packets placed\n",
        bundles, unpacked.ms, unpacked.ms / bundles, unpacked.status,
        static_cast<std::size_t>(std::distance(fs::directory_iterator(in), fs::directory_iterator())),
        static_cast<std::size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())));
  }
  fs::remove_all(dir);
  return 0;
}
