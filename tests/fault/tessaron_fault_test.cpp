// tessaron under a fault at every file change of a mail-bundle run with the
// real archivers (nomarch, unzip): two ARC bundles whose members are out of
// order (sorted through VEVORAMP.$$$), a zip bundle whose packet name is
// already taken, and a bad ARC bundle that is set aside as BAD_ARC.nnn.
// Wherever the run stops, a change fails or a sync fails, the sysop's rerun
// ends with every packet placed exactly once, the bad bundle set aside once,
// and nothing of the run's own left behind (staging directories,
// VEVORAMP.$$$).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "e2e/sandbox.h"
#include "fault_sweep.h"
#include "tessaron/arc_format.h"
#include "tessaron/status.h"

namespace {

namespace fs = std::filesystem;

struct Packet {
  std::string name;
  std::uint16_t date;
  std::string data;
};

constexpr std::uint16_t kDay20 = (46 << 9) | (12 << 5) | 20;

// A stored (method 2) ARC archive with real CRCs, members as given.
std::string arc_bundle(const std::vector<Packet>& packets) {
  std::vector<std::uint8_t> archive;
  for (const auto& p : packets) {
    const std::vector<std::uint8_t> data(p.data.begin(), p.data.end());
    tessaron::arc::Header header{
        2, p.name, 0, p.date, 0x5000, tessaron::arc::crc16(data), static_cast<std::int32_t>(data.size())};
    const auto member = tessaron::arc::encode_member(header, data);
    archive.insert(archive.end(), member.begin(), member.end());
  }
  const auto end = tessaron::arc::end_marker();
  archive.insert(archive.end(), end.begin(), end.end());
  return {archive.begin(), archive.end()};
}

std::optional<std::string> program(const std::string& name) {
  std::stringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// The inputs: the bundles in IN (oldest first as named), the configuration
// beside them; the run unpacks into OUT, where a packet of the zip's name is
// already waiting.
struct Inputs {
  std::vector<std::pair<std::string, std::string>> bundles;  // name, bytes
  std::vector<std::string> packets;                          // every packet's data, once
  std::string bad_bundle;
};

Inputs make_inputs() {
  Inputs in;
  const std::vector<Packet> first{{"00000003.PKT", kDay20 + 2, "first bundle, newest"},
                                  {"00000001.PKT", kDay20, "first bundle, oldest"},
                                  {"00000002.PKT", kDay20 + 1, std::string(3000, 'm')}};
  const std::vector<Packet> second{{"0000000B.PKT", kDay20 + 1, "second arc, newer"},
                                   {"0000000A.PKT", kDay20, "second arc, older"}};
  e2e::Sandbox pack;
  pack.write("00000002.PKT", "zip packet under a taken name");
  pack.write("0000000Z.PKT", "zip packet");
  e2e::RunOptions zip;
  zip.args = {"-q", "-X", "B.ZIP", "00000002.PKT", "0000000Z.PKT"};
  EXPECT_EQ(pack.run(*program("zip"), zip).status, 0);
  in.bad_bundle = std::string("\x1A\x08", 2) + "truncated";
  in.bundles = {{"00000001.MO0", arc_bundle(first)},
                {"00000002.TU0", pack.read("B.ZIP")},
                {"00000003.WE0", in.bad_bundle},
                {"00000004.TH0", arc_bundle(second)}};
  for (const auto* list : {&first, &second})
    for (const auto& p : *list) in.packets.push_back(p.data);
  in.packets.push_back("zip packet under a taken name");
  in.packets.push_back("zip packet");
  in.packets.push_back("waiting packet");
  std::sort(in.packets.begin(), in.packets.end());
  return in;
}

fault::Sweep bundle_sweep(const Inputs& inputs) {
  fault::Sweep sweep;
  sweep.program = TESSARON_BIN;
  sweep.options.args = {"-F", "../IN", "-C../TESSARON.CFG", "-Q"};
  sweep.options.unset_env = {"ZIREZAD"};
  sweep.options_for = [](const e2e::Sandbox& box, e2e::RunOptions& options) { options.cwd = box.path("OUT"); };
  sweep.prepare = [inputs](const e2e::Sandbox& box) {
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& [name, bytes] : inputs.bundles) {
      box.write("IN/" + name, bytes);
      fs::last_write_time(box.path("IN/" + name), when += std::chrono::minutes(1));
    }
    box.write("OUT/00000002.PKT", "waiting packet");
    box.write_dos_text(
        "TESSARON.CFG",
        "BEGIN TESSARON\nSIGNATURE 0 <50 4B 03 04> -o -n unzip -j %1%2 %3\nARC 9 \"\" \"\" nomarch -U %3\n"
        "END TESSARON\n");
    fs::permissions(box.path("TESSARON.CFG"), fs::perms(0644));
  };
  return sweep;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The state a finished run must leave: every packet once in OUT (and nothing
// else there), the bad bundle once as BAD_ARC.000, nothing else in IN.
void expect_finished(const e2e::Sandbox& box, const Inputs& inputs, const std::string& output) {
  std::vector<std::string> placed;
  for (const auto& name : box.list("OUT")) {
    EXPECT_TRUE(name.ends_with(".PKT")) << name << "\n" << output;
    if (fs::is_regular_file(box.path("OUT/" + name))) placed.push_back(box.read("OUT/" + name));
  }
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, inputs.packets) << output;
  EXPECT_EQ(box.list("IN"), std::vector<std::string>{"BAD_ARC.000"}) << output;
  if (box.exists("IN/BAD_ARC.000")) {
    EXPECT_EQ(box.read("IN/BAD_ARC.000"), inputs.bad_bundle);
  }
}

class TessaronFaults : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"zip", "unzip", "nomarch"})
      if (!program(name)) GTEST_SKIP() << "skipped: " << name << " not installed";
  }
};

