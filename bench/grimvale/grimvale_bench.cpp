// Benchmark of a whole grimvale run with every output on.
//
// For 7,500, 15,000 and 30,000 data lines it generates a nodelist (zones,
// regions, hosts, hubs, points, Pvt, Hold and Down lines, unpublished phones)
// and a configuration with 50 dial rules, 50 cost rules and 100 phone, baud
// and password entries each, runs grimvale on them, and then runs cat writing
// the same number of output bytes into a fresh directory. It prints wall
// time, lines per second, output bytes per second and peak resident memory
// of each, the best of several tries. It prints figures and asserts nothing.
//
// Usage: grimvale_bench [path/to/grimvale] [tries]
// With GRIMVALE_BENCH_DIR set, works in that directory and leaves the last
// (30,000-line) list, its configuration and outputs there.
//
// grimvale_bench --world [path/to/NODELIST.362] [path/to/grimvale] compiles
// the real whole-world nodelist of 1996 (../shared/data/NODELIST.362 unless
// named) with the project's sample configuration (all 14 outputs) on one
// core and on four, nine times each beside cp copying the same output bytes
// into a fresh directory on the same cores, and prints the medians, their
// ratio next to its floor (2x cp on one core, 1.5x on four) and the peak
// memory next to its floor (16 MB).
//
// grimvale_bench --cores [path/to/grimvale] [tries] measures the writer
// threads instead: a 34,904-line list (the size of the whole-world nodelist
// of 1996) and one of ten times that, on 2, 4 and all cores, each with the
// writers on the main thread (GRIMVALE_THREADS=1) and on their threads, next
// to cp of the same outputs on the same cores; with the peak memory, and the
// time per line of the larger list against the smaller one.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small deterministic generator, so every run compiles the same lists.
class Random {
 public:
  std::uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) & 0xFFFFFF;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t state_ = 20260420u;
};

const char* const kFirstNames[] = {"Ada", "Bram", "Cleo", "Dara", "Eli", "Fay", "Gus",   "Hal", "Iris", "Jon",
                                   "Kim", "Lou",  "May",  "Ned",  "Ora", "Pat", "Quinn", "Rae", "Sam",  "Tove"};
const char* const kLastNames[] = {"Quill", "Oaks", "Marsh", "Fenn", "Brand",      "Nolan", "Harlow", "Pike",
                                  "Vale",  "Reef", "Shaw",  "Grey", "de_la_Cruz", "Stone", "Peak",   "Crest"};
const char* const kPlaces[] = {"Harbor_City", "Lakeside",    "Seaside",   "Pier_Town", "Hilltop",    "Greendale",
                               "Fjordby",     "Old_Harbour", "Southport", "Red_Rock",  "New_Avalon", "Riverbend"};
const char* const kFlags[] = {"CM,XA,V32b,HST", "XA", "CM,V32", "MO",    "XP,V32b", "CM,XA,HST,PEP", "WZ",
                              "XA,V32b",        "",   "CM,WK",  "DA,H96"};
const int kZoneCountry[] = {1, 44, 61, 55};

std::string phone_for(Random& random, int zone) {
  char text[40];
  std::snprintf(text, sizeof text, "%d-%03d-%03d-%04d", kZoneCountry[zone - 1], 200 + random.below(700),
                200 + random.below(700), random.below(10000));
  return text;
}

void write_line(std::string& out, const char* keyword, int number, const std::string& name, Random& random,
                const std::string& phone) {
  out += keyword;
  out += ',' + std::to_string(number) + ',' + name + ',' + kPlaces[random.below(12)] + ',' +
         kFirstNames[random.below(20)] + '_' + kLastNames[random.below(16)] + ',' + phone + ',';
  static const int bauds[] = {2400, 9600, 14400, 19200, 1200};
  out += std::to_string(bauds[random.below(5)]);
  const char* flags = kFlags[random.below(11)];
  if (*flags != '\0') out += std::string(",") + flags;
  out += "\r\n";
}

