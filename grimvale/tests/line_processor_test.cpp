// The pieces of the line processor: line compaction, numbers, phone groups,
// and a file processed in-process with its counters and output lines.
#include "grimvale/line_processor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/ascii.h"
#include "console_capture.h"
#include "e2e/sandbox.h"
#include "grimvale/run.h"
#include "grimvale/scan.h"
#include "grimvale/text_lists.h"

namespace grimvale {
namespace {

TEST(CompactLine, RemovesEveryBlankAndEndsInOneLineFeed) {
  EXPECT_EQ(compact_line(" Host , 132,\tNet 1\r\n"), "Host,132,Net1\n");
  EXPECT_EQ(compact_line(""), "\n");
  EXPECT_EQ(compact_line("\v\f \n"), "\n");
  // Bytes above 0x7F are data, not blanks.
  EXPECT_EQ(compact_line("\xA0x\xFF"), "\xA0x\xFF\n");
  const std::string cut = compact_line(std::string(300, 'x'));
  EXPECT_EQ(cut.size(), kCompactLineLimit);
  EXPECT_EQ(cut.back(), '\n');
}

// The compaction looks at sixteen or eight characters at a time; it gives
// what removing the blanks one by one gives, wherever they stand and whatever
// is beside them: in text thick with them, and in long runs without any
// (where the line's limit falls inside a run).
TEST(CompactLine, SameAsOneByOneForMixedText) {
  const std::string mixed = std::string("ab,_-9;") + " \t\r\n\v\f" + "\x01\x1F\x20\x21\x7F\x80\xA0\xFF";
  const std::string sparse = std::string(40, 'x') + "\x80\xFF,_9" + " \r\n";
  std::uint32_t state = 12345;
  for (int round = 0; round < 4000; ++round) {
    const std::string& alphabet = round % 2 == 0 ? mixed : sparse;
    std::string raw;
    const int length = static_cast<int>((state = state * 1103515245u + 12345u) >> 16) % 300;
    for (int i = 0; i < length; ++i) raw += alphabet[((state = state * 1103515245u + 12345u) >> 16) % alphabet.size()];
    std::string expected;
    for (char c : raw) {
      if (!is_blank(c) && expected.size() < kCompactLineLimit - 1) expected += c;
    }
    expected += '\n';
    ASSERT_EQ(compact_line(raw), expected) << round;
  }
}

TEST(Numbers, SixteenBitReadingWraps) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"132", 132},
      {"-1", -1},
      {"  42x", 42},
      {"abc", 0},
      {"", 0},
      {"+7", 7},
      {"70000", 4464},
      {"32768", -32768},
      {"-32768", -32768},
      {"99999999999999999999", -1}  // 10^20 - 1 leaves 0xFFFF in 16 bits,
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leading_number16(c.text), static_cast<std::int16_t>(c.value)) << c.text;
  }
}

TEST(PhoneGroups, CountryAreaExchange) {
  const struct {
    const char* phone;
    const char* country;
    const char* area;
    const char* exchange;
  } cases[] = {
      {"1-555-555-1000", "1", "555", "555"}, {"5551000", "5551000", "1", "1"},
      {"44-20-555-1234", "44", "20", "555"}, {"", "1", "1", "1"},
      {"-Unpublished-", "1", "1", "1"},      {"1234567890123456789012-3", "1234567890123456789", "3", "1"},
  };
  for (const auto& c : cases) {
    const PhoneGroups groups = phone_groups(c.phone);
    EXPECT_EQ(groups.country, c.country) << c.phone;
    EXPECT_EQ(groups.area, c.area) << c.phone;
    EXPECT_EQ(groups.exchange, c.exchange) << c.phone;
  }
}

// The texts a node entry holds in itself: cut at their size, copied whole.
TEST(FixedText, CutAtItsSizeAndCopiedAsAValue) {
  using Text = FixedText<5>;
  const struct {
    std::string_view assigned;
    std::string_view held;
  } cases[] = {{"", ""},
               {"abcd", "abcd"},
               {"abcde", "abcde"},
               {"abcdef", "abcde"},
               {std::string_view("a\0b", 3), std::string_view("a\0b", 3)}};
  for (const auto& c : cases) {
    Text text;
    text.assign("zzzzz");
    text.assign(c.assigned);
    EXPECT_EQ(text.view(), c.held) << c.assigned;
    EXPECT_EQ(text.size(), c.held.size());
    EXPECT_EQ(text.empty(), c.held.empty());
  }
  Text original("1-2-3");
  const Text copy = original;
  original.erase('-');
  EXPECT_EQ(original.view(), "123");
  EXPECT_EQ(copy.view(), "1-2-3");
  Text flags("cm,\xe9x");
  flags.upper_in_place();
  EXPECT_EQ(flags.view(), "CM,\xe9X");  // ASCII letters only
  const FixedText<255> widest(std::string(300, 'w'));
  EXPECT_EQ(widest.view(), std::string(255, 'w'));
}

