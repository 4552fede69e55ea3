/*
 * Checks how the command line is split: parse_options takes the leading switches in the fixed
 * order -f with its list, -o, -q and then +file, and hands on the rest as area texts.
 * misplaced_switch looks through those texts for a switch that came too late, asking a callback
 * whether a text names an area.
 */
#include "corvane/options.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using msgbase::AreaGeneration;

TEST(Options, SwitchesInTheirOrderThenAreaTexts) {
  // Each switch may be left out, but once a later one is taken an earlier one is no longer
  // recognised: in "-q -o dir" the -q is taken and -o becomes an area text. A lone -f has no list
  // to take and disappears without becoming an area text. The whole argument must match, so -qx
  // and /fido are areas.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> list_file;
    AreaGeneration generation;
    bool quiet;
    std::string area_file;
    std::vector<std::string> areas;
  } cases[] = {
      {{}, std::nullopt, AreaGeneration::kOpus10, false, "AREAS.BBS", {}},
      {{"-f", "x.lst", "-o", "-q", "+my.bbs", "A", "B"}, "x.lst", AreaGeneration::kOpus11, true, "my.bbs", {"A", "B"}},
      {{"/F", "x.lst", "/Q"}, "x.lst", AreaGeneration::kOpus10, true, "AREAS.BBS", {}},
      {{"-O", "dir"}, std::nullopt, AreaGeneration::kOpus11, false, "AREAS.BBS", {"dir"}},
      {{"-q", "-o", "dir"}, std::nullopt, AreaGeneration::kOpus10, true, "AREAS.BBS", {"-o", "dir"}},
      {{"-o", "-f", "x.lst"}, std::nullopt, AreaGeneration::kOpus11, false, "AREAS.BBS", {"-f", "x.lst"}},
      {{"+a.bbs", "-q", "dir"}, std::nullopt, AreaGeneration::kOpus10, false, "a.bbs", {"-q", "dir"}},
      {{"-f"}, std::nullopt, AreaGeneration::kOpus10, false, "AREAS.BBS", {}},
      {{"-qx", "/foo/bar"}, std::nullopt, AreaGeneration::kOpus10, false, "AREAS.BBS", {"-qx", "/foo/bar"}},
      {{"/f", "list", "/fido"}, "list", AreaGeneration::kOpus10, false, "AREAS.BBS", {"/fido"}},
      {{"-x", "-q"}, std::nullopt, AreaGeneration::kOpus10, false, "AREAS.BBS", {"-x", "-q"}},
  };
  for (const auto& c : cases) {
    const corvane::Options options = corvane::parse_options(c.args);
    // The joined arguments show which row of the table failed.
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    EXPECT_EQ(options.list_file, c.list_file) << shown;
    EXPECT_EQ(options.generation, c.generation) << shown;
    EXPECT_EQ(options.quiet, c.quiet) << shown;
    EXPECT_EQ(options.area_file, c.area_file) << shown;
    EXPECT_EQ(options.area_texts, c.areas) << shown;
  }
}

TEST(Options, MisplacedSwitchUnlessAnAreaHasItsName) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> areas;  // the area texts that name an area
    // The switch as typed, or nullopt when no area text is a switch or the one that is also names
    // an area.
    std::optional<std::string> misplaced;
  } cases[] = {
      {{"-f", "x.lst", "-o", "-q", "+my.bbs", "A"}, {}, std::nullopt},
      {{"-q", "-f", "ECHO.LST"}, {}, "-f"},
      {{"-q", "-o", "dir"}, {}, "-o"},
      {{"-q", "-o", "dir"}, {"-o"}, std::nullopt},
      {{"dir", "/Q"}, {}, "/Q"},
      {{"+a.bbs", "-q", "dir"}, {}, "-q"},
      {{"dir", "+other.bbs"}, {}, "+other.bbs"},
      {{"dir", "-x", "-qx", "/fido", "-"}, {}, std::nullopt},
      {{"-o", "-f", "/f", "x.lst"}, {"-f"}, "/f"},
  };
  for (const auto& c : cases) {
    const corvane::Options options = corvane::parse_options(c.args);
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    // The comparison is exact, so in the last row the area "-f" excuses the text "-f" but not
    // "/f", which is reported.
    const auto names_an_area = [&c](const std::string& text) {
      return std::find(c.areas.begin(), c.areas.end(), text) != c.areas.end();
    };
    EXPECT_EQ(corvane::misplaced_switch(options, names_an_area), c.misplaced) << shown;
  }
}

}  // namespace
