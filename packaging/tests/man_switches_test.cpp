// The switches each man page lists are exactly the switches its program
// accepts, so that page and program cannot drift apart. The page's list is
// read from the OPTIONS section of its roff source; the program's is found by
// running it: with every candidate letter where the program rejects unknown
// switches aloud (grimvale, corvane, sequara), or from the usage text where it
// ignores them (tessaron) or prints its options on request (snoopserve).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace {

using Switches = std::set<std::string>;

// A switch as the tests compare them: a letter switch by its lower-case letter
// (or sign, as "#", "?" and corvane's "+"), a long option by its whole name.
std::string switch_key(const std::string& tag) {
  if (tag.rfind("--", 0) == 0) return tag;
  if (tag[0] == '+') return "+";
  if (tag.size() < 2) return tag;
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(tag[1]))));
}

// The arguments of a roff macro line such as `.BI \-C conf` or
// `.BR \-p ", " \-\-pipe " \fIname\fP"`, split at blanks outside double quotes,
// with font changes and escaped hyphens taken out.
std::vector<std::string> macro_arguments(const std::string& line) {
  static const std::regex font_change(R"(\\f[BIRP])");
  const std::string text = std::regex_replace(line, font_change, "");
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool in_argument = false;
  for (std::size_t i = text.find(' '); i != std::string::npos && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (c == ' ' && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      current += '-';
      in_argument = true;
      ++i;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

// The switches listed in the OPTIONS section of a man page: the words of the
// tags of its .TP and .TQ items that begin with -, / or +.
Switches listed_switches(std::istream& page) {
  Switches listed;
  bool in_options = false;
  bool tag_next = false;
  std::string line;
  while (std::getline(page, line)) {
    if (line.rfind(".SH", 0) == 0) {
      in_options = line.find("OPTIONS") != std::string::npos;
      continue;
    }
    if (!in_options) continue;
    if (line == ".TP" || line == ".TQ") {
      tag_next = true;
      continue;
    }
    if (tag_next) {
      tag_next = false;
      for (const std::string& tag : macro_arguments(line)) {
        if (!tag.empty() && (tag[0] == '-' || tag[0] == '/' || tag[0] == '+')) listed.insert(switch_key(tag));
      }
    }
  }
  return listed;
}

Switches listed_switches_of(const std::string& program) {
  std::ifstream page(std::string(VELMORA_SOURCE_DIR) + "/packaging/man/" + program + ".1");
  EXPECT_TRUE(page) << "no man page for " << program;
  return listed_switches(page);
}

// The candidates tried on programs that name unknown switches aloud.
[[maybe_unused]] std::vector<char> candidate_letters(const std::string& extra) {
  std::vector<char> letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  letters.insert(letters.end(), extra.begin(), extra.end());
  return letters;
}

// The switches the program accepts: those of the candidates for which a run
// with `arguments(candidate)` does not print `rejection(candidate)`.
template <typename Arguments, typename Rejection>
Switches accepted_by_probing(const std::string& program, const std::vector<char>& candidates, Arguments arguments,
                             Rejection rejection) {
  Switches accepted;
  for (char c : candidates) {
    e2e::Sandbox box;
    const e2e::RunResult result = box.run(program, {.args = arguments(c)});
    const std::string output = result.out + result.err;
    if (output.find(rejection(c)) == std::string::npos) accepted.insert(std::string(1, c));
  }
  return accepted;
}

// The switches named in a usage text, as keys: -X (and X of -O|R), --name.
Switches switches_in_text(const std::string& text) {
  Switches found;
  static const std::regex letter(R"((?:^|[\s\[|])-([A-Za-z#?]))");
  static const std::regex alternative(R"(\|([A-Za-z])\])");
  static const std::regex long_option(R"(--[a-z][a-z-]*)");
  for (std::sregex_iterator m(text.begin(), text.end(), letter), end; m != end; ++m)
    found.insert(switch_key("-" + (*m)[1].str()));
  for (std::sregex_iterator m(text.begin(), text.end(), alternative), end; m != end; ++m)
    found.insert(switch_key("-" + (*m)[1].str()));
  for (std::sregex_iterator m(text.begin(), text.end(), long_option), end; m != end; ++m) found.insert(m->str());
  return found;
}

// --help and --version, which every program answers when given alone, if
// this one does.
Switches standard_requests(const std::string& program) {
  Switches answered;
  for (const char* request : {"--help", "--version"}) {
    e2e::Sandbox box;
    const e2e::RunResult result = box.run(program, {.args = {request}, .unset_env = {"DISPLAY"}});
    if (result.status == 0 && result.err.empty() && !result.out.empty()) answered.insert(request);
  }
  return answered;
}

Switches with_requests(Switches switches, const std::string& program) {
  switches.merge(standard_requests(program));
  return switches;
}

TEST(ManPageSwitchList, ReadsEveryTagFormOfTheOptionsSection) {
  std::istringstream page(
      ".SH SYNOPSIS\n.TP\n.B \\-z\n"
      ".SH OPTIONS\n"
      ".TP\n.BI /c file\n"
      ".TP\n.BR \\-F [\\fIn\\fP]\n"
      ".TP\n.B \\-#\n"
      ".TQ\n.B \\-?\n"
      ".TP\n.BI + areas.bbs\n"
      ".TP\n.BI \\-\\-greeting \" text\"\n"
      ".TP\n.BR \\-p \", \" \\-\\-pipe \" \\fIname\\fP\"\n"
      ".TP\n.I pipe-name\n"
      ".SH FILES\n.TP\n.B \\-y\n");
  EXPECT_EQ(listed_switches(page), (Switches{"c", "f", "#", "?", "+", "--greeting", "p", "--pipe"}));
}

TEST(ManPageSwitchList, UsageTextsGiveTheirSwitches) {
  EXPECT_EQ(switches_in_text("Tessaron archive [-Cconf] [-D] [-F[n]] [-#] [-Maddr] [-N]\n"
                             "                 [-O|R] [-Q] [-I] [filename [filename...]]\n"),
            (Switches{"c", "d", "f", "#", "m", "n", "o", "r", "q", "i"}));
  EXPECT_EQ(switches_in_text("usage: snoopserve [--pipe NAME] [--follow FILE]\n  -h, --help  this text\n"),
            (Switches{"--pipe", "--follow", "--help", "h"}));
}

TEST(ManPageSwitches, Grimvale) {
#ifdef GRIMVALE_BIN
  const Switches accepted = accepted_by_probing(
      GRIMVALE_BIN, candidate_letters(""), [](char c) { return std::vector<std::string>{std::string("/") + c + "X"}; },
      [](char c) { return std::string("Don't understand /") + c + "X"; });
  EXPECT_EQ(listed_switches_of("grimvale"), with_requests(accepted, GRIMVALE_BIN));
#else
  GTEST_SKIP() << "skipped: grimvale is not part of this build";
#endif
}

TEST(ManPageSwitches, Corvane) {
#ifdef CORVANE_BIN
  // A switch corvane does not know is taken as an area name.
  const Switches accepted = accepted_by_probing(
      CORVANE_BIN, candidate_letters("+"),
      [](char c) { return std::vector<std::string>{c == '+' ? "+X" : std::string("-") + c}; },
      [](char c) { return "Unknown Area Name '" + (c == '+' ? std::string("+X") : std::string("-") + c) + "'"; });
  EXPECT_EQ(listed_switches_of("corvane"), with_requests(accepted, CORVANE_BIN));
#else
  GTEST_SKIP() << "skipped: corvane is not part of this build";
#endif
}

TEST(ManPageSwitches, Sequara) {
#ifdef SEQUARA_BIN
  // Enough arguments after the switch for -D and -N; the last is the area.
  const Switches accepted = accepted_by_probing(
      SEQUARA_BIN, candidate_letters("?#"),
      [](char c) {
        return std::vector<std::string>{std::string("-") + c, "1", "2", "NOAREA"};
      },
      [](char c) { return std::string("Unknown option '-") + c + "'"; });
  EXPECT_EQ(listed_switches_of("sequara"), with_requests(accepted, SEQUARA_BIN));
#else
  GTEST_SKIP() << "skipped: sequara is not part of this build";
#endif
}

TEST(ManPageSwitches, Tessaron) {
#ifdef TESSARON_BIN
  // tessaron ignores letters it does not know, so its usage text is the list.
  e2e::Sandbox box;
  const e2e::RunResult usage = box.run(TESSARON_BIN, {.args = {"?"}});
  EXPECT_EQ(usage.status, 0);
  const auto start = usage.out.find("Tessaron archive");
  ASSERT_NE(start, std::string::npos) << usage.out;
  const Switches in_usage = switches_in_text(usage.out.substr(start, usage.out.find("See ", start) - start));
  EXPECT_EQ(listed_switches_of("tessaron"), with_requests(in_usage, TESSARON_BIN));
#else
  GTEST_SKIP() << "skipped: tessaron is not part of this build";
#endif
}

TEST(ManPageSwitches, Snoopserve) {
#ifdef SNOOPSERVE_BIN
  e2e::Sandbox box;
  const e2e::RunResult help = box.run(SNOOPSERVE_BIN, {.args = {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(listed_switches_of("snoopserve"), switches_in_text(help.out + help.err));
  const e2e::RunResult bogus = box.run(SNOOPSERVE_BIN, {.args = {"--no-such-switch"}});
  EXPECT_NE(bogus.status, 0) << "an unknown option must be refused";
#else
  GTEST_SKIP() << "skipped: snoopserve is not part of this build";
#endif
}

TEST(ManPageSwitches, ScryvelTakesOnlyAPipeName) {
  EXPECT_EQ(listed_switches_of("scryvel"), (Switches{"--help", "--version"}));
}

}  // namespace
