// Stopping sequara after each of its file changes in turn, as a crash or a
// power cut would: in every state it leaves, no surviving message is lost or
// under two names and the last-read pointers are never ahead of the
// messages; the next run with the same command line then leaves the area
// byte for byte as a run that was never stopped.
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "common/fault_seam.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

// Messages 1 to 40 with gaps, in five reply chains by subject, every fourth
// one received, the high-water mark on 38, a sysop last-read file, and names
// in both cases.
void write_mixed_area(const Sandbox& box) {
  const std::set<int> gaps = {7, 15, 16, 30};
  std::map<int, std::vector<int>> chains;
  for (int n = 2; n <= 40; ++n)
    if (!gaps.contains(n)) chains[n % 5].push_back(n);
  std::vector<AreaMsg> messages = {{1, 38}};
  for (const auto& [topic, numbers] : chains) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      AreaMsg m{numbers[i]};
      m.reply_to = i > 0 ? numbers[i - 1] : 0;
      m.next_reply = i + 1 < numbers.size() ? numbers[i + 1] : 0;
      m.attribute = numbers[i] % 4 == 0 ? msgbase::kAttrReceived : 0;
      m.subject = "Topic " + std::to_string(topic);
      m.name = numbers[i] % 3 == 0 ? std::to_string(numbers[i]) + ".msg" : "";
      messages.push_back(m);
    }
  }
  write_area(box, "area", messages);
  box.write("area/LASTREAD", msgbase_test::le_words({33, 12, 0}));
}

const std::vector<std::string> kRenumberRun = {"-Q", "-N", "1", "20", "-K", "-R", "area"};

std::multiset<int> bodies_in(const Sandbox& box) {
  std::multiset<int> bodies;
  for (const auto& [name, found] : area_files(box, "area"))
    if (found.body > 0) bodies.insert(found.body);
  return bodies;
}

TEST(SequaraCrash, StoppedAfterEveryFileChangeTheRerunGivesTheUninterruptedResult) {
  const SandboxesInMemory in_memory;
  Sandbox clean;
  write_mixed_area(clean);
  const std::string old_pointers = clean.read("area/LASTREAD");
  const RunResult whole = run_sequara(clean, kRenumberRun);
  ASSERT_EQ(whole.status, 0) << whole.out;
  const Snapshot expected = snapshot_of(clean, "area");
  const std::string new_pointers = clean.read("area/LASTREAD");
  ASSERT_NE(old_pointers, new_pointers);
  const auto survivors = bodies_in(clean);
  ASSERT_GT(survivors.size(), 10u);

  int stops = 0;
  for (int k = 1; k < 500; ++k) {
    SCOPED_TRACE("stopped after change " + std::to_string(k));
    Sandbox box;
    write_mixed_area(box);
    const auto before = snapshot_of(box, "area");
    const RunResult crashed = run_sequara(box, kRenumberRun, {{"DOS_FAULT", "stop:" + std::to_string(k)}});
    if (crashed.status == 0) break;  // the run has fewer changes than k: it went through
    ASSERT_EQ(crashed.status, dos::fault::kFaultStopStatus) << crashed.out;
    ++stops;

    const auto after = bodies_in(box);
    for (int body : survivors) EXPECT_EQ(after.count(body), 1u) << "surviving message " << body;
    for (int body : after) EXPECT_EQ(after.count(body), 1u) << "message " << body << " under two names";
    // The pointers move before any message does, so they are never ahead.
    const std::string pointers = box.read("area/LASTREAD");
    EXPECT_TRUE(pointers == old_pointers || pointers == new_pointers);
    const auto now = snapshot_of(box, "area");
    bool messages_moved = false;
    for (const auto& [name, bytes] : before) {
      if (name != "LASTREAD" && (!now.contains(name) || now.at(name) != bytes)) messages_moved = true;
    }
    if (messages_moved) {
      EXPECT_EQ(pointers, new_pointers);
    }

    const RunResult rerun = run_sequara(box, kRenumberRun);
    ASSERT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_EQ(differences(expected, snapshot_of(box, "area")), "");
    if (HasFailure()) break;
  }
  EXPECT_GT(stops, 40) << "every delete, rename and write was a stopping point";
}

// An area big enough that a run takes a while: messages 1 to 3000 in
// chains, every third received, pointers in LASTREAD and LASTREAD.BBS.
void write_long_area(const Sandbox& box) {
  std::vector<AreaMsg> messages = {{1, 2500}};
  for (int n = 2; n <= 3000; ++n) {
    AreaMsg m{n, n - 11 >= 2 ? n - 11 : 0, n + 11 <= 3000 ? n + 11 : 0};
    m.attribute = n % 3 == 0 ? msgbase::kAttrReceived : 0;
    messages.push_back(m);
  }
  write_area(box, "area", messages);
  box.write("area/LASTREAD", msgbase_test::le_words({2999, 1500, 10}));
  std::string velmora;
  for (int i = 0; i < 500; ++i) velmora += msgbase_test::le_words({(i * 7) % 3000});
  box.write("area/LASTREAD.BBS", velmora);
}

const std::vector<std::string> kLongRun = {"-Q", "-N", "1", "1500", "-K", "-M", "-R", "area"};

extern "C" char** environ;

// Starts sequara in the sandbox, kills it with SIGKILL after `delay`, and
// waits for it; true when it was killed before it ended by itself.
bool killed_after(const Sandbox& box, std::chrono::microseconds delay) {
  std::vector<std::string> words = {SEQUARA_BIN};
  words.insert(words.end(), kLongRun.begin(), kLongRun.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, box.root().c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, SEQUARA_BIN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start sequara";
    return false;
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

TEST(SequaraCrash, KilledAtRandomMomentsTheRerunGivesTheUninterruptedResult) {
  const SandboxesInMemory in_memory;
  Sandbox clean;
  write_long_area(clean);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_sequara(clean, kLongRun).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const Snapshot expected = snapshot_of(clean, "area");

  std::mt19937 random(2121);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int killed = 0;
  // Six kills at random moments of a whole run; should none of them land
  // before the run ended (the timed run may have been slowed by a loaded
  // machine), further rounds halve the moment until one does.
  std::chrono::microseconds late_delay(whole.count() / 2);
  for (int round = 0; round < 6 || (killed == 0 && round < 16); ++round) {
    const std::chrono::microseconds delay = round < 6 ? std::chrono::microseconds(moment(random)) : late_delay;
    if (round >= 6) late_delay /= 2;
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    Sandbox box;
    write_long_area(box);
    if (killed_after(box, delay)) ++killed;
    const RunResult rerun = run_sequara(box, kLongRun);
    ASSERT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_EQ(differences(expected, snapshot_of(box, "area")), "");
  }
  EXPECT_GT(killed, 0) << "at least one run was killed part way";
}

}  // namespace
