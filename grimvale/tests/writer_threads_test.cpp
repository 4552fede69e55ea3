// The writers on threads of their own give the same run as the writers on
// the main thread: every output byte for byte, the console and the exit
// status, on the sample, on real nodelists, on a list long enough to fill
// the batch ring many times over, and when the run ends on a fatal error or
// an output cannot be written (the partial outputs agree too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/writer_threads.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleDir = fs::path(VELMORA_SOURCE_DIR) / "grimvale" / "sample";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void copy_sample(const e2e::Sandbox& box) {
  for (const auto& file : fs::directory_iterator(kSampleDir)) {
    box.write(file.path().filename(), read_file(file.path()));
  }
}

struct ModeRun {
  e2e::RunResult result;
  std::map<std::string, std::string> files;  // every file the run leaves, inputs included
};

using Prepare = std::function<void(const e2e::Sandbox&)>;

// One run in a fresh directory, with GRIMVALE_THREADS set to `cores`.
ModeRun run_with_cores(const Prepare& prepare, const std::vector<std::string>& args, const std::string& cores) {
  e2e::Sandbox box;
  prepare(box);
  e2e::RunOptions options;
  options.args = args;
  options.env["DOS_CLOCK"] = "2026-04-20";
  options.env[grimvale::kThreadsVariable] = cores;
  ModeRun run;
  run.result = box.run(GRIMVALE_BIN, options);
  for (const std::string& name : box.list()) {
    if (fs::is_regular_file(box.path(name))) run.files[name] = box.read(name);
  }
  return run;
}

// Runs on one core (the writers on the main thread) and with writer threads
// (one of them carrying every writer, and up to the most there are), and
// compares them.
ModeRun expect_same_in_every_mode(const Prepare& prepare, const std::vector<std::string>& args) {
  const ModeRun single = run_with_cores(prepare, args, "1");
  for (const char* cores : {"2", "3", "4", "5"}) {
    SCOPED_TRACE(std::string("GRIMVALE_THREADS=") + cores);
    const ModeRun threaded = run_with_cores(prepare, args, cores);
    EXPECT_EQ(threaded.result.status, single.result.status);
    EXPECT_TRUE(threaded.result.out == single.result.out) << "the console differs:\n" << threaded.result.out;
    EXPECT_EQ(threaded.result.err, single.result.err);
    std::vector<std::string> names, single_names;
    for (const auto& [name, bytes] : threaded.files) names.push_back(name);
    for (const auto& [name, bytes] : single.files) single_names.push_back(name);
    EXPECT_EQ(names, single_names);
    for (const auto& [name, bytes] : single.files) {
      const auto found = threaded.files.find(name);
      EXPECT_TRUE(found != threaded.files.end() && found->second == bytes) << name << " differs";
    }
  }
  return single;
}

TEST(WriterThreads, SampleWithEveryOutput) {
  const ModeRun run = expect_same_in_every_mode(copy_sample, {"/nNODELIST.100"});
  EXPECT_EQ(run.result.status, 0) << run.result.out;
  EXPECT_GT(run.files.size(), 14u);
}

// Zones, hosts, hubs, points and nodes, some without a phone, some of them
// in the added list's zone, the flags in mixed case: thousands of lines, so
// the batches go round the ring many times.
std::string long_list(int lines) {
  std::string out = ";A Long Nodelist for Friday, April 10, 2026 -- Day number 100 : 0\n;A\n;A A note\n";
  int written = 0;
  for (int zone = 1; written < lines; ++zone) {
    out += "Zone," + std::to_string(zone) + ",Zone_" + std::to_string(zone) + ",Place,Zed_Sysop," +
           std::to_string(zone) + "-555-555-000" + std::to_string(zone % 10) + ",9600,CM\n";
    for (int net = 100; net < 130 && written < lines; ++net) {
      const bool unpublished_host = net % 7 == 0;
      out += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) + ",City,Host_Sysop," +
             (unpublished_host ? std::string("-Unpublished-") : std::to_string(zone) + "-555-" + std::to_string(net)) +
             ",2400,XA\n";
      for (int node = 1; node <= 40 && written < lines; ++node, ++written) {
        const std::string number = std::to_string(node);
        const std::string phone =
            node % 5 == 0 ? "-Unpublished-" : std::to_string(zone) + "-555-" + std::to_string(net) + "-" + number;
        const char* keyword = node % 13 == 0   ? "Hub"
                              : node % 17 == 0 ? "Point"
                              : node % 19 == 0 ? "Pvt"
                              : node % 23 == 0 ? "Hold"
                                               : "";
        out += std::string(keyword) + "," + number + ",Board_" + number + ",Town_" + std::to_string(net) + ",Sy_" +
               number + "_Op," + phone + ",14400,cm,xa,V32b\n";
      }
    }
  }
  return out;
}

