// sequara under a fault at every file change of a run that kills, deletes,
// renames, rewrites headers, the high-water mark and the last-read files
// (LASTREAD, LASTREAD.BBS, USER.BBS). Stopped or failed anywhere, every
// message that survives the whole run is there exactly once, no message is
// under two names, the pointer files keep their lengths, a failure gives
// status 1 with its message, and the same command line run again leaves
// every file byte for byte as a run without faults does.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include "area_fixture.h"
#include "common/ascii.h"
#include "e2e/sandbox.h"
#include "fault_sweep.h"
#include "msgbase/area_records.h"
#include "msgbase/lastread_files.h"

namespace {

using namespace sequara_test;

std::string words(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return bytes;
}

// Messages 2 to 16 with gaps in two chains, some received (killed by -K),
// the high-water mark on 14, and the sysop's pointer files.
void write_area_with_pointers(const e2e::Sandbox& box) {
  std::vector<AreaMsg> messages = {{1, 14}};
  const std::vector<int> numbers = {2, 3, 5, 6, 8, 9, 11, 12, 14, 16};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    AreaMsg m{numbers[i]};
    m.subject = numbers[i] % 2 == 0 ? "Even" : "Odd";
    m.attribute = numbers[i] % 3 == 0 ? msgbase::kAttrReceived : 0;
    m.name = numbers[i] % 4 == 0 ? std::to_string(numbers[i]) + ".msg" : "";
    messages.push_back(m);
  }
  write_area(box, "area", messages);
  box.write("area/LASTREAD", words({12, 5, 0}));
  box.write("area/LASTREAD.BBS", words({9, 14, 16, 2}) + "\x7F");
}