TEST_F(TessaronFaults, EveryPacketIsPlacedExactlyOnceAfterAnyStopOrFailure) {
  const Inputs inputs = make_inputs();
  const fault::Sweep sweep = bundle_sweep(inputs);
  e2e::Sandbox clean;
  sweep.prepare(clean);
  const e2e::RunResult uninterrupted = fault::rerun(sweep, clean);
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.out;
  expect_finished(clean, inputs, uninterrupted.out);

  const std::size_t changes = fault::count_changes(sweep);
  // Two sorts (writes and a rename each), four bundles' records, placings,
  // deletions and staging removals, one BAD_ARC rename.
  EXPECT_GE(changes, 20u);
  fault::Tally tally("mail-bundle run of four bundles, " + std::to_string(changes) + " changes");
  const auto rerun_finishes = [&](const fault::Outcome& o, const std::string& kind) {
    const e2e::RunResult again = fault::rerun(sweep, *o.box);
    EXPECT_EQ(again.status, 0) << o.result.out << "\nrerun:\n" << again.out;
    expect_finished(*o.box, inputs, o.result.out + "\nrerun:\n" + again.out);
    std::string lines;
    if (contains(again.out, "Resuming ")) lines += " resumed a staging directory;";
    if (contains(again.out, "Removing .tessaron.")) lines += " removed a staging directory;";
    if (contains(again.out, "Removing ../IN/VEVORAMP.$$$")) lines += " removed VEVORAMP.$$$;";
    tally.add(kind + ", rerun:" + (lines.empty() ? " clean" : lines));
  };
  fault::run_all(
      sweep, changes, [&](const fault::Outcome& o) { rerun_finishes(o, "stop"); },
      [&](const fault::Outcome& o) {
        // A failed change is the machine's trouble: the run ends with its
        // message, or goes on where nothing is lost; never a packet twice.
        if (o.result.status != 0) {
          EXPECT_TRUE(contains(o.result.out, "Error") || contains(o.result.out, "error")) << o.result.out;
        }
        rerun_finishes(o, "fail, status " + std::to_string(o.result.status));
      });
}

// What a run that a failed sync stopped may leave: each bundle under its own
// name or finished, the bad one set aside at most once, each packet in OUT at
// most once, and the line that says why.
void expect_stopped_by_sync(const fault::Outcome& o, const Inputs& inputs) {
  EXPECT_EQ(o.result.status, tessaron::kStatusMachineFailure) << o.plan << "\n" << o.result.out;
  const std::string cause = std::strerror(o.plan.ends_with("EIO") ? EIO : ENOSPC);
  EXPECT_TRUE(contains(o.result.out, "Error: ") && contains(o.result.out, cause)) << o.plan << "\n" << o.result.out;
  for (const auto& name : o.box->list("IN")) {
    const bool a_bundle = std::any_of(inputs.bundles.begin(), inputs.bundles.end(),
                                      [&](const auto& bundle) { return bundle.first == name; });
    EXPECT_TRUE(a_bundle || name == "BAD_ARC.000") << name << "\n" << o.result.out;
  }
  if (o.box->exists("IN/BAD_ARC.000")) {
    EXPECT_EQ(o.box->read("IN/BAD_ARC.000"), inputs.bad_bundle);
  }
  std::vector<std::string> placed;
  for (const auto& name : o.box->list("OUT"))
    if (fs::is_regular_file(o.box->path("OUT/" + name))) placed.push_back(o.box->read("OUT/" + name));
  std::sort(placed.begin(), placed.end());
  EXPECT_TRUE(std::includes(inputs.packets.begin(), inputs.packets.end(), placed.begin(), placed.end()))
      << o.result.out;
}

