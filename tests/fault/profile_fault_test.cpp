// The user profile under a fault at every file change of a write: the
// profile afterwards holds the old record or the new one, never a mixture,
// never nothing; a damaged profile that a write sets aside is kept.
#include <gtest/gtest.h>

#include <string>

#include "e2e/sandbox.h"
#include "fault_sweep.h"

namespace {

constexpr const char* kProfile = "config/velmora/os2.ini";

// The profile of the sandbox: its own configuration directory.
void use_sandbox_profile(const e2e::Sandbox& box, e2e::RunOptions& options) {
  options.env["XDG_CONFIG_HOME"] = box.path("config").string();
}

e2e::RunResult profile_tool(const e2e::Sandbox& box, std::vector<std::string> args) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.unset_env.push_back("DOS_FAULT");
  use_sandbox_profile(box, options);
  return box.run(PROFILE_TOOL_BIN, options);
}

std::string query(const e2e::Sandbox& box, const std::string& key) {
  return profile_tool(box, {"query", "Velmora Snoop", key}).out;
}

void write_value(const e2e::Sandbox& box, const std::string& key, const std::string& value) {
  ASSERT_EQ(profile_tool(box, {"write", "Velmora Snoop", key, value}).status, 0);
}

fault::Sweep new_record_write() {
  fault::Sweep sweep;
  sweep.program = PROFILE_TOOL_BIN;
  sweep.options.args = {"write", "Velmora Snoop", "INITPARMS0", "new record"};
  sweep.options_for = use_sandbox_profile;
  return sweep;
}

TEST(ProfileFaults, ARecordIsOldOrNew) {
  fault::Sweep sweep = new_record_write();
  sweep.prepare = [](const e2e::Sandbox& box) {
    write_value(box, "INITPARMS0", "old record");
    write_value(box, "INITPARMS1", "another slot");
  };
  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_GE(changes, 2u);  // the temporary file's bytes, its rename over the profile
  fault::Tally tally("profile write, " + std::to_string(changes) + " changes");
  const auto old_or_new = [&](const fault::Outcome& o, const std::string& what) {
    const std::string now = query(*o.box, "INITPARMS0");
    EXPECT_TRUE(now == "old record" || now == "new record") << now;
    EXPECT_EQ(query(*o.box, "INITPARMS1"), "another slot");
    tally.add(what + ", record " + (now == "new record" ? "new" : "old"));
  };
  fault::run_all(
      sweep, changes, [&](const fault::Outcome& o) { old_or_new(o, "stop"); },
      [&](const fault::Outcome& o) {
        old_or_new(o, "fail, status " + std::to_string(o.result.status));
        // A write that reports success has written the new record.
        if (o.result.status == 0) {
          EXPECT_EQ(query(*o.box, "INITPARMS0"), "new record");
        }
      });
}

TEST(ProfileFaults, ADamagedProfileSetAsideIsKept) {
  const std::string damaged = "not a profile at all";
  fault::Sweep sweep = new_record_write();
  sweep.prepare = [&](const e2e::Sandbox& box) { box.write(kProfile, damaged); };
  const std::size_t changes = fault::count_changes(sweep);
  EXPECT_GE(changes, 3u);  // the rename to os2.ini.bad, the new file's bytes, its rename
  fault::Tally tally("profile write over a damaged profile, " + std::to_string(changes) + " changes");
  const auto kept = [&](const fault::Outcome& o, const std::string& what) {
    const bool aside = o.box->exists(std::string(kProfile) + ".bad");
    if (aside) {
      EXPECT_EQ(o.box->read(std::string(kProfile) + ".bad"), damaged);
    } else {
      EXPECT_EQ(o.box->read(kProfile), damaged);
    }
    const std::string now = query(*o.box, "INITPARMS0");
    EXPECT_TRUE(now == "(none)" || now == "new record") << now;
    tally.add(what + (aside ? ", damaged file in os2.ini.bad" : ", damaged file in place") + ", record " +
              (now == "new record" ? "new" : "none"));
  };
  fault::run_all(
      sweep, changes, [&](const fault::Outcome& o) { kept(o, "stop"); },
      [&](const fault::Outcome& o) { kept(o, "fail, status " + std::to_string(o.result.status)); });
}

}  // namespace
