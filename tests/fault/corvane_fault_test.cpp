// corvane under a fault at every header rewrite: each message file keeps its
// length, its body and every header byte but the two links, and its links are
// those it had or those a clean run gives; a rerun links the area as a clean
// run does. (A header that cannot be rewritten is, by design, not reported.)
#include <gtest/gtest.h>

#include <string>

#include "e2e/sandbox.h"
#include "fault_sweep.h"
#include "msgbase/msg_header.h"
#include "msgbase_fixtures.h"

namespace {

constexpr int kMessages = 9;

std::string message_file(int n) { return "area/" + std::to_string(n) + ".MSG"; }

// Messages 2..9 in three subject chains, all links wrong, message 1 holding
// the high-water mark.
void write_unlinked_area(const e2e::Sandbox& box) {
  box.mkdir("area");
  box.write(message_file(1), msgbase_test::message_bytes("", 0, 0, "mark"));
  const char* subjects[] = {"Alpha", "Re: Beta", "Gamma"};
  for (int n = 2; n <= kMessages; ++n) {
    box.write(message_file(n), msgbase_test::message_bytes(subjects[n % 3], static_cast<std::int16_t>(n + 7),
                                                           static_cast<std::int16_t>(n * 3),
                                                           "Body of message " + std::to_string(n) + "\r\n"));
  }
}

// The file with its link bytes blanked, to compare everything else.
std::string without_links(std::string bytes) {
  using namespace msgbase::header_offset;
  if (bytes.size() >= msgbase::kMsgHeaderSize) {
    bytes.replace(kReplyTo, 2, 2, '\0');
    bytes.replace(kNextReply, 2, 2, '\0');
  }
  return bytes;
}

TEST(CorvaneFaults, EveryHeaderIsOldOrNewAndBodiesStay) {
  fault::Sweep sweep;
  sweep.program = CORVANE_BIN;
  sweep.options.args = {"-q", "area"};
  sweep.prepare = write_unlinked_area;

  e2e::Sandbox original;
  write_unlinked_area(original);
  e2e::Sandbox clean;
  write_unlinked_area(clean);
  ASSERT_EQ(fault::rerun(sweep, clean).status, 0);

  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_EQ(changes, static_cast<std::size_t>(kMessages - 1));  // one write per header whose links change
  fault::Tally tally("corvane header rewrites, " + std::to_string(changes) + " changes");
  const auto check = [&](const fault::Outcome& o, const std::string& what) {
    int rewritten = 0;
    for (int n = 1; n <= kMessages; ++n) {
      const std::string now = o.box->read(message_file(n));
      EXPECT_EQ(without_links(now), without_links(original.read(message_file(n)))) << n;
      const bool is_new = now == clean.read(message_file(n));
      EXPECT_TRUE(is_new || now == original.read(message_file(n))) << n;
      rewritten += is_new && now != original.read(message_file(n)) ? 1 : 0;
    }
    tally.add(what + ", " + std::to_string(rewritten) + " headers new");
    EXPECT_EQ(fault::rerun(sweep, *o.box).status, 0);
    for (int n = 1; n <= kMessages; ++n) EXPECT_EQ(o.box->read(message_file(n)), clean.read(message_file(n))) << n;
  };
  fault::run_all(
      sweep, changes, [&](const fault::Outcome& o) { check(o, "stop"); },
      [&](const fault::Outcome& o) {
        EXPECT_EQ(o.result.status, 0);
        check(o, "fail, status 0");
      });
}

}  // namespace