// Upper-casing eight bytes at a time: every byte value, at every place in
// a word and in the tail after the last whole word.
TEST(FixedText, UpperCasesAsciiLettersOnlyAtEveryPlace) {
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::string bytes(shift, 'q');
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    for (std::size_t start = 0; start < bytes.size(); start += 200) {
      const std::string piece = bytes.substr(start, 200);
      FixedText<200> text(piece);
      text.upper_in_place();
      std::string expected = piece;
      for (char& c : expected) c = dos::ascii_upper(c);
      EXPECT_EQ(text.view(), expected) << "shift " << shift << ", from " << start;
    }
  }
}

class ProcessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.console = console_.stream();
    run_.settings.style = ListStyle::Complete;
  }
  void process(const std::string& list) {
    box_.write_dos_text("LIST.TXT", list);
    run_.files.push_back(ListFile{box_.path("LIST.TXT").string(), false});
    ASSERT_TRUE(run_.out.bbs.open(box_.path("NODELIST.BBS").string()));
    run_.current_file = 0;
    while (run_.has_current_file()) process_file(run_, true);
    run_.out.bbs.close();
  }
  std::string bbs() const { return box_.read("NODELIST.BBS"); }

  e2e::Sandbox box_;
  testing::ConsoleCapture console_;
  grimvale::Run run_;
};

TEST_F(ProcessFileTest, HostLineSetsContextAndProgress) {
  process(";A header\nHost,104,Net_104,Anytown,Jo_Sysop,1-555-555-1000,2400,CM\n");
  EXPECT_EQ(bbs(), e2e::crlf("HOST 104 0 2400 Net_104 1-555-555-1000 Anytown\n"));
  EXPECT_NE(console_.text().find("\rZone  1, Region  1, Net   104"), std::string::npos);
  EXPECT_EQ(run_.counters.processed, 1);
  EXPECT_EQ(run_.counters.hosts, 1);
  EXPECT_FALSE(run_.has_current_file());
}

TEST_F(ProcessFileTest, CountersOfDroppedAndRedirectedLines) {
  process(
      ";A header\n"
      ";S comment lines are not counted\n"
      "Zone,2,Z2,Loc,S,-Unpublished-,2400,\n"  // dropped, still counted as a zone
      "Region,20,R,Loc,S,2-555-0020,2400,\n"
      ",1,Under_Region,Loc,S,-Unpublished-,2400,\n"  // dropped: no host yet
      "Host,200,H,Loc,S,2-555-0200,2400,\n"
      ",2,Redirected,Loc,S,-Unpublished-,2400,\n"
      "Hold,3,Held,Loc,S,2-555-0003,2400,\n"
      "Down,4,Down,Loc,S,2-555-0004,2400,\n"
      "Weird,5,Other,Loc,S,2-555-0005,2400,\n"
      "\n");  // empty line: an ordinary node, redirected
  const Counters& c = run_.counters;
  EXPECT_EQ(c.processed, 9);
  EXPECT_EQ(c.dropped, 4);
  EXPECT_EQ(c.redirected, 3);
  EXPECT_EQ(c.zones, 1);
  EXPECT_EQ(c.regions, 1);
  EXPECT_EQ(c.hosts, 1);
  EXPECT_EQ(c.kept_coordinators, 2);  // the Region and the Host; the Zone was dropped
}

TEST_F(ProcessFileTest, LongFieldsAreCutAtTheirLimits) {
  const std::string name(60, 'N');
  process(";A header\n,1," + name + ",Loc,S,1-555-555-0001,2400,\n");
  EXPECT_EQ(bbs(), e2e::crlf("1 0 2400 " + std::string(kFieldLimit, 'N') + " 1-555-555-0001 Loc\n"));
}

// The longest phone a field holds and the longest flags a compacted line
// leaves reach the outputs whole.
TEST_F(ProcessFileTest, LongestPhoneAndFlagsReachTheOutputs) {
  const std::string phone = "1-" + std::string(60, '5');
  const std::string flags(200, 'x');
  ASSERT_TRUE(run_.out.fon.open(box_.path("NODELIST.FON").string()));
  process(";A header\n,1,N,L,S," + phone + ",2400,CM\n,2,N,L,S,1-555,2400," + flags + "\n");
  run_.out.fon.close();
  EXPECT_EQ(bbs(), e2e::crlf("1 0 2400 N " + phone.substr(0, kFieldLimit) + " L\n2 0 2400 N 1-555 L\n"));
  // The second line is cut to its limit, LF not counted: the flags fill the rest.
  const std::size_t flags_kept = kCompactLineLimit - 1 - std::string(",2,N,L,S,1-555,2400,").size();
  EXPECT_EQ(box_.read("NODELIST.FON"), e2e::crlf("   1    1   1 " + std::string(kPhoneGroupLimit, '5') +
                                                 "   1 2400 L CM\n"
                                                 "   1    2   1 555   1 2400 L " +
                                                 std::string(flags_kept, 'X') + "\n"));
}

