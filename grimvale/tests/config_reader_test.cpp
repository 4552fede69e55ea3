// The configuration reader: keyword table and its first-match rule, address
// forms, per-node lists, dial and cost sections, includes, long lines.
#include "grimvale/config_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "e2e/sandbox.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"

namespace grimvale {
namespace {

class ConfigReaderTest : public ::testing::Test {
 protected:
  // Reads the text as a configuration file; gives the console output.
  std::string read(const std::string& text, const std::optional<std::string>& first = std::nullopt,
                   const std::optional<std::string>& second = std::nullopt) {
    box_.write_dos_text("GRIMVALE.CFG", text);
    run_.console = console_.stream();
    read_configuration(run_, path("GRIMVALE.CFG"), first, second);
    return console_.text();
  }
  std::string path(const std::string& name) const { return box_.path(name).string(); }
  std::string upper_path(const std::string& name) const {
    std::string text = path(name);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  e2e::Sandbox box_;
  testing::ConsoleCapture console_;
  grimvale::Run run_;
};

TEST_F(ConfigReaderTest, MissingFileChangesNothingSilently) {
  run_.console = console_.stream();
  read_configuration(run_, path("NONE.CFG"), std::string("EXTRA.TXT"), std::nullopt);
  EXPECT_EQ(console_.text(), "");
  EXPECT_TRUE(run_.files.empty());
  EXPECT_TRUE(run_.settings.nodelist_bbs);
}

TEST_F(ConfigReaderTest, CommentsAndBlankLinesOnly) {
  const std::string out = read("; a comment\n\n   \n\t; another\n");
  EXPECT_EQ(out, "Processing Configuration File '" + upper_path("GRIMVALE.CFG") + "'\n");
  const Settings defaults;
  EXPECT_EQ(run_.settings.baud_limit, defaults.baud_limit);
  EXPECT_EQ(run_.settings.style, ListStyle::NotSet);
  EXPECT_EQ(run_.settings.my_zone, -1);
}

// Each line sets one thing; the table's first keyword the line begins with
// wins, whatever follows it.
TEST_F(ConfigReaderTest, KeywordTable) {
  struct Case {
    const char* line;
    bool (*check)(const Settings&);
  };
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
    run_.settings = fresh.settings;
    read(c.line);
    EXPECT_TRUE(c.check(run_.settings)) << c.line;
  }
}

TEST_F(ConfigReaderTest, UnsupportedAndUndecipherableLines) {
  const std::string out = read(
      "publist x\ncleanup\nozone\naddr 1:1/1\npoints\nindex\nsindex\n"
      "  frobnicate this\n"
      "wibble ; with a comment\n");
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
  ASSERT_EQ(s.phones.size(), 2u);
  EXPECT_EQ(s.phones[0].address.zone, -1);
  EXPECT_EQ(s.phones[0].address.net, 132);
  EXPECT_EQ(s.phones[0].address.node, 42);
  EXPECT_EQ(s.phones[0].phone, "1-555-555-0142");
  EXPECT_EQ(s.phones[1].address.zone, 2);
  EXPECT_EQ(s.phones[1].phone, "44-555-0003");
  // An entry without a zone matches in every zone.
  EXPECT_NE(find_phone(s, 3, 132, 42), nullptr);

  ASSERT_EQ(s.gates.size(), 3u);
  EXPECT_EQ(s.gates[0].letter, 'H');
  EXPECT_EQ(s.gates[0].address.zone, 1);
  EXPECT_EQ(s.gates[0].address.net, 132);
  EXPECT_EQ(s.gates[0].address.node, 501);
  EXPECT_EQ(s.gates[1].letter, 'G');
  EXPECT_EQ(s.gates[1].address.zone, 2);
  EXPECT_EQ(s.gates[1].address.net, 2);
  EXPECT_EQ(s.gates[1].address.node, 0);
  EXPECT_EQ(s.gates[2].letter, 'I');
  EXPECT_EQ(s.gates[2].address.zone, 1);
  EXPECT_EQ(s.gates[2].address.net, 140);

  ASSERT_EQ(s.cms.size(), 1u);
  EXPECT_TRUE(is_listed_cm(s, 1, 133, 7));
  EXPECT_FALSE(is_listed_cm(s, 2, 133, 7));

  ASSERT_EQ(s.passwords.size(), 1u);
  EXPECT_EQ(s.passwords[0].password, "!secret");
  ASSERT_NE(find_password(s, 1, 132, 9), nullptr);
  EXPECT_EQ(*find_password(s, 1, 132, 9), "!secret");

  ASSERT_EQ(s.bauds.size(), 1u);
  EXPECT_EQ(s.bauds[0].baud, 1200);
}

// Lookups take the first entry in list order that matches, with the index
// built after reading and for a list that grew later.
TEST_F(ConfigReaderTest, LookupsTakeTheFirstMatchInListOrder) {
  read("phone 132/42 1-555-0001\nnode 2:132/500\nphone 132/42 1-555-0002\nphone 1:132/42 1-555-0003\n");
  Settings& s = run_.settings;
  ASSERT_EQ(s.phones.size(), 3u);
  EXPECT_EQ(find_phone(s, 2, 132, 42)->phone, "1-555-0001");
  EXPECT_EQ(find_phone(s, 7, 132, 42)->phone, "1-555-0001");
  EXPECT_EQ(find_phone(s, 2, 132, 43), nullptr);
  s.phones.erase(s.phones.begin());
  s.phones.push_back(PhoneEntry{ConfigAddress{2, 132, 43}, "1-555-0004"});
  s.phones.push_back(PhoneEntry{ConfigAddress{3, 132, 42}, "1-555-0005"});
  EXPECT_EQ(find_phone(s, 2, 132, 42)->phone, "1-555-0002");
  EXPECT_EQ(find_phone(s, 1, 132, 42)->phone, "1-555-0003");
  EXPECT_EQ(find_phone(s, 2, 132, 43)->phone, "1-555-0004");
  EXPECT_EQ(find_phone(s, 4, 132, 42), nullptr);
}

// The rule index gives the same first match as trying every rule in order.
TEST(RuleLookup, IndexAgreesWithTryingEveryRule) {
  Settings s;
  s.country_code = "1-";
  const char* const texts[] = {"1-555-555-", "1-555-", "1-555-5", "44-", "1-800-", "1-555-",
                               "x-ext", "X-", "9", "1-555-123-45"};
  for (const char* text : texts) {
    DialRule rule;
    rule.match = text;
    rule.match_length = rule.match.size();
    s.dial_rules.push_back(rule);
    if (s.dial_rules.size() == 4) {  // a catch-all in the middle, then one with an empty text
      DialRule catch_all;
      catch_all.match_is_country_code = true;
      catch_all.match_length = 2;
      s.dial_rules.push_back(catch_all);
    }
  }
  const char* const phones[] = {"1-555-555-0142", "1-555-123-4567", "1-555-5", "1-55", "44-20-555", "X-EXT-1",
                                "x-1", "9,1-555", "", "1-800-555", "2-555", "1", "1-555-123-45"};
  const auto linear = [&](std::string_view phone) -> const DialRule* {
    for (const DialRule& rule : s.dial_rules) {
      const std::string& match = rule.match_is_country_code ? s.country_code : rule.match;
      if (prefix_matches(phone, match, rule.match_length)) return &rule;
    }
    return nullptr;
  };
  s.build_lookup_indexes();
  for (const char* country : {"1-", "44", "9"}) {
    s.country_code = country;
    for (const char* phone : phones) EXPECT_EQ(find_dial_rule(s, phone), linear(phone)) << phone << " " << country;
  }
  DialRule everything;
  s.dial_rules.insert(s.dial_rules.begin() + 2, everything);  // matches every number
  s.build_lookup_indexes();
  for (const char* phone : phones) {
    EXPECT_EQ(find_dial_rule(s, phone), linear(phone)) << phone;
    EXPECT_LE(find_dial_rule(s, phone) - s.dial_rules.data(), 2) << phone;
  }
}

// The filter that spares a line its five lookups never says "none" for an
// address some list holds, and says it for most others.
TEST(EntryFilter, NeverMissesAListedAddress) {
  Settings s;
  s.gates.push_back(GateEntry{ConfigAddress{1, 140, 1}, 'G'});
  s.phones.push_back(PhoneEntry{ConfigAddress{1, 132, 3}, "1-555"});
  s.passwords.push_back(PasswordEntry{ConfigAddress{-1, 2401, 0}, "!pw"});
  s.cms.push_back(CmEntry{ConfigAddress{2, -5, 32767}});
  s.bauds.push_back(BaudEntry{ConfigAddress{1, 132, 1}, 33600});
  s.build_lookup_indexes();
  const std::pair<int, int> listed[] = {{140, 1}, {132, 3}, {2401, 0}, {-5, 32767}, {132, 1}};
  for (const auto& [net, node] : listed) {
    EXPECT_TRUE(s.may_have_entry(static_cast<std::int16_t>(net), static_cast<std::int16_t>(node))) << net << "/" << node;
  }
  int said_none = 0;
  for (int net = 1; net <= 100; ++net) {
    for (int node = 0; node < 100; ++node) said_none += s.may_have_entry(static_cast<std::int16_t>(net), static_cast<std::int16_t>(node)) ? 0 : 1;
  }
  EXPECT_GT(said_none, 9900);
  // A list that has grown since it was indexed: every address may be in it.
  s.bauds.push_back(BaudEntry{ConfigAddress{1, 7, 7}, 2400});
  EXPECT_TRUE(s.may_have_entry(7, 7));
  EXPECT_TRUE(s.may_have_entry(8, 8));
}

TEST_F(ConfigReaderTest, AddedListsJoinTheChainInOrder) {
  read("pvtlist private.lst\nmylist mine.lst\nmylist\n", std::string("FIRST.LST"), std::string("SECOND.LST"));
  ASSERT_EQ(run_.files.size(), 4u);
  EXPECT_EQ(run_.files[0].name, "FIRST.LST");
  EXPECT_TRUE(run_.files[0].is_private);
  EXPECT_EQ(run_.files[1].name, "SECOND.LST");
  EXPECT_TRUE(run_.files[1].is_private);
  EXPECT_EQ(run_.files[2].name, "PRIVATE.LST");
  EXPECT_TRUE(run_.files[2].is_private);
  EXPECT_EQ(run_.files[3].name, "MINE.LST");
  EXPECT_FALSE(run_.files[3].is_private);
}

TEST_F(ConfigReaderTest, DialSectionWithCatchAllRule) {
  read("country 1-\n"
       "dial 9/# 9,011-/*\n"
       "  1-555-555- /   ; local calls\n"
       "  1-800- 8/w\n"
       "\n"
       "  END\n"
       "nodash\n");
  const Settings& s = run_.settings;
  ASSERT_EQ(s.dial_rules.size(), 3u);
  EXPECT_EQ(s.dial_rules[0].match, "1-555-555-");
  EXPECT_EQ(s.dial_rules[0].match_length, 10u);
  EXPECT_EQ(s.dial_rules[0].prefix, "");
  EXPECT_EQ(s.dial_rules[0].suffix, "");
  EXPECT_EQ(s.dial_rules[1].prefix, "8");
  EXPECT_EQ(s.dial_rules[1].suffix, "w");
  EXPECT_TRUE(s.dial_rules[2].match_is_country_code);
  EXPECT_EQ(s.dial_rules[2].match_length, 2u);
  EXPECT_EQ(s.dial_rules[2].prefix, "91-");
  EXPECT_EQ(s.dial_rules[2].suffix, "#");
  EXPECT_EQ(s.international_prefix, "9,011-");
  EXPECT_EQ(s.international_suffix, "*");
  EXPECT_TRUE(s.nodash);  // the section ended at its end line
  EXPECT_EQ(find_dial_rule(s, "1-555-555-0142"), &s.dial_rules[0]);
  EXPECT_EQ(find_dial_rule(s, "1-555-123-4567"), &s.dial_rules[2]);
  EXPECT_EQ(find_dial_rule(s, "44-20-555-1234"), nullptr);
}

TEST_F(ConfigReaderTest, CostSectionEndsOnlyAtAnUnindentedEnd) {
  read("country 1-\n"
       "cost 30 100\n"
       "1-555-555- 0 5\n"
       "  1-800-\n"
       "end\n"
       "cost 7 8\n"
       "1-900- 99\n"
       "  end\n"
       "nodash\n");
  const Settings& s = run_.settings;
  ASSERT_EQ(s.cost_rules.size(), 7u);
  EXPECT_EQ(s.cost_rules[0].cost, 0);
  EXPECT_EQ(s.cost_rules[0].second_cost, 5);
  EXPECT_EQ(s.cost_rules[1].match, "1-800-");
  EXPECT_EQ(s.cost_rules[1].cost, 30);
  EXPECT_EQ(s.cost_rules[1].second_cost, 0);
  EXPECT_TRUE(s.cost_rules[2].match_is_country_code);
  EXPECT_EQ(s.cost_rules[2].cost, 30);
  // The indented end is a rule, and the section runs to the end of the file.
  EXPECT_EQ(s.cost_rules[4].match, "end");
  EXPECT_EQ(s.cost_rules[4].cost, 7);
  EXPECT_EQ(s.cost_rules[5].match, "nodash");
  EXPECT_FALSE(s.nodash);
  EXPECT_EQ(s.cost_rules[6].cost, 7);
  EXPECT_EQ(s.default_cost, 8);
}

TEST_F(ConfigReaderTest, CountryChangedAfterSectionsMovesTheCatchAll) {
  read("country 1-\ndial 9\nend\ncost 30 100\nend\ncountry 44\n");
  const Settings& s = run_.settings;
  EXPECT_EQ(find_dial_rule(s, "1-555"), nullptr);
  ASSERT_EQ(find_dial_rule(s, "44-555"), &s.dial_rules.back());
  EXPECT_EQ(s.dial_rules.back().prefix, "91-");
  EXPECT_EQ(find_cost_rule(s, "44-555"), &s.cost_rules.back());
}

TEST_F(ConfigReaderTest, IncludeContinuesWithTheIncludingFile) {
  box_.write_dos_text("PART.CFG", "noroute\n");
  const std::string out = read("include " + path("PART.CFG") + "  trailing words\ninclude " + path("NONE.CFG") +
                               "\nnodash\n");
  const std::string main_name = upper_path("GRIMVALE.CFG");
  EXPECT_EQ(out, "Processing Configuration File '" + main_name + "'\n" + "Processing Configuration File '" +
                     upper_path("PART.CFG") + "'\n" + "Continuing Processing on File '" + main_name + "'\n" +
                     "Continuing Processing on File '" + main_name + "'\n");
  EXPECT_FALSE(run_.settings.nodelist_fon);
  EXPECT_TRUE(run_.settings.nodash);
}

TEST_F(ConfigReaderTest, IncludeCycleEndsWithAClearMessage) {
  box_.write_dos_text("LOOP.CFG", "nodash\ninclude " + path("LOOP.CFG") + "\n");
  try {
    read("include " + path("LOOP.CFG") + "\n");
    FAIL() << "the include cycle did not end the run";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  const std::string out = console_.text();
  EXPECT_NE(out.find("Include files nested more than 16 deep at line 2 of '" + upper_path("LOOP.CFG") +
                     "' - Exiting\n"),
            std::string::npos)
      << out;
}

TEST_F(ConfigReaderTest, LongLinesAreReadInPieces) {
  // 126 characters make the first piece; the rest is a line of its own.
  const std::string out = read("nonodelist" + std::string(116, ' ') + "noroute\n");
  EXPECT_FALSE(run_.settings.nodelist_bbs);
  EXPECT_FALSE(run_.settings.nodelist_fon);
  EXPECT_EQ(out.find("Cannot decipher"), std::string::npos);
  const std::string split = read("maxbaud 1200" + std::string(114, ' ') + "xyz\n");
  EXPECT_NE(split.find("Cannot decipher line:\nxyz\n"), std::string::npos);
}

}  // namespace
}  // namespace grimvale