std::multiset<int> bodies_in(const e2e::Sandbox& box) {
  std::multiset<int> bodies;
  for (const auto& [name, found] : area_files(box, "area")) {
    if (found.body > 0) bodies.insert(found.body);
  }
  return bodies;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SequaraFaults, EverySurvivorStaysOnceAndTheRerunIsExact) {
  fault::Sweep sweep;
  sweep.program = SEQUARA_BIN;
  sweep.options.args = {"-Q", "-K", "-M", "-R", "area"};
  sweep.prepare = write_area_with_pointers;

  e2e::Sandbox clean;
  sweep.prepare(clean);
  const auto before = bodies_in(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const auto survivors = bodies_in(clean);
  ASSERT_LT(survivors.size(), before.size());
  ASSERT_GE(survivors.size(), 5u);
  const fault::Snapshot uninterrupted = fault::snapshot(clean);
  e2e::Sandbox original;
  sweep.prepare(original);
  const fault::Snapshot untouched = fault::snapshot(original);

  const std::size_t changes = fault::count_changes(sweep);
  fault::Tally tally("sequara kill, renumber and pointers, " + std::to_string(changes) + " changes");
  const auto nothing_lost = [&](const fault::Outcome& o) {
    const auto after = bodies_in(*o.box);
    for (int body : survivors) EXPECT_EQ(after.count(body), 1u) << "surviving message " << body;
    for (int body : after) {
      EXPECT_EQ(after.count(body), 1u) << "message " << body << " under two names";
      EXPECT_EQ(before.count(body), 1u) << "message " << body << " made up";
    }
    EXPECT_EQ(o.box->read("area/LASTREAD").size(), 6u);
    EXPECT_EQ(o.box->read("area/LASTREAD.BBS").size(), 9u);
  };
  const auto exact_after_rerun = [&](const fault::Outcome& o) {
    const e2e::RunResult result = fault::rerun(sweep, *o.box);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(fault::difference(uninterrupted, fault::snapshot(*o.box)), "");
  };
  fault::run_all(
      sweep, changes,
      [&](const fault::Outcome& o) {
        nothing_lost(o);
        tally.add("stop, survivors once each");
        exact_after_rerun(o);
      },
      [&](const fault::Outcome& o) {
        nothing_lost(o);
        EXPECT_EQ(o.result.status, 1) << o.result.out;
        EXPECT_TRUE(contains(o.result.out, "rror") || contains(o.result.out, "annot")) << o.result.out;
        const bool changed_nothing = contains(o.result.out, "Nothing in the area has been changed");
        if (changed_nothing) {
          EXPECT_EQ(fault::difference(untouched, fault::snapshot(*o.box)), "");
        } else {
          EXPECT_TRUE(contains(o.result.out, "run sequara again")) << o.result.out;
        }
        tally.add(changed_nothing ? "fail, status 1, nothing changed" : "fail, status 1, journal kept");
        exact_after_rerun(o);
      });
}

// The same area entered as Opus 1.0x area 1 (SYSTEM1.BBS), so the users'
// pointers of USER.BBS follow too: three users, with pointers into area 1.
void write_numbered_area(const e2e::Sandbox& box) {
  write_area_with_pointers(box);
  const auto record = msgbase::encode_system_bbs({"area/"});
  box.write("SYSTEM1.BBS", std::string(record.begin(), record.end()));
  std::string users;
  for (const auto& [first, second] : {std::pair{12, 5}, {16, 3}, {2, 14}}) {
    std::string user(msgbase::kUserBbsRecordSize, 'u');
    user.replace(msgbase::kUserBbsPairsOffset, 8, words({1, first, 1, second}));
    users += user;
  }
  box.write("USER.BBS", users);
}

// The pointer words of area 1 in USER.BBS, in file order.
std::vector<std::string> user_pointers(const std::string& users) {
  std::vector<std::string> pointers;
  for (std::size_t at = 0; at + msgbase::kUserBbsRecordSize <= users.size(); at += msgbase::kUserBbsRecordSize) {
    for (std::size_t pair = 0; pair < 2; ++pair) {
      pointers.push_back(users.substr(at + msgbase::kUserBbsPairsOffset + 4 * pair + 2, 2));
    }
  }
  return pointers;
}

TEST(SequaraFaults, UserPointersAreOldOrNewAndExactAfterTheRerun) {
  fault::Sweep sweep;
  sweep.program = SEQUARA_BIN;
  sweep.options.args = {"-Q", "-K", "-R", "1"};
  sweep.prepare = write_numbered_area;

  e2e::Sandbox original;
  write_numbered_area(original);
  e2e::Sandbox clean;
  write_numbered_area(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const auto survivors = bodies_in(clean);
  const auto old_pointers = user_pointers(original.read("USER.BBS"));
  const auto new_pointers = user_pointers(clean.read("USER.BBS"));
  ASSERT_NE(old_pointers, new_pointers);

  const std::size_t changes = fault::count_changes(sweep);
  fault::Tally tally("sequara with USER.BBS, " + std::to_string(changes) + " changes");
  const auto check = [&](const fault::Outcome& o, const std::string& what) {
    const auto after = bodies_in(*o.box);
    for (int body : survivors) EXPECT_EQ(after.count(body), 1u) << "surviving message " << body;
    const std::string users = o.box->read("USER.BBS");
    ASSERT_EQ(users.size(), original.read("USER.BBS").size());
    const auto now = user_pointers(users);
    int moved = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_TRUE(now[i] == old_pointers[i] || now[i] == new_pointers[i]) << "pointer " << i;
      moved += now[i] != old_pointers[i] ? 1 : 0;
    }
    tally.add(what + ", " + std::to_string(moved) + " user pointers moved");
  };
  const fault::Snapshot uninterrupted = fault::snapshot(clean);
  const auto exact_after_rerun = [&](const fault::Outcome& o) {
    EXPECT_EQ(fault::rerun(sweep, *o.box).status, 0);
    EXPECT_EQ(fault::difference(uninterrupted, fault::snapshot(*o.box)), "");
  };
  fault::run_all(
      sweep, changes,
      [&](const fault::Outcome& o) {
        check(o, "stop");
        exact_after_rerun(o);
      },
      [&](const fault::Outcome& o) {
        EXPECT_EQ(o.result.status, 1);
        check(o, "fail, status " + std::to_string(o.result.status));
        exact_after_rerun(o);
      });
}

// A sync that fails (the disk lost what was written) stops the run with a
// line that says so, at every sync of a run that changes LASTREAD,
// LASTREAD.BBS and USER.BBS, and the rerun is exact.
TEST(SequaraFaults, AFailedSyncStopsTheRunAndTheRerunIsExact) {
  fault::Sweep sweep;
  sweep.program = SEQUARA_BIN;
  sweep.options.args = {"-Q", "-K", "-M", "-R", "1"};
  sweep.prepare = write_numbered_area;

  e2e::Sandbox original;
  write_numbered_area(original);
  const fault::Snapshot untouched = fault::snapshot(original);
  e2e::Sandbox clean;
  write_numbered_area(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const fault::Snapshot uninterrupted = fault::snapshot(clean);
  for (const char* file : {"area/LASTREAD", "area/LASTREAD.BBS", "USER.BBS"})
    ASSERT_NE(original.read(file), clean.read(file)) << file << " is to change";

  fault::Tally tally("sequara with failed syncs");
  const std::size_t syncs = fault::run_sync_failures(sweep, [&](const fault::Outcome& o) {
    EXPECT_EQ(o.result.status, 1) << o.result.out;
    EXPECT_TRUE(contains(o.result.out, std::string("(") + std::strerror(o.plan.ends_with("EIO") ? EIO : ENOSPC) + ")"))
        << o.result.out;
    std::string kind;
    if (contains(o.result.out, "Nothing in the area has been changed")) {
      EXPECT_EQ(fault::difference(untouched, fault::snapshot(*o.box)), "");
      kind = "nothing changed";
    } else if (contains(o.result.out, "run sequara again")) {
      EXPECT_TRUE(o.box->exists("area/SEQUARA.JNL")) << o.result.out;
      kind = "journal kept";
    } else {
      EXPECT_TRUE(contains(o.result.out, "removal of SEQUARA.JNL")) << o.result.out;
      EXPECT_EQ(fault::difference(uninterrupted, fault::snapshot(*o.box)), "");
      kind = "done, removal unconfirmed";
    }
    tally.add(kind);
    const e2e::RunResult again = fault::rerun(sweep, *o.box);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(fault::difference(uninterrupted, fault::snapshot(*o.box)), "");
  });
  // The journal and its directory, each pointer file and its directory, the
  // file system, the directory after the journal goes.
  EXPECT_GE(syncs, 2u + 3u * 2u + 2u);
}

// The same when the sync fails in the run that finishes the journal of a run
// stopped right after writing it: that run stops with the line too, and the
// next finishes the plan exactly.
TEST(SequaraFaults, AFailedSyncWhileFinishingAJournalStopsAndTheNextRunIsExact) {
  fault::Sweep sweep;
  sweep.program = SEQUARA_BIN;
  sweep.options.args = {"-Q", "-K", "-M", "-R", "1"};
  sweep.prepare = [&sweep](const e2e::Sandbox& box) {
    write_numbered_area(box);
    e2e::RunOptions stopped = sweep.options;
    stopped.env["DOS_FAULT"] = "stop:2";  // the journal written and renamed
    ASSERT_EQ(box.run(SEQUARA_BIN, stopped).status, fault::kStopped);
    ASSERT_TRUE(box.exists("area/SEQUARA.JNL"));
  };

  e2e::Sandbox clean;
  write_numbered_area(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);
  const fault::Snapshot uninterrupted = fault::snapshot(clean);

  fault::Tally tally("sequara finishing a journal with failed syncs");
  const std::size_t syncs = fault::run_sync_failures(sweep, [&](const fault::Outcome& o) {
    EXPECT_EQ(o.result.status, 1) << o.result.out;
    EXPECT_TRUE(contains(o.result.out, "Finishing the interrupted run")) << o.result.out;
    EXPECT_TRUE(contains(o.result.out, std::string("(") + std::strerror(o.plan.ends_with("EIO") ? EIO : ENOSPC) + ")"))
        << o.result.out;
    tally.add(contains(o.result.out, "run sequara again") ? "journal kept" : "done, removal unconfirmed");
    const e2e::RunResult again = fault::rerun(sweep, *o.box);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(fault::difference(uninterrupted, fault::snapshot(*o.box)), "");
  });
  EXPECT_GE(syncs, 3u * 2u + 2u) << "each pointer file and its directory, the file system, the directory";
}

}  // namespace
