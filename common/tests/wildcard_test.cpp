/*
 * Runs dos::wildcard_match over a table of patterns and names, with the expected answer in each
 * row. A rule is mostly shown by a pair of rows, one that just matches and one that just fails, so
 * a change in the matcher points to the rule it broke.
 */
#include <gtest/gtest.h>

#include "common/find.h"

namespace {

// Only pointers are held, so the texts must outlive the test run; string literals do.
struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Adds nothing to its base; it ties the row type to the TEST_P below.
class WildcardTest : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesAsDosDoes) {
  const auto& c = GetParam();
  // Both texts are printed on failure because the test's own name carries just the row's index.
  EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    PatternsTheProgramsUse, WildcardTest,
    testing::Values(
        WildcardCase{"NODELIST.*", "NODELIST.353", true}, WildcardCase{"NODELIST.*", "nodelist.004", true},
        WildcardCase{"NODELIST.*", "NodeList.Bbs", true}, WildcardCase{"NODELIST.*", "NODELIST", true},
        WildcardCase{"NODELIST.*", "NODELISTS.353", false}, WildcardCase{"NODELIST.*", "NODEDIFF.353", false},
        WildcardCase{"NODEDIFF.*", "nodediff.360", true}, WildcardCase{"NODEDIFF.*", "NODEDIF.360", false},
        WildcardCase{"*.SU?", "00FF0010.SU0", true}, WildcardCase{"*.SU?", "00ff0010.su", true},
        WildcardCase{"*.SU?", "00FF0010.SUN", true}, WildcardCase{"*.SU?", "00FF0010.SA0", false},
        WildcardCase{"*.SU?", "00FF0010.SU10", false}, WildcardCase{"*.SA?", "abc.Sa9", true},
        WildcardCase{"*.MO?", "1234ABCD.MO1", true}, WildcardCase{"*.FR?", "1234ABCD.MO1", false},
        WildcardCase{"BAD_ARC.???", "BAD_ARC.001", true}, WildcardCase{"BAD_ARC.???", "bad_arc.1", true},
        WildcardCase{"BAD_ARC.???", "BAD_ARC", true}, WildcardCase{"BAD_ARC.???", "BAD_ARC.0001", false},
        WildcardCase{"BAD_ARC.???", "BAD_ARCX.001", false}, WildcardCase{"*.MSG", "1.MSG", true},
        WildcardCase{"*.MSG", "12x.msg", true}, WildcardCase{"*.MSG", "0005.Msg", true},
        WildcardCase{"*.MSG", "5.MSGX", false}, WildcardCase{"*.MSG", "MSG", false},
        WildcardCase{"*.MSG", "5.MSG.BAK", false}, WildcardCase{"LASTREA?", "LASTREAD", true},
        WildcardCase{"LASTREA?", "lastrea1", true}, WildcardCase{"LASTREA?", "LASTREA", true},
        WildcardCase{"LASTREA?", "LASTREAD.BBS", false}, WildcardCase{"LASTREA?", "LASTREADS", false},
        WildcardCase{"FOO.*", "FOO", true}, WildcardCase{"FOO.*", "foo.txt", true},
        WildcardCase{"FOO.*", "FOOD.TXT", false}, WildcardCase{"*.MO?", "in.mo", true},
        WildcardCase{"VEVORAMP.$$$", "VEVORAMP.$$$", true}, WildcardCase{"VEVORAMP.$$$", "vevoramp.$$$", true},
        WildcardCase{"VEVORAMP.$$$", "VEVORAMP.$$", false}, WildcardCase{"*.*", "ANYTHING", true},
        WildcardCase{"*.*", "a.b", true}, WildcardCase{"*", "NOEXT", true}, WildcardCase{"*", "HAS.EXT", false},
        // Names that are not 8.3, and bytes above 0x7F, follow the same rules.
        WildcardCase{"*.MSG", "a long name.msg", true}, WildcardCase{"*.MSG", "\xE9t\xE9.MSG", true},
        WildcardCase{"?.MSG", "\xE9.msg", true}, WildcardCase{"\xC9.MSG", "\xE9.MSG", false}));

}  // namespace
