// tessaron under a fault at every file change of a mail-bundle run with the
// real archivers (nomarch, unzip): two ARC bundles whose members are out of
// order (sorted through VEVORAMP.$$$), a zip bundle whose packet name is
// already taken, and a bad ARC bundle that is set aside as BAD_ARC.nnn.
// Wherever the run stops or a change fails, the sysop's rerun ends with every
// packet placed exactly once, the bad bundle set aside once, and nothing of
// the run's own left behind (staging directories, VEVORAMP.$$$).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

}  // namespace