// NODELIST.BBS lines as printf gives them: numbers of every width, fields
// up to their limit, and texts past the bounds the line processor keeps.
TEST(BbsLines, AsPrintfGivesThem) {
  e2e::Sandbox box;
  grimvale::Run run;
  ASSERT_TRUE(run.out.bbs.open(box.path("NODELIST.BBS").string()));
  const std::string long_label(20, 'G');
  const std::string long_name(60, 'n');
  const std::string field(kFieldLimit, 'f');
  const std::string_view labels[] = {"", "ZONE ", "REGION ", "IGATE ", long_label};
  const std::string_view names[] = {"", "Board", field, long_name};
  const long numbers[] = {0, 7, -1, 32767, -32768, 99999, 2147483647, -2147483647 - 1};
  std::string expected;
  for (std::size_t i = 0; i < 24; ++i) {
    NodeEntry entry;
    entry.label = labels[i % std::size(labels)];
    entry.number = static_cast<std::int16_t>(numbers[i % 5]);
    entry.cost = static_cast<std::int16_t>(numbers[(i + 1) % 5]);
    entry.baud = static_cast<BaudRate>(numbers[(i + 2) % std::size(numbers)]);
    entry.system_name = names[i % std::size(names)];
    entry.location = names[(i + 1) % std::size(names)];
    entry.phone.assign(i % 3 == 0 ? std::string_view(field) : std::string_view("1-555-0100"));
    write_bbs_line(run, entry);
    char line[512];
    std::snprintf(line, sizeof line, "%s%d %d %d %s %s %s\r\n", std::string(entry.label).c_str(), entry.number,
                  entry.cost, static_cast<int>(entry.baud), std::string(entry.system_name).c_str(),
                  std::string(entry.phone.view()).c_str(), std::string(entry.location).c_str());
    expected += line;
  }
  ASSERT_TRUE(run.out.bbs.close());
  EXPECT_EQ(box.read("NODELIST.BBS"), expected);
}

// NODELIST.FON lines as printf gives them, with numbers on both sides of
// four characters and phone groups on both sides of three (lines within
// them are laid out at fixed columns).
TEST(FonLines, AsPrintfGivesThem) {
  e2e::Sandbox box;
  grimvale::Run run;
  ASSERT_TRUE(run.out.fon.open(box.path("NODELIST.FON").string()));
  const std::int16_t numbers[] = {0, 5, 9999, 10000, -999, -1000, 32767};
  const char* const groups[] = {"1", "44", "555", "5555", "1234567890123456789"};
  const char* const flag_texts[] = {"", "CM,XA", "V32B,V42B,HST,MNP,XA,CM,ZYX,UUCP,ISDN"};
  std::string expected;
  for (std::size_t i = 0; i < 30; ++i) {
    NodeEntry entry;
    ListContext context;
    context.net = numbers[i % std::size(numbers)];
    entry.node = numbers[(i + 2) % std::size(numbers)];
    entry.baud = i % 5 == 0 ? 33600 : numbers[(i + 4) % std::size(numbers)];
    const std::string country = groups[i % std::size(groups)];
    const std::string area = groups[(i + 1) % std::size(groups)];
    const std::string exchange = groups[(i + 3) % std::size(groups)];
    entry.undialled_phone.assign(country + "-" + area + "-" + exchange);
    entry.phone.assign("9,555");  // the dialled number is not the one the groups come from
    entry.route = "LZIHP"[i % 5];
    entry.flags.assign(flag_texts[i % std::size(flag_texts)]);
    write_fon_line(run, entry, context);
    char line[256];
    std::snprintf(line, sizeof line, "%4d %4d %3s %3s %3s %4d %c %s\r\n", context.net, entry.node,
                  country.substr(0, kPhoneGroupLimit).c_str(), area.substr(0, kPhoneGroupLimit).c_str(),
                  exchange.substr(0, kPhoneGroupLimit).c_str(), static_cast<int>(entry.baud), entry.route,
                  entry.flags.empty() ? "-" : std::string(entry.flags.view()).c_str());
    expected += line;
  }
  ASSERT_TRUE(run.out.fon.close());
  EXPECT_EQ(box.read("NODELIST.FON"), expected);
}

}  // namespace
}  // namespace grimvale
