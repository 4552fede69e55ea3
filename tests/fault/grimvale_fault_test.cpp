// grimvale under a fault at every file change: the difference file applied to
// the nodelist (the new NODELIST.nnn), and a compile writing every output.
// Whatever change is stopped at or fails, the inputs stay as they were, a new
// nodelist is complete or not there, a failure is reported with status 1, and
// a rerun gives the files of an undisturbed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diff_maker.h"
#include "e2e/sandbox.h"
#include "fault_sweep.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleDir = fs::path(VELMORA_SOURCE_DIR) / "grimvale" / "sample";

std::string sample(const char* name) {
  std::ifstream in(kSampleDir / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Day 100's sample list and a difference file that makes day 107 of it, with
// the CRC right: one node renamed, one deleted, one added.
struct DiffInputs {
  std::string old_list = sample("NODELIST.100");
  std::string diff;
  DiffInputs() {
    std::string new_list = old_list;
    new_list.replace(new_list.find("Day number 100"), 14, "Day number 107");
    new_list.replace(new_list.find("Eli_Brand"), 9, "Eli_Brandt");
    const std::size_t drop = new_list.find(",3,Tide_Pool");
    new_list.erase(drop, new_list.find('\n', drop) + 1 - drop);
    const std::size_t add = new_list.find("Host,133");
    new_list.insert(add, ",9,Added_BBS,Harbor_City,New_Sysop,1-555-555-0909,2400,\r\n");
    // The header announces the CRC of the lines after it.
    const std::size_t colon = new_list.find(':');
    const std::size_t eol = new_list.find('\r', colon);
    new_list.replace(colon + 1, eol - colon - 1, " " + std::to_string(grimvale::testing::list_crc(new_list)));
    diff = grimvale::testing::make_nodediff(old_list, new_list);
  }
};

TEST(GrimvaleFaults, NodediffNewListIsCompleteOrAbsent) {
  const DiffInputs inputs;
  fault::Sweep sweep;
  sweep.program = GRIMVALE_BIN;
  sweep.options.args = {"/nNODELIST.100"};
  sweep.prepare = [&](const e2e::Sandbox& box) {
    box.write("NODELIST.100", inputs.old_list);
    box.write("NODEDIFF.107", inputs.diff);
    box.write_dos_text("GRIMVALE.CFG", "nonodelist\nnoroute\nnoreport\n");
  };
  e2e::Sandbox clean;
  sweep.prepare(clean);
  const fault::Snapshot inputs_on_disk = fault::snapshot(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const std::string new_list = clean.read("NODELIST.107");
  ASSERT_FALSE(contains(new_list, "proper CRC")) << "the test's difference file must be right";
  ASSERT_EQ(new_list.back(), '\x1A');

  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_GT(changes, 10u);  // every line written counts
  fault::Tally tally("nodediff new list, " + std::to_string(changes) + " changes");
  const auto inputs_intact = [&](const fault::Outcome& o) {
    fault::Snapshot now = fault::snapshot(*o.box);
    now.erase("NODELIST.107");
    now.erase("NODELIST.$$$");
    EXPECT_EQ(fault::difference(inputs_on_disk, now), "");
  };
  fault::run_all(
      sweep, changes,
      [&](const fault::Outcome& o) {
        inputs_intact(o);
        tally.add(o.box->exists("NODELIST.107") ? "stop, new list complete" : "stop, no new list");
        if (o.box->exists("NODELIST.107")) {
          EXPECT_EQ(o.box->read("NODELIST.107"), new_list);
        }
        EXPECT_EQ(fault::rerun(sweep, *o.box).status, 0);
        EXPECT_EQ(o.box->read("NODELIST.107"), new_list);
        EXPECT_FALSE(o.box->exists("NODELIST.$$$"));
      },
      [&](const fault::Outcome& o) {
        inputs_intact(o);
        EXPECT_EQ(o.result.status, 0) << o.result.out;  // the run goes on with the lists present
        EXPECT_FALSE(o.box->exists("NODELIST.$$$"));
        tally.add(o.box->exists("NODELIST.107") ? "fail, status 0, new list complete"
                                                : "fail, status 0, reported, no new list");
        if (o.box->exists("NODELIST.107")) {
          EXPECT_EQ(o.box->read("NODELIST.107"), new_list);
        } else {
          EXPECT_TRUE(contains(o.result.out, "Error writing new nodelist file 'NODELIST.107' - removed\n"))
              << o.result.out;
        }
      });
}

TEST(GrimvaleFaults, EveryOutputIsCompleteOrReported) {
  fault::Sweep sweep;
  sweep.program = GRIMVALE_BIN;
  sweep.options.args = {"/nNODELIST.100"};
  // The sample, with the binkd list on and two nodes that accept binkp, so
  // its work file, sync and rename are swept too.
  sweep.prepare = [](const e2e::Sandbox& box) {
    std::string list = sample("NODELIST.100");
    list.replace(list.find("Eli_Brand,1-555-555-0142,2400,XA"), 32,
                 "Eli_Brand,1-555-555-0142,2400,XA,IBN:anchor.example.net");
    list.replace(list.find("Ora_Peak,-Unpublished-,2400,"), 28,
                 "Ora_Peak,-Unpublished-,2400,IBN,INA:summit.example.net");
    box.write("NODELIST.100", list);
    box.write("MYLIST.TXT", sample("MYLIST.TXT"));
    box.write("GRIMVALE.CFG", sample("GRIMVALE.CFG") + "binkdlist binkd.nodes\r\n");
  };
  e2e::Sandbox clean;
  sweep.prepare(clean);
  const fault::Snapshot inputs_on_disk = fault::snapshot(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const fault::Snapshot finished = fault::snapshot(clean);
  ASSERT_TRUE(finished.contains("FIDOUSER.LST") && finished.contains("INDEX.DOG"));
  ASSERT_TRUE(contains(clean.read("binkd.nodes"), "anchor.example.net") &&
              contains(clean.read("binkd.nodes"), "summit.example.net"))
      << clean.read("binkd.nodes");

  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_GE(changes, finished.size() - inputs_on_disk.size());
  fault::Tally tally("compile with every output, " + std::to_string(changes) + " changes");
  const auto inputs_intact = [&](const fault::Outcome& o) {
    fault::Snapshot now = fault::snapshot(*o.box);
    std::erase_if(now, [&](const auto& file) { return !inputs_on_disk.contains(file.first); });
    EXPECT_EQ(fault::difference(inputs_on_disk, now), "");
  };
  fault::run_all(
      sweep, changes,
      [&](const fault::Outcome& o) {
        inputs_intact(o);
        tally.add("stop, rerun gives every output");
        EXPECT_EQ(fault::rerun(sweep, *o.box).status, 0);
        EXPECT_EQ(fault::difference(finished, fault::snapshot(*o.box)), "");
      },
      [&](const fault::Outcome& o) {
        inputs_intact(o);
        const fault::Snapshot now = fault::snapshot(*o.box);
        if (o.result.status == 0) {
          tally.add(now.contains("FIDOUSER.$$1") ? "fail, status 0, outputs whole, work file left"
                                                 : "fail, status 0, outputs whole");
          // Only the deletes of old files and of the sysop work file may fail
          // without harm: every output is then whole, and the work file at
          // most is left over.
          fault::Snapshot outputs = now;
          outputs.erase("FIDOUSER.$$1");
          EXPECT_EQ(fault::difference(finished, outputs), "") << o.result.out;
        } else {
          tally.add("fail, status 1, reported");
          EXPECT_EQ(o.result.status, 1);
          EXPECT_TRUE(contains(o.result.out, "Error")) << o.result.out;
          EXPECT_FALSE(contains(o.result.out, "Processing Completed Without Errors") &&
                       !contains(o.result.out, "FIDOUSER.LST - the file is incomplete"))
              << o.result.out;
        }
        EXPECT_EQ(fault::rerun(sweep, *o.box).status, 0);
        EXPECT_EQ(fault::difference(finished, fault::snapshot(*o.box)), "");
      });
}

}  // namespace
