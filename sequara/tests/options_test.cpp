/*
 * Checks how the command line is turned into settings: the ordered list of kill phases, the area,
 * the values of the switches, and whether help is to be shown. Switches are read from left to
 * right; a repeated one adds another phase, while its values replace the earlier ones. Mistakes do
 * not stop the parsing: they set the help flag and leave complaints that the caller can print. The
 * two helpers that read numbers and tell paths from switches are tested on their own.
 */
#include "sequara/options.h"

#include <gtest/gtest.h>

namespace {

using sequara::KillPhase;
using sequara::Options;
using Phases = std::vector<KillPhase>;

// help defaults to false, so a case that leaves it out also checks that the line is accepted
// without help.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Phases phases;
  std::string area;
  bool help = false;
};

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, PhasesAreaAndHelp) {
  const LineCase& c = GetParam();
  const Options options = sequara::parse_options(c.args);
  EXPECT_EQ(options.phases, c.phases);
  EXPECT_EQ(options.area, c.area);
  EXPECT_EQ(options.help, c.help);
}

// The last argument is the area whatever it looks like, and it still counts as a switch or a
// value: after "C:\\MSGS -D 30" the area is 30 and the age phase is there. A switch that lacks its
// values adds no phase and asks for help. Letters work in either case, with a dash or a slash.
const LineCase kLines[] = {
    {"AgeThenReceivedAreaTwelve", {"-D", "30", "-K", "12"}, {KillPhase::kAge, KillPhase::kReceived}, "12"},
    {"DaysTakenAsAreaWhenLast", {"C:\\MSGS", "-D", "30"}, {KillPhase::kAge}, "30"},
    {"RepeatedReceived", {"-K", "-K", "dir"}, {KillPhase::kReceived, KillPhase::kReceived}, "dir"},
    {"TwoCountPhases", {"-N", "1", "10", "-N", "5", "5", "dir"}, {KillPhase::kCount, KillPhase::kCount}, "dir"},
    {"CountBeforeAge", {"-N", "1", "10", "-D", "14", "dir"}, {KillPhase::kCount, KillPhase::kAge}, "dir"},
    {"SentAndSlashSwitches", {"/s", "/r", "dir"}, {KillPhase::kSent}, "dir"},
    {"LinuxPathAfterSlashSwitch", {"/R", "/srv/bbs/msgs/echo"}, {}, "/srv/bbs/msgs/echo"},
    {"AreaIsTheLastWhateverItIs", {"dir", "-R"}, {}, "-R"},
    {"NoArguments", {}, {}, "", true},
    {"QuestionMark", {"?", "dir"}, {}, "dir", true},
    {"QuestionMarkWord", {"dir", "?help"}, {}, "?help", true},
    {"DashQuestionMark", {"-?", "dir"}, {}, "dir", true},
    {"SlashQuestionMark", {"/?", "dir"}, {}, "dir", true},
    {"UnknownSwitchEvenQuiet", {"-Q", "-X", "dir"}, {}, "dir", true},
    {"BareDash", {"-", "dir"}, {}, "dir", true},
    {"AcceptedA", {"-A", "-a", "dir"}, {}, "dir"},
    {"CountLacksValues", {"-N", "1"}, {}, "1", true},
    {"AgeLacksValue", {"dir", "-D"}, {}, "-D", true},
    {"TwelveKillSwitches",
     {"-K", "-K", "-K", "-K", "-K", "-K", "-S", "-S", "-S", "-S", "-S", "-S", "dir"},
     [] {
       // Twelve kill switches are given and eleven fit: six received and five sent. The twelfth is
       // dropped and asks for help.
       Phases phases(6, KillPhase::kReceived);
       phases.insert(phases.end(), 5, KillPhase::kSent);
       return phases;
     }(),
     "dir",
     true},
};

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, CommandLine, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// -N and -D come twice, and the second values win. The -3 after "-n 5" is taken as the second
// count, not as an unknown switch, and "9x" is read as 9.
TEST(CommandLineValues, LastCountAndAgeValuesWinAndSwitchesSetTheirSettings) {
  const Options options =
      sequara::parse_options({"-N", "1", "10", "-D", "7", "-n", "5", "-3", "-d", "9x", "-q", "-m", "-o", "-r", "dir"});
  EXPECT_EQ(options.save1, 5);
  EXPECT_EQ(options.save2, -3);
  EXPECT_EQ(options.days, 9);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.velmora_lastread);
  EXPECT_EQ(options.generation, msgbase::AreaGeneration::kOpus11);
  EXPECT_TRUE(options.renumber);
  EXPECT_FALSE(options.help);
  EXPECT_TRUE(options.complaints.empty());
}

// A complaint is a complete line with its newline and repeats the argument as it was typed.
TEST(CommandLineValues, ComplaintsNameTheArgument) {
  EXPECT_EQ(sequara::parse_options({"-Xtra", "dir"}).complaints, std::vector<std::string>{"Unknown option '-Xtra'\n"});
  EXPECT_EQ(sequara::parse_options({"dir", "-D"}).complaints,
            std::vector<std::string>{"Option '-D' needs the number of days after it\n"});
  // Eleven -K fill the list to its limit, so the -S after them is the one named.
  const Options many =
      sequara::parse_options({"-K", "-K", "-K", "-K", "-K", "-K", "-K", "-K", "-K", "-K", "-K", "-S", "dir"});
  EXPECT_EQ(many.phases.size(), sequara::kMaxKillPhases);
  EXPECT_EQ(many.complaints, std::vector<std::string>{"Too many kill options at '-S' (at most 11)\n"});
}

// Leading spaces and a sign are accepted, reading stops at the first character that is not a
// digit, and no digits give 0. Values too large for an int are held at its limits, which the
// standard does not promise for atoi. The lowest int is written as a subtraction because
// 2147483648 does not fit an int.
TEST(DecimalValue, AsAtoiReadsIt) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case& c : {Case{"30", 30}, Case{"  -7", -7}, Case{"+12abc", 12}, Case{"abc", 0}, Case{"", 0},
                        Case{"99999999999", 2147483647}, Case{"-99999999999", -2147483647 - 1}}) {
    EXPECT_EQ(sequara::decimal_value(c.text), c.value) << c.text;
  }
}

// /tmp has no second slash and counts because it exists. The test therefore relies on a machine
// that has /tmp and has no /R or /Q.
TEST(LinuxPath, ASecondSlashOrAnExistingName) {
  EXPECT_TRUE(sequara::is_linux_path("/srv/bbs/msgs/echo"));
  EXPECT_TRUE(sequara::is_linux_path("/tmp"));
  EXPECT_FALSE(sequara::is_linux_path("/R"));
  EXPECT_FALSE(sequara::is_linux_path("/Q"));
  EXPECT_FALSE(sequara::is_linux_path("-R"));
}

}  // namespace