// Which sync failed, by the line the run ended with.
std::string failed_sync(const std::string& output) {
  for (const char* line : {"the sorted copy of", "after sorting", "cannot write in the destination",
                           "cannot place the members", "after placing", "after deleting"})
    if (contains(output, line)) return line;
  return "other";
}

// A sync the disk does not confirm stops the run (status 11) before anything that
// relies on it is undone (a bundle deleted, an ARC archive replaced, a
// staging record dropped); the rerun then gives what an uninterrupted run
// gives.
TEST_F(TessaronFaults, AFailedSyncStopsTheRunAndTheRerunIsExact) {
  const Inputs inputs = make_inputs();
  const fault::Sweep sweep = bundle_sweep(inputs);
  fault::Tally tally("mail-bundle run of four bundles with failed syncs");
  const std::size_t syncs = fault::run_sync_failures(sweep, [&](const fault::Outcome& o) {
    expect_stopped_by_sync(o, inputs);
    const e2e::RunResult again = fault::rerun(sweep, *o.box);
    EXPECT_EQ(again.status, 0) << o.result.out << "\nrerun:\n" << again.out;
    expect_finished(*o.box, inputs, o.result.out + "\nrerun:\n" + again.out);
    tally.add(failed_sync(o.result.out) + (contains(again.out, "Resuming ") ? ", resumed" : ""));
  });
  // Each sorted ARC copy and its directory; for each unpacked bundle its
  // record and staging directory, each member, the destination and the
  // bundle directory.
  const std::size_t members = inputs.packets.size() - 1;  // not the one waiting in OUT
  EXPECT_GE(syncs, 2u * 2u + 3u * 4u + members);
}

// The same when the sync fails in the run that resumes a staging directory:
// an earlier run stopped right after placing the first packet of the first
// bundle.
TEST_F(TessaronFaults, AFailedSyncWhileResumingStopsAndTheNextRunIsExact) {
  const Inputs inputs = make_inputs();
  fault::Sweep sweep = bundle_sweep(inputs);
  const auto stopped_run = [&](const e2e::Sandbox& box, std::size_t k) {
    e2e::RunOptions options = sweep.options;
    options.cwd = box.path("OUT");
    options.env["DOS_FAULT"] = "stop:" + std::to_string(k);
    return box.run(sweep.program, options).status;
  };
  const auto has_record = [](const e2e::Sandbox& box) {
    for (const auto& name : box.list("OUT"))
      if (name.starts_with(".tessaron.") && box.exists("OUT/" + name + "/record")) return true;
    return false;
  };
  std::size_t record_written = 0;
  for (std::size_t k = 1; k <= 100 && record_written == 0; ++k) {
    e2e::Sandbox box;
    sweep.prepare(box);
    ASSERT_EQ(stopped_run(box, k), fault::kStopped);
    if (has_record(box)) record_written = k;
  }
  ASSERT_NE(record_written, 0u) << "no run stopped with a staging record";

  const auto prepare_inputs = sweep.prepare;
  sweep.prepare = [&, prepare_inputs](const e2e::Sandbox& box) {
    prepare_inputs(box);
    ASSERT_EQ(stopped_run(box, record_written + 1), fault::kStopped);
    ASSERT_TRUE(has_record(box));
  };
  fault::Tally tally("resuming a staging directory with failed syncs");
  const std::size_t syncs = fault::run_sync_failures(sweep, [&](const fault::Outcome& o) {
    EXPECT_TRUE(contains(o.result.out, "Resuming ")) << o.result.out;
    expect_stopped_by_sync(o, inputs);
    const e2e::RunResult again = fault::rerun(sweep, *o.box);
    EXPECT_EQ(again.status, 0) << o.result.out << "\nrerun:\n" << again.out;
    expect_finished(*o.box, inputs, o.result.out + "\nrerun:\n" + again.out);
    tally.add(failed_sync(o.result.out));
  });
  // The two members left, the destination and the bundle directory, before
  // the run goes on with the other bundles.
  EXPECT_GE(syncs, 4u);
}

}  // namespace
