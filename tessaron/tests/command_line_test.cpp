/*
 * Checks how arguments become run settings. Most tests go through a helper that parses the
 * arguments and then applies the mode rules, since the final archive name depends on both steps;
 * the usage and switch checks also call the single functions directly. Only the last test needs
 * files on disk, because whether a "/" argument is a switch can depend on what exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ascii.h"
#include "e2e/sandbox.h"
#include "tessaron/command_line.h"

namespace {

using tessaron::RunSettings;

// The rules come second because they need the whole line: parsing alone leaves "?" as it is, and
// the rules make it "?.*".
RunSettings parsed(const std::vector<std::string>& args) {
  RunSettings settings = tessaron::parse_command_line(args);
  tessaron::apply_mode_rules(settings);
  return settings;
}

TEST(CommandLine, SwitchesAnywhereAndNames) {
  const auto s = parsed({"-cmy.cfg", "in\\*.mo?", "/D", "-x", "First.Pkt", "-Q", "second.pkt", "/i", "-R"});
  EXPECT_EQ(s.config_name, "MY.CFG");
  EXPECT_TRUE(s.config_name_given);
  EXPECT_EQ(s.archive_name, "IN\\*.MO?");
  EXPECT_EQ(s.file_list, "First.Pkt second.pkt");
  EXPECT_TRUE(s.delete_after_extraction);
  EXPECT_TRUE(s.quiet);
  EXPECT_TRUE(s.ignore_archiver_errors);
  EXPECT_TRUE(s.overwrite);
  EXPECT_FALSE(s.bundle_mode);
}

TEST(CommandLine, UsageOnlyForTheSingleQuestionMark) {
  EXPECT_TRUE(tessaron::is_usage_request({"?"}));
  EXPECT_FALSE(tessaron::is_usage_request({"?", "-Q"}));
  EXPECT_EQ(tessaron::parse_command_line({"?", "-Q"}).archive_name, "?");
  EXPECT_EQ(parsed({"?", "-Q"}).archive_name, "?.*");
}

TEST(CommandLine, ArgumentsAreCutAtANewline) {
  // The first argument is empty once cut and is passed over, so FOO becomes the archive name.
  const auto s = parsed({"\nignored", "foo\nbar", "-q\n-x"});
  EXPECT_EQ(s.archive_name, "FOO.*");
  EXPECT_TRUE(s.quiet);
}

// With -F the name is a directory and gets a "/" unless it is empty or ends in a separator or
// colon. Without it, ".*" is added when the last path component has no dot; the dot in IN.D does
// not count.
TEST(CommandLine, ModeRules) {
  struct Case {
    std::vector<std::string> args;
    std::string archive_name;
  } cases[] = {
      {{"-F"}, ""},
      {{"-F", "C:\\IN"}, "C:\\IN/"},
      {{"-F", "C:\\IN\\"}, "C:\\IN\\"},
      {{"-F", "C:"}, "C:"},
      {{"-F", "/var/spool/ftn/inbound/"}, "/VAR/SPOOL/FTN/INBOUND/"},
      {{"-F", "inbound"}, "INBOUND/"},
      {{"foo"}, "FOO.*"},
      {{"foo.arc"}, "FOO.ARC"},
      {{"in.d\\foo"}, "IN.D\\FOO.*"},
      {{"IN\\*.MO?"}, "IN\\*.MO?"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.args).archive_name, c.archive_name) << c.args.back();
  const auto bundle = parsed({"-N", "-F3"});
  EXPECT_TRUE(bundle.delete_after_extraction);
  EXPECT_TRUE(bundle.overwrite);
  EXPECT_FALSE(bundle.no_sort);
  EXPECT_EQ(bundle.bundle_limit, 3);
  EXPECT_EQ(parsed({"-F"}).bundle_limit, 0);
  // The limit is clamped to 0..32767, where 0 means all bundles.
  EXPECT_EQ(parsed({"-F99999"}).bundle_limit, 32767);
  EXPECT_EQ(parsed({"-F-3"}).bundle_limit, 0);
  EXPECT_TRUE(parsed({"-N", "x"}).no_sort);
}

// Unlike the bundle limit, address numbers wrap to 16 bits: -1 gives 65535 and 70000 gives 4464. A
// missing part is 0, and even a bare -M turns on the source display.
TEST(CommandLine, NodeAddress) {
  struct Case {
    std::string arg;
    std::uint16_t net, node;
  } cases[] = {{"-M1/100", 1, 100},
               {"-m280.5", 280, 5},
               {"-M-1/-2", 65535, 65534},
               {"-M70000/1", 70000 % 65536, 1},
               {"-M", 0, 0},
               {"-M/7", 0, 7},
               {"-M12", 12, 0}};
  for (const auto& c : cases) {
    const auto s = parsed({c.arg});
    EXPECT_TRUE(s.show_source) << c.arg;
    EXPECT_EQ(s.my_net, c.net) << c.arg;
    EXPECT_EQ(s.my_node, c.node) << c.arg;
  }
}

TEST(CommandLine, SlashArgumentsThatAreLinuxPathsStayPaths) {
  e2e::Sandbox box;
  box.mkdir("inbound");
  EXPECT_TRUE(tessaron::is_switch("-F"));
  EXPECT_TRUE(tessaron::is_switch("/F"));
  EXPECT_TRUE(tessaron::is_switch("/Cother.cfg"));
  EXPECT_FALSE(tessaron::is_switch("/var/spool/ftn/inbound/"));
  EXPECT_FALSE(tessaron::is_switch("/C/etc/tessaron.cfg"));  // two "/": a path
  EXPECT_FALSE(tessaron::is_switch("/tmp"));                 // exists
  EXPECT_FALSE(tessaron::is_switch("/TMP"));                 // exists, found without regard to case
  EXPECT_FALSE(tessaron::is_switch("x/y"));
  const auto s = parsed({"-F", box.path("inbound").string()});
  EXPECT_EQ(s.archive_name, dos::to_upper(box.path("inbound").string()) + "/");
  EXPECT_TRUE(s.archive_name_given);
  // This path counts as one by its several slashes, so it need not exist.
  EXPECT_EQ(parsed({"/f", "/var/spool/ftn/inbound/"}).archive_name, "/VAR/SPOOL/FTN/INBOUND/");
}

}  // namespace
