#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tessaron/config_tokens.h"

namespace {

using tessaron::kFieldDelimiters;
using tessaron::next_token;

std::vector<std::string> all_tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (auto token = next_token(line, at, kFieldDelimiters)) tokens.push_back(*token);
  return tokens;
}

TEST(ConfigTokens, TokenRulesTable) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"ARC  2\t-r -n\n", {"ARC", "2", "-r", "-n"}},
      {"   \t \n", {}},
      {"\"two words\" next\n", {"two words", "next"}},
      {"a\"b c\"d e\n", {"ab cd", "e"}},
      {"\"\" x\n", {"", "x"}},
      {"\\\"quoted\\\" \\<lt\n", {"\"quoted\"", "<lt"}},
      {"C:\\\\ARC\\\\PKXARC\n", {"C:\\ARC\\PKXARC"}},
      {"C:\\ARC\\PKXARC\n", {"C:ARCPKXARC"}},
      {"\\ blank\n", {" blank"}},
      {"<1A08> <1A 08> <1a,08>\n", {"\x1A\x08", "\x1A\x08", "\x1A\x08"}},
      {"<A 1A>\n", {"\x0A\x1A"}},  // a single digit before a separator is one byte
      {"<1A 8>\n", {"\x1A"}},      // a single digit before ">" gives nothing
      {"<50 4B> <4b 1 2 >x\n", {"PK", std::string("K\x01\x02x")}},
      {"<41 42\n", {"AB"}},  // a section the line ends in
      {"x<41 42>y z\n", {"xABy", "z"}},
      {"\"<41>\"\n", {"<41>"}},  // no hexadecimal section inside quotes
      {"<41 00 42>\n", {"A"}},   // a zero byte ends the token
      {"end\\", {"end"}},        // a backslash at the very end
      {"a\\\nb\n", {"a\nb"}},    // a backslash takes the newline too
      {"\"open quote\n", {"open quote\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_tokens(c.line), c.tokens) << c.line;
}

TEST(ConfigTokens, TemplateFieldRunsToTheNewline) {
  const std::string line = "ARC 2 -r -n   PKXARC %1%2  \"%3\" <41>\n";
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(next_token(line, at, kFieldDelimiters));
  EXPECT_EQ(next_token(line, at, tessaron::kTemplateDelimiters), "  PKXARC %1%2  %3 A");
  EXPECT_FALSE(next_token(line, at, tessaron::kTemplateDelimiters));
}

}  // namespace
