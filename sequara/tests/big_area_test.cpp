// Areas far beyond the old 2048 messages, end to end: a lower-case area of
// 10,000 messages in reply chains is killed into, renumbered and relinked,
// and corvane then finds every chain already right.
#include <gtest/gtest.h>

#include "area_fixture.h"

namespace {

using namespace sequara_test;
using e2e::RunResult;
using e2e::Sandbox;

constexpr int kMessages = 10000;
constexpr int kSubjects = 97;
constexpr int kMark = 9000;

// Chains by subject in number order, as corvane links them; every fifth
// message received; names in lower case, as Linux tossers write them.
void write_big_area(const Sandbox& box) {
  std::vector<AreaMsg> messages = {{1, kMark, 0, 0, "Mark", "01 Jan 90", "1.msg"}};
  for (int n = 2; n <= kMessages; ++n) {
    AreaMsg m{n};
    m.reply_to = n - kSubjects >= 2 ? n - kSubjects : 0;
    m.next_reply = n + kSubjects <= kMessages ? n + kSubjects : 0;
    m.subject = "Topic " + std::to_string(n % kSubjects);
    m.attribute = n % 5 == 0 ? msgbase::kAttrReceived : 0;
    m.name = std::to_string(n) + ".msg";
    messages.push_back(m);
  }
  write_area(box, "area", messages);
  box.write("area/LASTREAD", msgbase_test::le_words({kMessages, 7001, 1}));
}

TEST(SequaraBigArea, TenThousandMessagesRenumberedAndRelinkedEndToEnd) {
  const SandboxesInMemory in_memory;
  Sandbox box;
  write_big_area(box);
  const RunResult result = run_sequara(box, {"-Q", "-N", "1", "6000", "-K", "-R", "area"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");

  // Survivors: 1.MSG (skipped), then of the last 6000 those not received.
  std::vector<int> survivors = {1};
  for (int n = kMessages - 6000 + 1; n <= kMessages; ++n)
    if (n % 5 != 0) survivors.push_back(n);
  const Snapshot after = snapshot_of(box, "area");
  ASSERT_EQ(after.size(), survivors.size() + 1) << "the messages and LASTREAD";
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    const std::string name = std::to_string(i + 1) + ".msg";
    ASSERT_TRUE(after.contains(name)) << name << ": renamed files keep the area's lower case";
    ASSERT_EQ(body_number(after.at(name)), survivors[i]) << name;
  }
  const auto new_number = [&](int old) {
    const auto at = std::find(survivors.begin(), survivors.end(), old);
    return at == survivors.end() ? 0 : static_cast<int>(at - survivors.begin()) + 1;
  };
  EXPECT_EQ(msgbase_test::links_in(after.at("1.msg")).reply_to, new_number(kMark)) << "the high-water mark moved";
  EXPECT_EQ(box.read("area/LASTREAD"), msgbase_test::le_words({new_number(kMessages - 1), new_number(7001), 0}))
      << "10000 was received: its pointer goes to 9999";

  // sequara's links are the chains by subject: corvane has nothing to change.
  e2e::RunOptions options;
  options.args = {"-q", "area"};
  const RunResult linked = box.run(CORVANE_BIN, options);
  EXPECT_EQ(linked.status, 0) << linked.out;
  EXPECT_EQ(differences(after, snapshot_of(box, "area")), "");
}

}  // namespace