// A nodelist of `lines` data lines in four zones.
std::string make_nodelist(int lines) {
  Random random;
  std::string out = ";A Bench Nodelist for Friday, April 10, 2026 -- Day number 100 : 0\r\n";
  out += ";A\r\n;A Generated for the grimvale benchmark.\r\n;A\r\n";
  const int zone_share[] = {50, 30, 10, 10};
  int written = 0;
  int region = 10;
  int net = 100;
  for (int zone = 1; zone <= 4; ++zone) {
    const int zone_lines = zone == 4 ? lines - written : lines * zone_share[zone - 1] / 100;
    int in_zone = 0;
    const auto emit = [&](const char* keyword, int number, const std::string& name, const std::string& phone) {
      write_line(out, keyword, number, name, random, phone);
      ++in_zone;
    };
    emit("Zone", zone, "Zone_" + std::to_string(zone) + "_Coordinator", phone_for(random, zone));
    while (in_zone < zone_lines) {
      if (random.below(400) == 0) {
        ++region;
        emit("Region", region, "Region_" + std::to_string(region), phone_for(random, zone));
        continue;
      }
      ++net;
      const bool host_unpublished = random.below(60) == 0;
      emit("Host", net, "Net_" + std::to_string(net), host_unpublished ? "-Unpublished-" : phone_for(random, zone));
      const int nodes = 5 + random.below(40);
      int node = 0;
      for (int i = 0; i < nodes && in_zone < zone_lines; ++i) {
        node += 1 + random.below(3);
        const int kind = random.below(100);
        const std::string name = "Board_" + std::to_string(net) + "_" + std::to_string(node);
        if (kind < 8) {
          emit("Hub", node, "Hub_" + std::to_string(net) + "_" + std::to_string(node), phone_for(random, zone));
        } else if (kind < 12) {
          emit("Point", 1 + random.below(20), "Point_" + name, phone_for(random, zone));
        } else if (kind < 14) {
          emit("Pvt", node, name, "-Unpublished-");
        } else if (kind < 15) {
          emit("Hold", node, name, phone_for(random, zone));
        } else if (kind < 16) {
          emit("Down", node, name, phone_for(random, zone));
        } else if (kind < 19) {
          emit("", node, name, "-Unpublished-");
        } else {
          emit("", node, name, phone_for(random, zone));
        }
      }
    }
    written += in_zone;
  }
  out += '\x1A';
  return out;
}

std::string make_config() {
  Random random;
  std::string out =
      "node 1:132/500\r\ncountry 1-\r\nusezone\r\n"
      "version6\r\nversion5\r\nquillist\r\ntbbslist\r\nquickbbslist\r\nfidoprn\r\nfidotxt\r\ninterlist\r\n";
  for (int i = 0; i < 100; ++i) {
    const int net = 101 + random.below(500);
    const int node = 1 + random.below(60);
    out += "phone 1:" + std::to_string(net) + "/" + std::to_string(node) + " 1-555-555-" + std::to_string(1000 + i) +
           "\r\n";
    out += "baud " + std::to_string(net) + "/" + std::to_string(node + 1) + " 2400\r\n";
    out += "password " + std::to_string(net) + "/" + std::to_string(node + 2) + " Secret" + std::to_string(i) + "\r\n";
  }
  out += "dial 9, 9,011-\r\n";
  for (int i = 0; i < 50; ++i) out += "  1-" + std::to_string(200 + i * 7) + "-" + std::to_string(300 + i) + "- /\r\n";
  out += "end\r\ncost 30 100\r\n";
  for (int i = 0; i < 50; ++i) out += "1-" + std::to_string(200 + i * 11) + "- " + std::to_string(i % 7 * 5) + "\r\n";
  out += "end\r\n";
  return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Measure {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time of the child
  long peak_kib = 0;
  int status = -1;
};

// Where and how a child runs: on the first `cores` processors this process
// may use (0: wherever it may), with GRIMVALE_THREADS set when not empty.
struct Placement {
  int cores = 0;
  std::string threads_setting;
};

void place(const Placement& placement) {
  if (!placement.threads_setting.empty()) setenv("GRIMVALE_THREADS", placement.threads_setting.c_str(), 1);
  if (placement.cores <= 0) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < placement.cores; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof chosen, &chosen);
}

