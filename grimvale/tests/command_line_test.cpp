// The command line switches.
#include "grimvale/command_line.h"

#include <gtest/gtest.h>

#include "console_capture.h"

namespace grimvale {
namespace {

// Pins how each switch gives its value: names come back in capitals, and a dash opens a switch
// just as a slash does.
TEST(CommandLine, SwitchesInAnyOrderAndCase) {
  testing::ConsoleCapture console;
  const CommandLine line = parse_command_line(
      {"-Pvt.lst", "/cmy.cfg", "/nfirst.lst", "/Nnodelist.100", "/madd.lst", "/B2400", "plain", "/X", "/"},
      console.stream());
  EXPECT_EQ(line.config_file, "MY.CFG");
  EXPECT_EQ(line.nodelist, "NODELIST.100");  // the last /n wins
  EXPECT_EQ(line.first_added, "ADD.LST");
  // "-Pvt.lst" is the switch p with the value "vt.lst", so the name loses its P.
  EXPECT_EQ(line.second_added, "VT.LST");
  EXPECT_EQ(line.baud_override, 2400);
  // "plain" has no switch character and passes without a message.
  EXPECT_EQ(console.text(), "Don't understand /X\n\nDon't understand /\n\n");
}

// /b is read wide, so rates of today's modems get through.
TEST(CommandLine, BaudSwitchIsReadWide) {
  testing::ConsoleCapture console;
  // 33600 is past 32767, so a signed 16-bit value would wrap to -31936.
  EXPECT_EQ(parse_command_line({"/b33600"}, console.stream()).baud_override, 33600);
  EXPECT_EQ(parse_command_line({"/b99999"}, console.stream()).baud_override, 99999);
}

TEST(CommandLine, Defaults) {
  testing::ConsoleCapture console;
  // "/bfast" holds no number, so the override stays 0, and nothing is printed.
  const CommandLine line = parse_command_line({"/bfast"}, console.stream());
  EXPECT_EQ(line.config_file, "GRIMVALE.CFG");
  EXPECT_FALSE(line.nodelist);
  EXPECT_FALSE(line.first_added);
  EXPECT_FALSE(line.second_added);
  EXPECT_EQ(line.baud_override, 0);
  EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace grimvale
