/*
 * Checks archive identification at three levels: matching signatures against small windows of
 * bytes, choosing an ARC rule by level, and running the whole identification on a real file. The
 * first two need no disk, since windows come from a string in memory and rules are built by hand.
 * The fixture at the end writes bytes into a sandbox, runs identify_archive on them and keeps both
 * the result and the console text. Rules are identified throughout by their index in the list, so
 * list order is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arc_fixture.h"
#include "console.h"
#include "e2e/sandbox.h"
#include "tessaron/identify.h"
#include "tessaron/status.h"

namespace {

using tessaron::ArcRule;
using tessaron::ReadWindow;
using tessaron::SignatureRule;
using tessaron::testing::arc_archive;

SignatureRule signature(std::int32_t offset, std::string bytes) {
  SignatureRule rule;
  rule.offset = offset;
  rule.signature = std::move(bytes);
  return rule;
}

// Reads windows out of a byte string as the file would give them, counting the reads.
struct FakeFile {
  std::string bytes;
  std::vector<std::int32_t> reads;
  // A position outside the file still yields a window, with its offset set and its bytes empty.
  // Near the end the window is simply shorter than six bytes.
  ReadWindow operator()(std::int32_t offset) {
    reads.push_back(offset);
    ReadWindow window;
    window.offset = offset;
    // Negative offsets count back from the end: with "abYZ", -2 gives 4 - 2 = 2, so the window is
    // "YZ". The signed cast keeps an offset before the start negative instead of wrapping to a
    // huge unsigned value.
    const std::int64_t at = offset >= 0 ? offset : static_cast<std::int64_t>(bytes.size()) + offset;
    // substr throws when the position is past the end, so the range is tested first.
    if (at >= 0 && at < static_cast<std::int64_t>(bytes.size()))
      window.bytes = bytes.substr(static_cast<std::size_t>(at), 6);
    return window;
  }
};

TEST(SignaturePass, SameOffsetIsReadOnceInARow) {
  FakeFile file{"xx-lh5-rest", {}};
  // The lambda holds the file by reference, so the reads are recorded in the object examined
  // below. Two rules at offset 0 share one read; offset 2 needs a second.
  const auto pass = tessaron::match_signatures({signature(0, "PK"), signature(0, "\x60\xEA"), signature(2, "-lh")},
                                               [&](std::int32_t o) { return file(o); });
  EXPECT_EQ(pass.match, 2u);
  EXPECT_EQ(file.reads, (std::vector<std::int32_t>{0, 2}));
}

TEST(SignaturePass, OffsetsFromTheEndEmptySignaturesAndShortFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<SignatureRule> rules;
    // Index of the matching rule, or nullopt when none fits.
    std::optional<std::size_t> match;
  } cases[] = {
      {"-1 is the last byte", "abcZ", {signature(-1, "Z")}, 0},
      {"-2 is the second-last", "abYZ", {signature(-1, "Y"), signature(-2, "YZ")}, 1},
      {"empty signature matches anything", "\x1A\x08", {signature(0, ""), signature(0, "\x1A")}, 0},
      {"empty signature outside the file", "ab", {signature(100, "")}, 0},
      {"shorter than offset plus length", "xPK", {signature(1, "PK\x03")}, std::nullopt},
      {"offset beyond the end", "PK", {signature(5, "P")}, std::nullopt},
      {"before the start", "PK", {signature(-3, "P")}, std::nullopt},
      {"five bytes", "7z\xBC\xAF\x27\x1C", {signature(0, "7z\xBC\xAF\x27")}, 0},
      {"first match wins", "PKZ", {signature(0, "P"), signature(0, "PK")}, 0},
  };
  for (auto& c : cases) {
    // A new file for each case keeps the recorded reads from piling up.
    FakeFile file{c.bytes, {}};
    EXPECT_EQ(tessaron::match_signatures(c.rules, [&](std::int32_t o) { return file(o); }).match, c.match) << c.what;
  }
}

TEST(ArcChoice, LeastCapableArchiverThatFits) {
  std::vector<ArcRule> rules(4);
  rules[0].level = 9;
  rules[0].arc6 = true;
  rules[1].level = 9;
  rules[2].level = 2;
  rules[3].level = 8;
  tessaron::order_arc_rules(rules);
  std::vector<int> order;
  // Packs level and arc6 into one number: level 9 gives 90 without arc6 and 91 with it, so the
  // plain rule must come first.
  for (const auto& r : rules) order.push_back(r.level * 10 + r.arc6);
  EXPECT_EQ(order, (std::vector<int>{20, 80, 90, 91}));
  // Indexes refer to the sorted list 2, 8, 9, 9 with arc6. Level 3 skips the first rule and takes
  // index 1; an extended archive of level 2 passes over three plain rules to index 3.
  struct Case {
    std::uint8_t level;
    bool extended;
    std::optional<std::size_t> chosen;
  } cases[] = {{1, false, 0}, {2, false, 0}, {3, false, 1},
               {8, false, 1}, {9, false, 2}, {10, false, std::nullopt},
               {2, true, 3},  {9, true, 3},  {11, true, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(tessaron::choose_arc_rule(rules, c.level, c.extended), c.chosen) << int(c.level);
  EXPECT_EQ(tessaron::choose_arc_rule({}, 2, false), std::nullopt);
}

TEST(ArcChoice, OrderKeepsFileOrderAmongEquals) {
  std::vector<ArcRule> rules(3);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    rules[i].level = 5;
    // Stores the original position, so the final "021" shows that the arc6 rule moved last while 0
    // and 2 kept their order.
    rules[i].command_template = std::to_string(i);
  }
  rules[1].arc6 = true;
  tessaron::order_arc_rules(rules);
  EXPECT_EQ(rules[0].command_template + rules[1].command_template + rules[2].command_template, "021");
}

class IdentifyTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  tessaron::Config config;
  std::string printed;

  // Overwrites the same file and replaces printed on every call, while config carries over between
  // calls within a test.
  tessaron::Identification identify(const std::string& bytes) {
    box.write("A.MO0", bytes);
    tessaron::testing::Console console;
    auto id =
        tessaron::identify_archive({box.root().string() + "/", "A.MO0", true, true, {}}, config, console.stream());
    printed = console.text();
    return id;
  }
};

TEST_F(IdentifyTest, ArcLevelIsTheHighestMethod) {
  config.arc_rules.resize(3);
  config.arc_rules[0].level = 2;
  config.arc_rules[1].level = 8;
  config.arc_rules[2].level = 9;
  // The entries use methods 2 and 8; the higher one decides, and the rule of level 8 is at index
  // 1.
  auto id = identify(arc_archive({{"A", 1, 1, "a", 2}, {"B", 2, 1, "b", 8}}));
  EXPECT_TRUE(id.is_arc);
  EXPECT_EQ(id.highest_level, 8);
  EXPECT_EQ(id.arc_rule, 1u);
  EXPECT_EQ(printed, "Already in order, not changed.\nHighest ARC level found: 8.\n");
  id = identify(arc_archive({{"A", 1, 1, "a", 1}}));
  EXPECT_EQ(id.highest_level, 1);
  EXPECT_EQ(id.arc_rule, 0u);
  id = identify(arc_archive({{"A", 1, 1, "a", 10}}));
  EXPECT_EQ(id.highest_level, 10);
  EXPECT_EQ(id.arc_rule, std::nullopt);
  // Finding no rule for level 10 is not an error; the result stays 0.
  EXPECT_EQ(id.result, 0);
}

TEST_F(IdentifyTest, ASignatureClaimingTheMarkerByteStopsArcTyping) {
  config.arc_rules.resize(1);
  config.arc_rules[0].level = 9;
  config.signature_rules = {signature(0, "\x1A")};
  // Entries are deliberately out of order, so a sorting run would change the file.
  const std::string unsorted = arc_archive({{"B", 2}, {"A", 1}});
  const auto id = identify(unsorted);
  EXPECT_EQ(id.signature, 0u);
  EXPECT_FALSE(id.is_arc);
  EXPECT_TRUE(printed.empty());            // no scan, no level line
  EXPECT_EQ(box.read("A.MO0"), unsorted);  // and no sorting
}

TEST_F(IdentifyTest, NoArcEntryOrNoArcArchive) {
  auto id = identify(arc_archive({{"A", 1, 1, "a", 3}}));
  EXPECT_TRUE(id.is_arc);
  // No rules are configured here, yet the level is still determined and printed.
  EXPECT_FALSE(id.arc_rule);
  EXPECT_EQ(printed, "Already in order, not changed.\nHighest ARC level found: 3.\n");
  id = identify("plain text");
  EXPECT_FALSE(id.is_arc);
  EXPECT_FALSE(id.signature);
  EXPECT_EQ(id.result, 0);
  EXPECT_TRUE(printed.empty());
}

TEST_F(IdentifyTest, SorterFailuresArePassedOnAfterTheLevelLine) {
  config.arc_rules.resize(1);
  // The explicit length keeps the zero byte, which would otherwise end the string after one
  // character.
  const auto id = identify(std::string("\x1A\x00", 2));
  EXPECT_EQ(id.result, tessaron::kStatusFailed);
  EXPECT_FALSE(id.arc_rule);
  EXPECT_EQ(printed, "Invalid header seen.\nInvalid file format, not changed.\nHighest ARC level found: 0.\n");
  // Called directly because identify() would create the file first. With nothing to open, only the
  // error is printed, with no level line.
  tessaron::testing::Console console;
  const auto missing =
      tessaron::identify_archive({box.root().string() + "/", "NONE.MO0", true, true, {}}, config, console.stream());
  EXPECT_EQ(missing.result, tessaron::kStatusFailed);
  EXPECT_EQ(console.text(), "Error: cannot open " + box.root().string() + "/NONE.MO0.\n");
}

}  // namespace