int allowed_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// Runs a program in a directory, standard output to a file; wall time, CPU
// time and the peak resident memory of the child.
Measure run_program(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& stdout_file,
                    const Placement& placement = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    place(placement);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) _exit(127);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    setenv("DOS_CLOCK", "2026-04-20", 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

const char* const kOutputs[] = {"NODELIST.BBS", "NODELIST.FON", "NODELIST.DAT", "NODELIST.SYS", "NODELIST.IDX",
                                "NODELIST.EXT", "NODELIST.DOG", "NETLIST.DOG",  "INDEX.DOG",    "QNL_DAT.BBS",
                                "QNL_IDX.BBS",  "NODELIST.PRN", "NODELIST.TXT", "FIDOUSER.LST"};

// The best of `tries` runs of grimvale on the list and configuration in
// `work`, each in a fresh directory `work`/run (as cp writes into a fresh
// one), which keeps the outputs of the last; status 0 or the failed run.
Measure best_grimvale_run(const std::string& grimvale, const fs::path& work, int tries, const Placement& placement) {
  Measure best{1e9, 0, 0};
  const fs::path run = work / "run";
  for (int t = 0; t < tries; ++t) {
    fs::remove_all(run);
    fs::create_directories(run);
    fs::copy_file(work / "NODELIST.100", run / "NODELIST.100");
    fs::copy_file(work / "GRIMVALE.CFG", run / "GRIMVALE.CFG");
    const Measure m = run_program({grimvale}, run, work / "console.txt", placement);
    if (m.status != 0) return m;
    if (m.seconds < best.seconds) best = m;
  }
  return best;
}

// The outputs grimvale left in `work`, and their bytes.
std::vector<std::string> output_files(const fs::path& work, std::uintmax_t& bytes) {
  std::vector<std::string> files;
  bytes = 0;
  for (const char* name : kOutputs) {
    if (fs::exists(work / name)) {
      bytes += fs::file_size(work / name);
      files.push_back((work / name).string());
    }
  }
  return files;
}

// The best of `tries` runs of cp copying the files into a fresh directory.
Measure best_copy(const std::vector<std::string>& files, const fs::path& work, int tries, const Placement& placement) {
  Measure best{1e9, 0, 0};
  for (int t = 0; t < tries; ++t) {
    const fs::path fresh = work / ("copy" + std::to_string(t));
    fs::create_directories(fresh);
    std::vector<std::string> args{"cp"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(fresh.string());
    const Measure m = run_program(args, fresh, work / "cp.txt", placement);
    if (m.seconds < best.seconds) best = m;
    fs::remove_all(fresh);
  }
  return best;
}

// The writer threads on 2, 4 and all cores: for a list of the size of the
// whole-world nodelist of 1996 (34,904 lines) and one of ten times that, a
// run with every output on the writers on the main thread
// (GRIMVALE_THREADS=1, the single-thread path) and one with the writer
// threads, next to cp of the same outputs on the same cores, in the same run.
int cores_benchmark(const std::string& grimvale, int tries, const fs::path& work) {
  const int all = allowed_cores();
  std::printf("grimvale on several cores: every output on; best of %d; %d cores here\n\n", tries, all);
  std::printf("%7s %5s | %11s %9s | %11s %9s %9s | %9s | %8s %8s\n", "lines", "cores", "one thread", "CPU", "threads",
              "CPU", "peak RSS", "cp same", "vs cp", "vs one");
  std::vector<int> core_counts;
  for (const int cores : {2, 4, all}) {
    if (cores <= all && std::find(core_counts.begin(), core_counts.end(), cores) == core_counts.end()) {
      core_counts.push_back(cores);
    }
  }
  double per_line_small = 0;
  for (const int lines : {34904, 349040}) {
    write_file(work / "NODELIST.100", make_nodelist(lines));
    for (const int cores : core_counts) {
      const Measure one = best_grimvale_run(grimvale, work, tries, Placement{cores, "1"});
      const Measure threaded = best_grimvale_run(grimvale, work, tries, Placement{cores, ""});
      if (one.status != 0 || threaded.status != 0) {
        std::fprintf(stderr, "grimvale ended with status %d (see %s)\n", one.status != 0 ? one.status : threaded.status,
                     (work / "console.txt").c_str());
        return 1;
      }
      std::uintmax_t bytes = 0;
      const Measure copy = best_copy(output_files(work / "run", bytes), work, tries, Placement{cores, ""});
      std::printf("%7d %5d | %9.1fms %7.1fms | %9.1fms %7.1fms %7ldKB | %7.1fms | %7.2fx %7.2fx\n", lines, cores,
                  one.seconds * 1000, one.cpu_seconds * 1000, threaded.seconds * 1000, threaded.cpu_seconds * 1000,
                  threaded.peak_kib, copy.seconds * 1000, threaded.seconds / copy.seconds,
                  threaded.seconds / one.seconds);
      if (cores == all) {
        const double per_line = threaded.seconds / lines;
        if (lines == 34904) {
          per_line_small = per_line;
          std::printf("%13s   output %ju bytes in 14 files\n", "", bytes);
        } else {
          std::printf("%13s   output %ju bytes; time per line %.2f x that of the smaller list (1.00: linear)\n", "",
                      bytes, per_line / per_line_small);
        }
      }
    }
  }
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The whole-world list of 1996 with every output, on one core and on four.
int world_benchmark(const std::string& grimvale, const fs::path& list, const fs::path& work) {
  constexpr int kRuns = 9;
  const fs::path sample = fs::path(SAMPLE_DIR);
  if (!fs::exists(list)) {
    std::printf("skipped: %s not present\n", list.c_str());
    return 0;
  }
  fs::copy_file(list, work / "NODELIST.100", fs::copy_options::overwrite_existing);
  fs::copy_file(sample / "GRIMVALE.CFG", work / "GRIMVALE.CFG", fs::copy_options::overwrite_existing);
  const fs::path added = sample / "MYLIST.TXT";
  const int all = allowed_cores();
  std::printf("grimvale on the 1996 world list (%s), all outputs, median of %d, beside cp of the same bytes\n\n",
              list.c_str(), kRuns);
  std::printf("%5s | %10s %10s %9s | %10s %10s | %7s %7s %9s | %9s %7s\n", "cores", "grimvale", "CPU", "peak RSS",
              "cp same", "cp CPU", "ratio", "floor", "CPU ratio", "peak", "floor");
  for (const int cores : {1, 4}) {
    if (cores > all) {
      std::printf("%5d | skipped: only %d cores here\n", cores, all);
      continue;
    }
    std::vector<double> wall, cpu, copy_wall, copy_cpu;
    long peak = 0;
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    for (int t = 0; t < kRuns; ++t) {
      const fs::path run = work / "run";
      fs::remove_all(run);
      fs::create_directories(run);
      for (const char* name : {"NODELIST.100", "GRIMVALE.CFG"}) fs::copy_file(work / name, run / name);
      fs::copy_file(added, run / "MYLIST.TXT");
      const Measure m = run_program({grimvale, "/nNODELIST.100"}, run, work / "console.txt", Placement{cores, ""});
      if (m.status != 0) {
        std::fprintf(stderr, "grimvale ended with status %d (see %s)\n", m.status, (work / "console.txt").c_str());
        return 1;
      }
      wall.push_back(m.seconds);
      cpu.push_back(m.cpu_seconds);
      peak = std::max(peak, m.peak_kib);
      const std::vector<std::string> outputs = output_files(run, bytes);
      files = outputs.size();
      const fs::path fresh = work / "copy";
      fs::remove_all(fresh);
      fs::create_directories(fresh);
      std::vector<std::string> args{"cp"};
      args.insert(args.end(), outputs.begin(), outputs.end());
      args.push_back(fresh.string());
      const Measure copy = run_program(args, fresh, work / "cp.txt", Placement{cores, ""});
      copy_wall.push_back(copy.seconds);
      copy_cpu.push_back(copy.cpu_seconds);
    }
    // The wall-time ratio is the one the floor is for; the CPU-time ratio
    // shows how much of it is the machine's other load.
    const double ratio = median(wall) / median(copy_wall);
    const double cpu_ratio = median(copy_cpu) > 0 ? median(cpu) / median(copy_cpu) : 0;
    std::printf("%5d | %8.1fms %8.1fms %7ldKB | %8.1fms %8.1fms | %6.2fx %6.1fx %8.2fx | %7.1fMB %5dMB\n", cores,
                median(wall) * 1000, median(cpu) * 1000, peak, median(copy_wall) * 1000, median(copy_cpu) * 1000, ratio,
                cores == 1 ? 2.0 : 1.5, cpu_ratio, peak / 1024.0, 16);
    std::printf("%5s   output %ju bytes in %zu files\n", "", bytes, files);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--world") {
    const char* data = std::getenv("VELMORA_SHARED_DATA");
    const fs::path list =
        argc > 2 ? fs::path(argv[2]) : (data != nullptr ? fs::path(data) : fs::path(SHARED_DATA_DIR)) / "NODELIST.362";
    // Absolute, for the runs start in their own directories.
    const std::string grimvale = argc > 3 ? fs::absolute(argv[3]).string() : GRIMVALE_BIN;
    const fs::path work = fs::temp_directory_path() / ("grimvale_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    const int status = world_benchmark(grimvale, list, work);
    fs::remove_all(work);
    return status;
  }
  const bool on_cores = argc > 1 && std::string(argv[1]) == "--cores";
  if (on_cores) {
    --argc;
    ++argv;
  }
  const std::string grimvale = argc > 1 ? argv[1] : GRIMVALE_BIN;
  const int tries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const char* keep = std::getenv("GRIMVALE_BENCH_DIR");
  const fs::path work =
      keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("grimvale_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  write_file(work / "GRIMVALE.CFG", make_config());
  if (on_cores) {
    const int status = cores_benchmark(grimvale, tries, work);
    if (keep == nullptr) fs::remove_all(work);
    return status;
  }

  std::printf(
      "grimvale benchmark: every output on, 50 dial and 50 cost rules, 100 phone, baud and password"
      " entries; best of %d\n\n",
      tries);
  std::printf("%7s | %9s %11s %12s %9s | %11s %9s | %6s\n", "lines", "grimvale", "lines/s", "out bytes/s", "peak RSS",
              "cat same", "peak RSS", "ratio");
  for (const int lines : {7500, 15000, 30000}) {
    write_file(work / "NODELIST.100", make_nodelist(lines));
    Measure best_run{1e9, 0, 0};
    for (int t = 0; t < tries; ++t) {
      const Measure m = run_program({grimvale}, work, work / "console.txt");
      if (m.status != 0) {
        std::fprintf(stderr, "grimvale ended with status %d (see %s)\n", m.status, (work / "console.txt").c_str());
        return 1;
      }
      if (m.seconds < best_run.seconds) best_run = m;
    }
    std::uintmax_t bytes = 0;
    std::vector<std::string> cat_args{"cat"};
    for (const char* name : kOutputs) {
      if (fs::exists(work / name)) {
        bytes += fs::file_size(work / name);
        cat_args.push_back((work / name).string());
      }
    }
    Measure best_cat{1e9, 0, 0};
    for (int t = 0; t < tries; ++t) {
      const fs::path fresh = work / ("fresh" + std::to_string(t));
      fs::create_directories(fresh);
      const Measure m = run_program(cat_args, fresh, fresh / "ALL.OUT");
      if (m.seconds < best_cat.seconds) best_cat = m;
      fs::remove_all(fresh);
    }
    std::printf("%7d | %8.1fms %11.0f %12.0f %7ldKB | %9.1fms %7ldKB | %5.1fx\n", lines, best_run.seconds * 1000,
                lines / best_run.seconds, static_cast<double>(bytes) / best_run.seconds, best_run.peak_kib,
                best_cat.seconds * 1000, best_cat.peak_kib, best_run.seconds / best_cat.seconds);
    std::printf("%7s   output %ju bytes in %zu files\n", "", bytes, cat_args.size() - 1);
  }
  if (keep == nullptr) fs::remove_all(work);
  return 0;
}
