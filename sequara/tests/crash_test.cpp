// Stopping sequara after each of its file changes in turn, as a crash or a
// power cut would: no surviving message is ever lost or found under two
// names, and sequara -R followed by corvane puts the area right again.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "common/ascii.h"
#include "common/fault_seam.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

// Messages 1 to 40 with gaps, in five reply chains by subject, every fourth
// one received, the high-water mark on 38, and a sysop last-read file.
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
  std::sort(messages.begin(), messages.end(), [](const AreaMsg& a, const AreaMsg& b) { return a.number < b.number; });
  write_area(box, "area", messages);
  box.write("area/LASTREAD", msgbase_test::le_words({33, 12, 0}));
}

const std::vector<std::string> kRenumberRun = {"-Q", "-N", "1", "20", "-K", "-R", "area"};

// Body numbers of the message files, each as often as it is found.
std::multiset<int> bodies_in(const Sandbox& box) {
  std::multiset<int> bodies;
  for (const auto& [name, found] : area_files(box, "area"))
    if (found.body > 0) bodies.insert(found.body);
  return bodies;
}

std::set<int> survivors_of_a_whole_run() {
  Sandbox box;
  write_mixed_area(box);
  const RunResult result = run_sequara(box, kRenumberRun);
  EXPECT_EQ(result.status, 0) << result.out;
  const auto bodies = bodies_in(box);
  return std::set<int>(bodies.begin(), bodies.end());
}

// The message files by number, whatever the case of their names.
std::map<int, std::string> message_names(const Sandbox& box) {
  std::map<int, std::string> names;
  for (const auto& name : box.list("area"))
    if (name.size() > 4 && dos::iequals(name.substr(name.size() - 4), ".MSG")) names[std::atoi(name.c_str())] = name;
  return names;
}

// The subject of each message file, checking the files are 1.MSG to n.MSG.
std::map<int, std::string> numbered_without_gaps(const Sandbox& box) {
  std::map<int, std::string> subjects;
  const auto names = message_names(box);
  int expected = 1;
  for (const auto& [number, name] : names) {
    EXPECT_EQ(number, expected++) << name;
    const std::string bytes = box.read("area/" + name);
    msgbase::MsgHeaderBytes header{};
    std::copy_n(bytes.begin(), msgbase::kMsgHeaderSize, header.begin());
    subjects[number] = msgbase::text_of(msgbase::decode_msg_header(header).subject);
  }
  return subjects;
}

void expect_chains_linked(const Sandbox& box, const std::map<int, std::string>& subjects) {
  const auto names = message_names(box);
  std::map<std::string, std::vector<int>> chains;
  for (const auto& [number, subject] : subjects)
    if (number >= 2) chains[subject].push_back(number);
  for (const auto& [subject, numbers] : chains) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const auto links = msgbase_test::links_in(box.read("area/" + names.at(numbers[i])));
      const int reply = i > 0 ? numbers[i - 1] : 0;
      const int next = i + 1 < numbers.size() ? numbers[i + 1] : 0;
      EXPECT_EQ(links, (msgbase_test::Links{reply, next})) << subject << ", message " << numbers[i];
    }
  }
}

TEST(SequaraCrash, StoppedAfterEveryFileChangeNothingIsLostAndTheAreaCanBeMended) {
  const std::set<int> survivors = survivors_of_a_whole_run();
  ASSERT_GT(survivors.size(), 10u);
  int stops = 0;
  for (int k = 1; k < 500; ++k) {
    SCOPED_TRACE("stopped after change " + std::to_string(k));
    Sandbox box;
    write_mixed_area(box);
    const auto before = bodies_in(box);
    const RunResult crashed = run_sequara(box, kRenumberRun, {{"DOS_FAULT", "stop:" + std::to_string(k)}});
    if (crashed.status == 0) break;  // the run has fewer changes than k: it went through
    ASSERT_EQ(crashed.status, dos::fault::kFaultStopStatus) << crashed.out;
    ++stops;

    const auto after = bodies_in(box);
    for (int body : survivors) EXPECT_EQ(after.count(body), 1u) << "surviving message " << body;
    for (int body : after) {
      EXPECT_EQ(after.count(body), 1u) << "message " << body << " under two names";
      EXPECT_EQ(before.count(body), 1u);
    }

    const RunResult mended = run_sequara(box, {"-Q", "-R", "area"});
    ASSERT_EQ(mended.status, 0) << mended.out;
    const auto subjects = numbered_without_gaps(box);
    EXPECT_EQ(subjects.size(), after.size());
    EXPECT_EQ(bodies_in(box), after) << "the mending run keeps every body";

    e2e::RunOptions corvane;
    corvane.args = {"-q", "area"};
    const RunResult linked = box.run(CORVANE_BIN, corvane);
    ASSERT_EQ(linked.status, 0) << linked.out;
    expect_chains_linked(box, subjects);
    if (HasFailure()) break;
  }
  EXPECT_GT(stops, 40) << "every delete, rename and write was a stopping point";
}

}  // namespace
