// The configuration reader: keyword table and its first-match rule, address
// forms, per-node lists, dial and cost sections, includes, long lines.
#include "grimvale/config_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "e2e/sandbox.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"

namespace grimvale {

// Entries and rules print as their fields when a comparison fails.
void PrintTo(const ConfigAddress& a, std::ostream* out) { *out << a.zone << ':' << a.net << '/' << a.node; }
// googletest finds these printers by argument-dependent lookup, so they must stay in the namespace
// of the printed types and outside the unnamed one below.
void PrintTo(const CmEntry& e, std::ostream* out) { PrintTo(e.address, out); }
// Shared body of the entry printers that have a value: the address, a blank, then the value, as in
// "1:132/10 1200".
template <typename Entry, typename Value>
void print_entry(const Entry& e, const Value& value, std::ostream* out) {
  PrintTo(e.address, out);
  *out << ' ' << value;
}
void PrintTo(const GateEntry& e, std::ostream* out) { print_entry(e, e.letter, out); }
void PrintTo(const PhoneEntry& e, std::ostream* out) { print_entry(e, e.phone, out); }
void PrintTo(const PasswordEntry& e, std::ostream* out) { print_entry(e, e.password, out); }
void PrintTo(const BaudEntry& e, std::ostream* out) { print_entry(e, e.baud, out); }
// The texts stand in quotes so that an empty match, prefix or suffix can still be seen in a failed
// comparison.
void PrintTo(const DialRule& r, std::ostream* out) {
  *out << '"' << r.match << "\" " << r.match_length << (r.match_is_country_code ? " country" : "") << " \"" << r.prefix
       << "\" \"" << r.suffix << '"';
}
void PrintTo(const CostRule& r, std::ostream* out) {
  *out << '"' << r.match << "\" " << r.match_length << (r.match_is_country_code ? " country " : " ") << r.cost << ' '
       << r.second_cost;
}

namespace {

// One sandbox, one console capture and one Run serve a whole test, so settings made by one read()
// are still there at the next unless the test resets them.
class ConfigReaderTest : public ::testing::Test {
 protected:
  // Reads the text as a configuration file; gives the console output.
  std::string read(const std::string& text, const std::optional<std::string>& first = std::nullopt,
                   const std::optional<std::string>& second = std::nullopt) {
    box_.write_dos_text("GRIMVALE.CFG", text);
    // Must be set before the reader runs, since its messages go to this stream.
    run_.console = console_.stream();
    read_configuration(run_, path("GRIMVALE.CFG"), first, second);
    return console_.text();
  }
  std::string path(const std::string& name) const { return box_.path(name).string(); }
  // The reader prints file names in capitals, so expected messages are built from the whole
  // sandbox path in capitals, directories included.
  std::string upper_path(const std::string& name) const {
    std::string text = path(name);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char in a path may hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  e2e::Sandbox box_;
  testing::ConsoleCapture console_;
  grimvale::Run run_;
};

// Calls the reader directly because the fixture's read() would first create the file.
TEST_F(ConfigReaderTest, MissingFileChangesNothingSilently) {
  run_.console = console_.stream();
  read_configuration(run_, path("NONE.CFG"), std::string("EXTRA.TXT"), std::nullopt);
  EXPECT_EQ(console_.text(), "");
  // The added list EXTRA.TXT was passed in, yet it does not join the chain when the configuration
  // file is missing.
  EXPECT_TRUE(run_.files.empty());
  EXPECT_TRUE(run_.settings.nodelist_bbs);
}

TEST_F(ConfigReaderTest, CommentsAndBlankLinesOnly) {
  const std::string out = read("; a comment\n\n   \n\t; another\n");
  // The blank lines and the indented comments give no "Cannot decipher" message; the file's own
  // heading is all that appears.
  EXPECT_EQ(out, "Processing Configuration File '" + upper_path("GRIMVALE.CFG") + "'\n");
  const Settings defaults;
  EXPECT_EQ(run_.settings.baud_limit, defaults.baud_limit);
  EXPECT_EQ(run_.settings.style, ListStyle::NotSet);
  // -1 means no zone is known, and it stays so until a node line names one.
  EXPECT_EQ(run_.settings.my_zone, -1);
}

// Each line sets one thing; the table's first keyword the line begins with
// wins, whatever follows it.
TEST_F(ConfigReaderTest, KeywordTable) {
  struct Case {
    const char* line;
    // A plain function pointer is enough because none of the lambdas in the table captures
    // anything.
    bool (*check)(const Settings&);
  };
  // Rows with several lines show that a later line overrides an earlier one: "nodelisting" begins
  // with the keyword nodelist and so turns the list back on. Values have edges too: "maxbaud"
  // without a number gives 0, a country code ends at a blank and is cut to nine characters, and a
  // node line without a zone leaves the zone at -1.
  const Case cases[] = {
      {"nonodelist\nnodelisting\n", [](const Settings& s) { return s.nodelist_bbs; }},
      {"nonodelist\n", [](const Settings& s) { return !s.nodelist_bbs; }},
      {"fidouser\n", [](const Settings& s) { return s.style == ListStyle::Complete; }},
      {"gated\ncomplete\n", [](const Settings& s) { return s.style == ListStyle::Complete; }},
      {"opus\nSEADOG\n", [](const Settings& s) { return s.style == ListStyle::Gated; }},
      {"quillon\n", [](const Settings& s) { return s.style == ListStyle::Complete; }},
      {"noroute\n", [](const Settings& s) { return !s.nodelist_fon; }},
      {"noroute\nroute\n", [](const Settings& s) { return s.nodelist_fon; }},
      {"interlist\n", [](const Settings& s) { return s.user_list == UserListMode::AllZones; }},
      {"userlist\n", [](const Settings& s) { return s.user_list == UserListMode::OwnZone; }},
      {"userlist\nnouserlist\n", [](const Settings& s) { return s.user_list == UserListMode::Off; }},
      {"newopus\n", [](const Settings& s) { return s.version6 && !s.version5; }},
      {"Version6\n", [](const Settings& s) { return s.version6; }},
      {"oldopus\n", [](const Settings& s) { return s.version5 && !s.version6; }},
      {"version5\n", [](const Settings& s) { return s.version5; }},
      {"version7\nnoindex\nnopoints\n", [](const Settings& s) { return !s.version5 && !s.version6; }},
      {"quillist\n", [](const Settings& s) { return s.quillist; }},
      {"tbbslist\n", [](const Settings& s) { return s.tbbslist; }},
      {"quickbbslist\n", [](const Settings& s) { return s.quickbbslist; }},
      {"fidoprn\nfidotxt\n", [](const Settings& s) { return s.fidoprn && s.fidotxt; }},
      {"fidoprn\nfidotxt\nnofidolist\n", [](const Settings& s) { return !s.fidoprn && !s.fidotxt; }},
      {"noreport\n", [](const Settings& s) { return !s.report; }},
      {"noreport\nreport\n", [](const Settings& s) { return s.report; }},
      {"usezone\n", [](const Settings& s) { return s.usezone; }},
      {"comments\n", [](const Settings& s) { return s.comments; }},
      {"comments\nnocomments\n", [](const Settings& s) { return !s.comments; }},
      {"nodash\n", [](const Settings& s) { return s.nodash; }},
      {"nodash\ndash\n", [](const Settings& s) { return !s.nodash; }},
      {"maxbaud 2400\n", [](const Settings& s) { return s.baud_limit == 2400; }},
      {"maxbaud 33600\n", [](const Settings& s) { return s.baud_limit == 33600; }},
      {"maxbaud\n", [](const Settings& s) { return s.baud_limit == 0; }},
      {"country 44-  ignored\n", [](const Settings& s) { return s.country_code == "44-"; }},
      {"country 1234567890123\n", [](const Settings& s) { return s.country_code == "123456789"; }},
      {"   NODE 1:132/500 ; this system\n",
       [](const Settings& s) { return s.my_zone == 1 && s.my_net == 132 && s.my_node == 500; }},
      {"node 132/500\n", [](const Settings& s) { return s.my_zone == -1 && s.my_net == 132 && s.my_node == 500; }},
  };
  for (const Case& c : cases) {
    grimvale::Run fresh;
    // Each row starts from default settings. Otherwise the oldopus row, which wants version6 off,
    // would start with it still on from the Version6 row.
    run_.settings = fresh.settings;
    read(c.line);
    EXPECT_TRUE(c.check(run_.settings)) << c.line;
  }
}

TEST_F(ConfigReaderTest, UnsupportedAndUndecipherableLines) {
  // The first seven lines are known keywords that are refused by name, in capitals and without
  // their arguments; the last two match no keyword and are echoed as text.
  const std::string out = read(
      "publist x\ncleanup\nozone\naddr 1:1/1\npoints\nindex\nsindex\n"
      "  frobnicate this\n"
      "wibble ; with a comment\n");
  // An echoed line loses its leading blanks and its comment. "frobnicate this" brings its own line
  // end, but "wibble " was cut at the semicolon, so the output stops after its blank with no
  // newline.
  const std::string expected = "Processing Configuration File '" + upper_path("GRIMVALE.CFG") +
                               "'\n"
                               "PUBLIST statement not supported\n"
                               "CLEANUP statement not supported\n"
                               "OZONE statement not supported\n"
                               "ADDR statement not supported\n"
                               "POINTS statement not supported\n"
                               "INDEX statement not supported\n"
                               "SINDEX statement not supported\n"
                               "Cannot decipher line:\nfrobnicate this\n"
                               "Cannot decipher line:\nwibble ";
  EXPECT_EQ(out, expected);
}

TEST_F(ConfigReaderTest, AddressesWithAndWithoutZone) {
  // The order of lines matters here: the node line supplies the zone and net that later addresses
  // leave out, and does nothing for the phone line above it.
  read(
      "phone 132/42 1-555-555-0142\n"
      "node 1:132/500\n"
      "hub 501\n"
      "gate 2:2/0\n"
      "igate 140/1\n"
      "ogate\n"
      "cm 133/7\n"
      "phone 2:20/3 44-555-0003\n"
      "phone 1:132\n"
      "password 132/9 SeCrEt\n"
      "baud 132/10 1200\n"
      "baud 132/11\n");
  const Settings& s = run_.settings;
  // Entries read before the node line have zone -1; "phone 1:132", "ogate"
  // and "baud 132/11" add none.
  EXPECT_EQ(s.phones, (std::vector<PhoneEntry>{{{-1, 132, 42}, "1-555-555-0142"}, {{2, 20, 3}, "44-555-0003"}}));
  // An entry without a zone matches in every zone.
  EXPECT_NE(find_phone(s, 3, 132, 42), nullptr);

  // "hub 501" takes both zone and net from the node line and becomes 1:132/501, while "igate
  // 140/1" takes the zone alone and becomes 1:140/1. The letter records which keyword made the
  // entry.
  EXPECT_EQ(s.gates, (std::vector<GateEntry>{{{1, 132, 501}, 'H'}, {{2, 2, 0}, 'G'}, {{1, 140, 1}, 'I'}}));

  EXPECT_EQ(s.cms, (std::vector<CmEntry>{{{1, 133, 7}}}));
  EXPECT_TRUE(is_listed_cm(s, 1, 133, 7));
  // This entry was read after the node line and so is bound to zone 1, unlike the first phone
  // entry, whose zone of -1 fits them all.
  EXPECT_FALSE(is_listed_cm(s, 2, 133, 7));

  // A password is stored in small letters with "!" in front, so "SeCrEt" becomes "!secret".
  EXPECT_EQ(s.passwords, (std::vector<PasswordEntry>{{{1, 132, 9}, "!secret"}}));
  // Asserted, not expected, because the next line dereferences the result.
  ASSERT_NE(find_password(s, 1, 132, 9), nullptr);
  EXPECT_EQ(*find_password(s, 1, 132, 9), "!secret");

  EXPECT_EQ(s.bauds, (std::vector<BaudEntry>{{{1, 132, 10}, 1200}}));
}

// Lookups take the first entry in list order that matches, with the index
// built after reading and for a list that grew later.
TEST_F(ConfigReaderTest, LookupsTakeTheFirstMatchInListOrder) {
  read("phone 132/42 1-555-0001\nnode 2:132/500\nphone 132/42 1-555-0002\nphone 1:132/42 1-555-0003\n");
  Settings& s = run_.settings;
  ASSERT_EQ(s.phones.size(), 3u);
  // The first entry has no zone and stands before the exact 2:132/42 entry. List order decides, so
  // a more exact match further down does not win.
  EXPECT_EQ(find_phone(s, 2, 132, 42)->phone, "1-555-0001");
  EXPECT_EQ(find_phone(s, 7, 132, 42)->phone, "1-555-0001");
  EXPECT_EQ(find_phone(s, 2, 132, 43), nullptr);
  // Removing one entry and adding two takes the list from three to four and shifts the old
  // positions, so answers taken from the index built after reading would point at the wrong
  // entries.
  s.phones.erase(s.phones.begin());
  s.phones.push_back(PhoneEntry{ConfigAddress{2, 132, 43}, "1-555-0004"});
  s.phones.push_back(PhoneEntry{ConfigAddress{3, 132, 42}, "1-555-0005"});
  EXPECT_EQ(find_phone(s, 2, 132, 42)->phone, "1-555-0002");
  EXPECT_EQ(find_phone(s, 1, 132, 42)->phone, "1-555-0003");
  EXPECT_EQ(find_phone(s, 2, 132, 43)->phone, "1-555-0004");
  // The entry without a zone is gone, so a zone that no entry names now finds nothing.
  EXPECT_EQ(find_phone(s, 4, 132, 42), nullptr);
}

// The rule index gives the same first match as trying every rule in order.
TEST(RuleLookup, IndexAgreesWithTryingEveryRule) {
  Settings s;
  s.country_code = "1-";
  // "1-555-" appears twice to show that the earlier of two equal rules is returned, and "x-ext"
  // and "X-" differ in case to compare case handling with the plain search.
  const char* const texts[] = {"1-555-555-", "1-555-", "1-555-5", "44-", "1-800-",
                               "1-555-",     "x-ext",  "X-",      "9",   "1-555-123-45"};
  for (const char* text : texts) {
    DialRule rule;
    rule.match = text;
    rule.match_length = rule.match.size();
    s.dial_rules.push_back(rule);
    // True once: the catch-all added here makes the size 5, so it stands right after "44-" with
    // further rules behind it.
    if (s.dial_rules.size() == 4) {  // a catch-all in the middle, then one with an empty text
      DialRule catch_all;
      catch_all.match_is_country_code = true;
      // Two characters of the country code are compared, not of the rule's own text, which stays
      // empty.
      catch_all.match_length = 2;
      s.dial_rules.push_back(catch_all);
    }
  }
  // Includes an empty number and ones shorter than many of the rules, such as "1-55".
  const char* const phones[] = {
      "1-555-555-0142", "1-555-123-4567", "1-555-5", "1-55",        "44-20-555", "X-EXT-1", "x-1", "9,1-555", "",
      "1-800-555",      "2-555",          "1",       "1-555-123-45"};
  // The reference search. It reads the country code at each call, so the same rules can be tried
  // again after the code changes.
  const auto linear = [&](std::string_view phone) -> const DialRule* {
    for (const DialRule& rule : s.dial_rules) {
      const std::string& match = rule.match_is_country_code ? s.country_code : rule.match;
      if (prefix_matches(phone, match, rule.match_length)) return &rule;
    }
    return nullptr;
  };
  s.build_lookup_indexes();
  for (const char* country : {"1-", "44", "9"}) {
    // The index is deliberately not rebuilt after this change: the catch-all has to follow the
    // current country code. "9" is also shorter than the catch-all's length of 2.
    s.country_code = country;
    // Compares addresses, not contents, so returning the second of two equal rules would fail.
    for (const char* phone : phones) EXPECT_EQ(find_dial_rule(s, phone), linear(phone)) << phone << " " << country;
  }
  DialRule everything;
  s.dial_rules.insert(s.dial_rules.begin() + 2, everything);  // matches every number
  // The insert moved the rules behind it and may have moved the whole vector, so the index has to
  // be built again.
  s.build_lookup_indexes();
  for (const char* phone : phones) {
    EXPECT_EQ(find_dial_rule(s, phone), linear(phone)) << phone;
    // The rule at position 2 accepts all numbers, so the result is that rule or one of the two
    // before it, and no later rule can be reached.
    EXPECT_LE(find_dial_rule(s, phone) - s.dial_rules.data(), 2) << phone;
  }
}

// The filter that spares a line its five lookups never says "none" for an
// address some list holds, and says it for most others.
TEST(EntryFilter, NeverMissesAListedAddress) {
  Settings s;
  // One entry in each of the five lists, so that a list left out of the filter shows up. The
  // values include an entry without a zone, a negative net and the largest 16-bit node.
  s.gates.push_back(GateEntry{ConfigAddress{1, 140, 1}, 'G'});
  s.phones.push_back(PhoneEntry{ConfigAddress{1, 132, 3}, "1-555"});
  s.passwords.push_back(PasswordEntry{ConfigAddress{-1, 2401, 0}, "!pw"});
  s.cms.push_back(CmEntry{ConfigAddress{2, -5, 32767}});
  s.bauds.push_back(BaudEntry{ConfigAddress{1, 132, 1}, 33600});
  s.build_lookup_indexes();
  // Net and node without a zone, as the filter takes them: it may pass an address whose zone does
  // not fit, which the lookups then sort out.
  const std::pair<int, int> listed[] = {{140, 1}, {132, 3}, {2401, 0}, {-5, 32767}, {132, 1}};
  for (const auto& [net, node] : listed) {
    EXPECT_TRUE(s.may_have_entry(static_cast<std::int16_t>(net), static_cast<std::int16_t>(node)))
        << net << "/" << node;
  }
  // Nets 1 to 100 with nodes 0 to 99 make 10000 addresses, none of them listed above.
  int said_none = 0;
  for (int net = 1; net <= 100; ++net) {
    for (int node = 0; node < 100; ++node)
      said_none += s.may_have_entry(static_cast<std::int16_t>(net), static_cast<std::int16_t>(node)) ? 0 : 1;
  }
  // A needless "maybe" costs a lookup but gives no wrong answer, so up to 99 of them are accepted.
  EXPECT_GT(said_none, 9900);
  // A list that has grown since it was indexed: every address may be in it.
  s.bauds.push_back(BaudEntry{ConfigAddress{1, 7, 7}, 2400});
  EXPECT_TRUE(s.may_have_entry(7, 7));
  // 8/8 is in no list. It still gets "maybe" because the filter no longer covers the baud list,
  // and a "none" could hide an entry.
  EXPECT_TRUE(s.may_have_entry(8, 8));
}

TEST_F(ConfigReaderTest, AddedListsJoinTheChainInOrder) {
  read("pvtlist private.lst\nmylist mine.lst\nmylist\n", std::string("FIRST.LST"), std::string("SECOND.LST"));
  // Two lists passed in and two from the file; the last mylist line has no name and adds nothing.
  ASSERT_EQ(run_.files.size(), 4u);
  EXPECT_EQ(run_.files[0].name, "FIRST.LST");
  EXPECT_TRUE(run_.files[0].is_private);
  EXPECT_EQ(run_.files[1].name, "SECOND.LST");
  EXPECT_TRUE(run_.files[1].is_private);
  EXPECT_EQ(run_.files[2].name, "PRIVATE.LST");
  EXPECT_TRUE(run_.files[2].is_private);
  EXPECT_EQ(run_.files[3].name, "MINE.LST");
  // mylist adds an ordinary list; pvtlist and the two lists passed in are marked private.
  EXPECT_FALSE(run_.files[3].is_private);
}

TEST_F(ConfigReaderTest, DialSectionWithCatchAllRule) {
  read(
      "country 1-\n"
      "dial 9/# 9,011-/*\n"
      "  1-555-555- /   ; local calls\n"
      "  1-800- 8/w\n"
      "\n"
      "  END\n"
      "nodash\n");
  const Settings& s = run_.settings;
  // match, match length, matched through the country code, prefix, suffix
  const std::vector<DialRule> rules{
      {"1-555-555-", 10, false, "", ""}, {"1-800-", 6, false, "8", "w"}, {"", 2, true, "91-", "#"}};  // the catch-all
  // The catch-all goes behind the listed rules, or it would take their numbers. Its prefix "91-"
  // is the 9 of the dial line joined to the country code "1-", and its length 2 is the length of
  // that code.
  ASSERT_EQ(s.dial_rules, rules);
  EXPECT_EQ(s.international_prefix, "9,011-");
  EXPECT_EQ(s.international_suffix, "*");
  EXPECT_TRUE(s.nodash);  // the section ended at its end line
  EXPECT_EQ(find_dial_rule(s, "1-555-555-0142"), &s.dial_rules[0]);
  // Fits neither listed rule but begins with "1-", so it falls to the catch-all.
  EXPECT_EQ(find_dial_rule(s, "1-555-123-4567"), &s.dial_rules[2]);
  // No rule fits a foreign number; the caller gets null and not the catch-all.
  EXPECT_EQ(find_dial_rule(s, "44-20-555-1234"), nullptr);
}

TEST_F(ConfigReaderTest, CostSectionEndsOnlyAtAnUnindentedEnd) {
  // The first number of a cost line is for rules without a cost and for the section's catch-all;
  // the second becomes the default cost. The first section has an end at the left margin, the
  // second does not.
  read(
      "country 1-\n"
      "cost 30 100\n"
      "1-555-555- 0 5\n"
      "  1-800-\n"
      "end\n"
      "cost 7 8\n"
      "1-900- 99\n"
      "  end\n"
      "nodash\n");
  const Settings& s = run_.settings;
  // match, match length, matched through the country code, cost, second cost;
  // a rule without a cost takes the cost line's first number.
  const std::vector<CostRule> rules{{"1-555-555-", 10, false, 0, 5},
                                    {"1-800-", 6, false, 30, 0},
                                    {"", 2, true, 30, 0},  // the first section's catch-all
                                    {"1-900-", 6, false, 99, 0},
                                    // The indented end is a rule, and the section runs to the end of the file.
                                    {"end", 3, false, 7, 0},
                                    {"nodash", 6, false, 7, 0},
                                    {"", 2, true, 7, 0}};
  EXPECT_EQ(s.cost_rules, rules);
  // The nodash line was taken as a cost rule, so it never reached the keyword table.
  EXPECT_FALSE(s.nodash);
  // Each cost line sets the default again: 100 from the first, then 8 from the second.
  EXPECT_EQ(s.default_cost, 8);
}

TEST_F(ConfigReaderTest, CountryChangedAfterSectionsMovesTheCatchAll) {
  read("country 1-\ndial 9\nend\ncost 30 100\nend\ncountry 44\n");
  const Settings& s = run_.settings;
  // The catch-all compares with the country code in force at the lookup, now "44", so numbers
  // beginning with "1-" no longer fit.
  EXPECT_EQ(find_dial_rule(s, "1-555"), nullptr);
  ASSERT_EQ(find_dial_rule(s, "44-555"), &s.dial_rules.back());
  // The prefix, unlike the match, was fixed when the section was read: it still holds the old code
  // "1-".
  EXPECT_EQ(s.dial_rules.back().prefix, "91-");
  EXPECT_EQ(find_cost_rule(s, "44-555"), &s.cost_rules.back());
}

TEST_F(ConfigReaderTest, IncludeContinuesWithTheIncludingFile) {
  box_.write_dos_text("PART.CFG", "noroute\n");
  // The words after the first file name are ignored, and the second include names a file that does
  // not exist.
  const std::string out =
      read("include " + path("PART.CFG") + "  trailing words\ninclude " + path("NONE.CFG") + "\nnodash\n");
  const std::string main_name = upper_path("GRIMVALE.CFG");
  // The missing file gets no "Processing" line, but the "Continuing" line is printed all the same,
  // so it appears twice.
  EXPECT_EQ(out, "Processing Configuration File '" + main_name + "'\n" + "Processing Configuration File '" +
                     upper_path("PART.CFG") + "'\n" + "Continuing Processing on File '" + main_name + "'\n" +
                     "Continuing Processing on File '" + main_name + "'\n");
  EXPECT_FALSE(run_.settings.nodelist_fon);
  // Read after both includes, which shows that a missing include does not stop the file that names
  // it.
  EXPECT_TRUE(run_.settings.nodash);
}

TEST_F(ConfigReaderTest, IncludeCycleEndsWithAClearMessage) {
  // The file includes itself from its second line, so the depth grows until the reader's limit of
  // 16 stops it.
  box_.write_dos_text("LOOP.CFG", "nodash\ninclude " + path("LOOP.CFG") + "\n");
  try {
    read("include " + path("LOOP.CFG") + "\n");
    // Reached when read() returns normally; the run is expected to end by a thrown ProgramEnd
    // instead.
    FAIL() << "the include cycle did not end the run";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  const std::string out = console_.text();
  EXPECT_NE(
      out.find("Include files nested more than 16 deep at line 2 of '" + upper_path("LOOP.CFG") + "' - Exiting\n"),
      std::string::npos)
      << out;
}

TEST_F(ConfigReaderTest, LongLinesAreReadInPieces) {
  // 126 characters make the first piece; the rest is a line of its own.
  const std::string out = read("nonodelist" + std::string(116, ' ') + "noroute\n");
  EXPECT_FALSE(run_.settings.nodelist_bbs);
  EXPECT_FALSE(run_.settings.nodelist_fon);
  EXPECT_EQ(out.find("Cannot decipher"), std::string::npos);
  // 12 characters and 114 blanks again make 126, so "xyz" is read as a line of its own and
  // reported, not taken as trailing text of the maxbaud line.
  const std::string split = read("maxbaud 1200" + std::string(114, ' ') + "xyz\n");
  EXPECT_NE(split.find("Cannot decipher line:\nxyz\n"), std::string::npos);
}

}  // namespace
}  // namespace grimvale