TEST(WriterThreads, LongListFillsTheRingManyTimes) {
  const auto prepare = [](const e2e::Sandbox& box) {
    box.write_dos_text("NODELIST.100", long_list(12000));
    box.write_dos_text("MYLIST.TXT",
                       ";A my list\nHost,132,Mine,Here,Me,1-555-132,2400,\n,7,Seven,Here,Sev,1-555-7,2400,\n");
    box.write_dos_text("GRIMVALE.CFG",
                       "node 2:132/500\nnodash\ngated\nversion6\nversion5\nquillist\ntbbslist\nquickbbslist\n"
                       "fidoprn\nfidotxt\nuserlist\nmylist MYLIST.TXT\ncost 30 100\nend\n");
  };
  const ModeRun run = expect_same_in_every_mode(prepare, {"/nNODELIST.100"});
  EXPECT_EQ(run.result.status, 0) << run.result.out;
  const std::string& listing = run.files.at("NODELIST.PRN");
  EXPECT_GT(std::count(listing.begin(), listing.end(), '\n'), 10000);
}

TEST(WriterThreads, RealNodelists) {
  for (const char* name : {"NODELIST.299", "NODELIST.122"}) {
    SCOPED_TRACE(name);
    const auto path = e2e::shared_data(name);
    if (!path) GTEST_SKIP() << "skipped: ../shared/data/" << name << " not present";
    const std::string list = read_file(*path);
    const auto prepare = [&](const e2e::Sandbox& box) {
      copy_sample(box);
      box.write(name, list);
    };
    const ModeRun run = expect_same_in_every_mode(prepare, {std::string("/n") + name});
    EXPECT_EQ(run.result.status, 0) << run.result.out;
  }
}

// A list of the chain that cannot be opened ends the run in the middle of the
// line processing: what was written before stays on disk, the same in every mode.
TEST(WriterThreads, FatalEndLeavesTheSamePartialOutputs) {
  const auto prepare = [](const e2e::Sandbox& box) {
    box.write_dos_text("NODELIST.100", long_list(3000));
    box.write_dos_text("GRIMVALE.CFG",
                       "node 2:132/500\nversion6\ntbbslist\nquickbbslist\nfidoprn\nfidotxt\ninterlist\n"
                       "mylist MISSING.TXT\n");
  };
  const ModeRun run = expect_same_in_every_mode(prepare, {"/nNODELIST.100"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find("\rCould not open Nodelist File 'MISSING.TXT' - Exiting\n"), std::string::npos);
  // Zones 1 and 2 were written whole before the run ended where the list
  // left this system's zone, at the Zone line of zone 3.
  const std::string& bbs = run.files.at("NODELIST.BBS");
  EXPECT_NE(bbs.find("Zone_2"), std::string::npos);
  EXPECT_EQ(bbs.find("Zone_3"), std::string::npos);
}

// An output that cannot be written whole is reported where it always was,
// after the lines are processed, by the main thread.
TEST(WriterThreads, WriteFailureIsReportedAtTheClose) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "skipped: /dev/full not present";
  const auto prepare = [](const e2e::Sandbox& box) {
    copy_sample(box);
    fs::create_symlink("/dev/full", box.path("NODELIST.PRN"));
  };
  const ModeRun run = expect_same_in_every_mode(prepare, {"/nNODELIST.100"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find("\nError writing NODELIST.PRN - the file is incomplete\n"), std::string::npos);
  EXPECT_EQ(run.result.out.find("Processing Completed Without Errors."), std::string::npos);
}

// GRIMVALE_THREADS gives the cores to use; the writers get one thread less,
// at most one per task and at most kMaxWriterThreads, and none on one core. A
// value that is not a positive number is ignored.
TEST(WriterThreadCount, FromTheSetting) {
  struct Case {
    const char* cores;
    std::size_t tasks;
    std::size_t threads;
  };
  const Case cases[] = {{"1", 11, 0}, {"2", 11, 1}, {"4", 11, 3}, {"64", 11, grimvale::kMaxWriterThreads},
                        {"4", 2, 2},  {"8", 0, 0}};
  for (const Case& c : cases) {
    setenv(grimvale::kThreadsVariable, c.cores, 1);
    EXPECT_EQ(grimvale::writer_thread_count(c.tasks), c.threads) << c.cores << " cores, " << c.tasks << " tasks";
  }
  unsetenv(grimvale::kThreadsVariable);
  const std::size_t unset = grimvale::writer_thread_count(11);
  for (const char* ignored : {"", "0", "-3", "4x", "many"}) {
    setenv(grimvale::kThreadsVariable, ignored, 1);
    EXPECT_EQ(grimvale::writer_thread_count(11), unset) << "'" << ignored << "'";
  }
  unsetenv(grimvale::kThreadsVariable);
}

}  // namespace
