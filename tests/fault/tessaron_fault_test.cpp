// tessaron under a fault at every file change, in mail-bundle mode: an ARC
// bundle whose members are out of order is sorted through VEVORAMP.$$$,
// unpacked and deleted; a bundle whose archiver fails is set aside as
// BAD_ARC.nnn. Wherever the run stops or a change fails, every member of the
// bundle is still on disk in one piece: in the bundle (sorted or not), in
// VEVORAMP.$$$, in BAD_ARC.nnn, or unpacked.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/sandbox.h"
#include "fault_sweep.h"
#include "tessaron/arc_format.h"
#include "tessaron/arc_members.h"

namespace {

namespace fs = std::filesystem;
using Member = std::tuple<std::string, std::uint16_t, std::uint16_t, std::string>;  // name, date, time, data

constexpr const char* kBundle = "0000FFFF.MO0";

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Three members, the newest first.
std::string unsorted_bundle() {
  using tessaron::arc::Header;
  const std::uint16_t day20 = (46 << 9) | (12 << 5) | 20;
  const std::uint16_t day21 = day20 + 1;
  std::vector<std::uint8_t> archive;
  const auto add = [&](std::uint8_t type, const char* name, std::uint16_t date, const std::string& data) {
    const auto member = tessaron::arc::encode_member(
        Header{type, name, 0, date, 0x5000, 0, static_cast<std::int32_t>(data.size())}, bytes_of(data));
    archive.insert(archive.end(), member.begin(), member.end());
  };
  add(8, "0000FFFF.PK3", day21, std::string(300, 'c'));
  add(2, "0000FFFF.PK1", day20, "first packet");
  add(2, "0000FFFF.PK2", day20, std::string(70, 'b'));
  const auto end = tessaron::arc::end_marker();
  archive.insert(archive.end(), end.begin(), end.end());
  return {archive.begin(), archive.end()};
}

// The members of an ARC file as the real header walk finds them, sorted for
// comparison; nothing when the file is not a whole archive.
std::optional<std::vector<Member>> members_of(const fs::path& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  const auto scan = tessaron::arc::scan_members(file.get(), static_cast<std::int64_t>(fs::file_size(path)), quiet);
  std::fclose(quiet);
  if (!scan.valid) return std::nullopt;
  std::vector<Member> members;
  for (const auto& m : scan.members) {
    std::string data(static_cast<std::size_t>(m.compressed_size), '\0');
    std::fseek(file.get(), static_cast<long>(m.position + 1 + tessaron::arc::header_size(m.type)), SEEK_SET);
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return std::nullopt;
    members.emplace_back(m.name, m.date, m.time, data);
  }
  std::sort(members.begin(), members.end());
  return members;
}

// Where the bundle's members are: each place that holds them whole.
std::vector<std::string> whole_copies(const e2e::Sandbox& box, const std::vector<Member>& expected) {
  std::vector<std::string> places;
  for (const auto& entry : fs::recursive_directory_iterator(box.root())) {
    if (!entry.is_regular_file()) continue;
    if (members_of(entry.path()) == expected) places.push_back(fs::relative(entry.path(), box.root()).string());
  }
  std::sort(places.begin(), places.end());
  return places;
}

// The members of the test's bundle, as the walk reads them from a file.
std::vector<Member> bundle_members() {
  e2e::Sandbox reference;
  reference.write("B.ARC", unsorted_bundle());
  return *members_of(reference.path("B.ARC"));
}

fault::Sweep bundle_sweep(const std::string& archiver) {
  fault::Sweep sweep;
  sweep.program = TESSARON_BIN;
  sweep.options.args = {"-F", "IN", "-CTESSARON.CFG", "-Q"};
  sweep.prepare = [archiver](const e2e::Sandbox& box) {
    box.write("IN/" + std::string(kBundle), unsorted_bundle());
    box.mkdir("SAVED");
    box.write_dos_text("TESSARON.CFG", "BEGIN TESSARON\nARC 9 \"\" \"\" " + archiver + "\nEND TESSARON\n");
  };
  return sweep;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool is_bad_arc(const std::string& place) { return place.starts_with("IN/BAD_ARC."); }

// A run that ends while VEVORAMP.$$$ is left over does not end with 0: when
// the sorter could not get past it (its archive still there) it stops with 1,
// and when the bundle is gone, so that the file may be the only copy, the run
// says where the members are and ends with 4.
void expect_leftover_reported(const e2e::RunResult& run, const e2e::Sandbox& box) {
  EXPECT_NE(run.status, 0) << run.out;
  if (box.exists("IN/" + std::string(kBundle))) return;
  EXPECT_EQ(run.status, 4) << run.out;
  EXPECT_TRUE(contains(run.out, "Sorted data retained in temp output file for recovery:\nIN/VEVORAMP.$$$\n"))
      << run.out;
}

TEST(TessaronFaults, SortedBundleIsUnpackedOrKeptWhole) {
  // The "archiver" copies the bundle into SAVED: what it unpacked.
  const fault::Sweep sweep = bundle_sweep("cp %3 SAVED");
  const std::vector<Member> expected = bundle_members();
  e2e::Sandbox clean;
  sweep.prepare(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  ASSERT_EQ(whole_copies(clean, expected), (std::vector<std::string>{"SAVED/" + std::string(kBundle)}));

  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_GE(changes, 4u);  // temporary file written, archive deleted, temporary renamed, bundle deleted
  fault::Tally tally("ARC sort and delete of a bundle, " + std::to_string(changes) + " changes");
  fault::run_all(
      sweep, changes,
      [&](const fault::Outcome& o) {
        const auto places = whole_copies(*o.box, expected);
        EXPECT_FALSE(places.empty()) << "the members are lost";
        std::string kind = "stop, members in:";
        for (const auto& place : places) kind += " " + place;
        tally.add(kind);
        // The sysop's rerun loses nothing either. It unpacks the bundle,
        // unless a VEVORAMP.$$$ is left over: the sorter never replaces one
        // (it may be another archive's only copy), so the run stops there.
        const e2e::RunResult again = fault::rerun(sweep, *o.box);
        const auto after = whole_copies(*o.box, expected);
        EXPECT_FALSE(after.empty()) << "the rerun lost the members";
        const bool unpacked = std::find(after.begin(), after.end(), "SAVED/" + std::string(kBundle)) != after.end();
        if (unpacked) {
          tally.add("  rerun after stop: unpacked");
        } else {
          EXPECT_TRUE(o.box->exists("IN/VEVORAMP.$$$")) << again.out;
          expect_leftover_reported(again, *o.box);
          tally.add("  rerun after stop: status " + std::to_string(again.status) + ", VEVORAMP.$$$ left, not unpacked");
        }
      },
      [&](const fault::Outcome& o) {
        const auto places = whole_copies(*o.box, expected);
        EXPECT_FALSE(places.empty()) << "the members are lost\n" << o.result.out;
        std::string kind = "fail, status " + std::to_string(o.result.status) + ", members in:";
        for (const auto& place : places) kind += " " + place;
        tally.add(kind);
        const bool unpacked = std::find(places.begin(), places.end(), "SAVED/" + std::string(kBundle)) != places.end();
        const bool set_aside = std::any_of(places.begin(), places.end(), is_bad_arc);
        if (o.result.status == 0) {
          // Unpacked, or (when the bundle could not be deleted, before or
          // after unpacking) set aside with its message.
          EXPECT_TRUE(unpacked || set_aside) << o.result.out;
          if (set_aside) {
            EXPECT_TRUE(contains(o.result.out, "Renaming IN/" + std::string(kBundle))) << o.result.out;
          }
        } else if (o.result.status == 4) {
          EXPECT_TRUE(contains(o.result.out, "original unsorted data lost!")) << o.result.out;
          EXPECT_EQ(places, std::vector<std::string>{"IN/VEVORAMP.$$$"});
          const e2e::RunResult again = fault::rerun(sweep, *o.box);
          expect_leftover_reported(again, *o.box);
          EXPECT_EQ(whole_copies(*o.box, expected), std::vector<std::string>{"IN/VEVORAMP.$$$"});
          tally.add("  rerun after status 4: status " + std::to_string(again.status));
        } else {
          EXPECT_TRUE(contains(o.result.out, "Error") || contains(o.result.out, "Can't") ||
                      contains(o.result.out, "error"))
              << o.result.out;
        }
      });
}

TEST(TessaronFaults, FailedBundleIsSetAsideWhole) {
  const fault::Sweep sweep = bundle_sweep("false %3");
  const std::vector<Member> expected = bundle_members();
  e2e::Sandbox clean;
  sweep.prepare(clean);
  fault::rerun(sweep, clean);
  ASSERT_EQ(whole_copies(clean, expected), (std::vector<std::string>{"IN/BAD_ARC.000"}));

  const std::size_t changes = fault::count_changes(sweep);
  fault::Tally tally("BAD_ARC rename of a failed bundle, " + std::to_string(changes) + " changes");
  const auto one_copy = [&](const fault::Outcome& o, const std::string& what) {
    const auto places = whole_copies(*o.box, expected);
    std::string kind = what + ", members in:";
    for (const auto& place : places) kind += " " + place;
    tally.add(kind);
    EXPECT_FALSE(places.empty()) << "the members are lost\n" << o.result.out;
    const bool kept = places == std::vector<std::string>{"IN/" + std::string(kBundle)} ||
                      places == std::vector<std::string>{"IN/BAD_ARC.000"};
    const bool in_temporary = std::find(places.begin(), places.end(), "IN/VEVORAMP.$$$") != places.end();
    EXPECT_TRUE(kept || in_temporary) << testing::PrintToString(places);
  };
  fault::run_all(
      sweep, changes, [&](const fault::Outcome& o) { one_copy(o, "stop"); },
      [&](const fault::Outcome& o) { one_copy(o, "fail, status " + std::to_string(o.result.status)); });
}

}  // namespace
