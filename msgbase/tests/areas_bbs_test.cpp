/*
 * Checks three parts of reading an areas file: cutting a line into words, deciding which lines
 * name an area, and reading lines in bounded pieces. Each part is tested by itself, and only the
 * line reader needs a file. The grammar object remembers what it has already taken, so the order
 * of its calls matters.
 */
#include "msgbase/areas_bbs.h"

#include <gtest/gtest.h>

#include "common/dos_file.h"
#include "msgbase/text_lines.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  // pos carries the place in the line from one call to the next, and an empty word means that no
  // more follow.
  for (auto word = msgbase::next_areas_bbs_word(line, pos); !word.empty();
       word = msgbase::next_areas_bbs_word(line, pos))
    words.emplace_back(word);
  return words;
}

// A '#' is skipped only in front of a word, so TAG#1 and X# keep theirs. A carriage return or 0x1A
// where a word should start ends the line.
TEST(AreasBbsWords, BlanksAndHashesSeparateWords) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"#C:\\MSGS\\ECHO\\ ECHO_TAG 1:2/3\n", {"C:\\MSGS\\ECHO\\", "ECHO_TAG", "1:2/3"}},
      {"   C:\\MSGS\\A\tTAG_A\n", {"C:\\MSGS\\A", "TAG_A"}},
      {"## #DIR TAG#1 X#\n", {"DIR", "TAG#1", "X#"}},
      {"DIR\v\fTAG\r\n", {"DIR", "TAG"}},
      {"\rDIR TAG\n", {}},
      {"\x1A"
       "DIR TAG\n",
       {}},
      {"\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.line), c.words) << c.line;
}

// The first line that is neither blank nor a comment is swallowed as the header; lines yield areas
// only after it.
TEST(AreasBbsGrammar, CommentsHeaderLineAndAreaLines) {
  msgbase::AreasBbsGrammar grammar;
  EXPECT_FALSE(grammar.take("; a comment\n"));
  EXPECT_FALSE(grammar.take("-another comment\n"));
  EXPECT_FALSE(grammar.take("\n"));
  EXPECT_FALSE(grammar.take("   \t\n"));
  EXPECT_FALSE(grammar.take("Velmora BBS origin line, whatever it holds\n")) << "header line";
  const auto first = grammar.take("C:\\MSGS\\ONE ONE_TAG 1:2/3\n");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->location, "C:\\MSGS\\ONE");
  EXPECT_EQ(first->tag, "ONE_TAG");
  const auto blank_start = grammar.take("  ; C:\\TWO TWO_TAG\n");
  ASSERT_TRUE(blank_start) << "a ';' after blanks is no comment";
  EXPECT_EQ(blank_start->location, ";");
  const auto no_tag = grammar.take("12\n");
  ASSERT_TRUE(no_tag);
  EXPECT_EQ(no_tag->location, "12");
  EXPECT_EQ(no_tag->tag, "");
}

TEST(TextLines, LongLinesComeInPieces) {
  InSandbox here;
  const std::string long_line(300, 'a');
  // Of the 300 letters the first piece takes 255 and the second the other 45 with the newline. The
  // explicit length 10 keeps the zero byte in the string.
  here.box().write_dos_text("T.TXT", long_line + "\nshort\n" + std::string("nul\0hidden", 10) + "\n");
  std::FILE* file = dos::fopen("T.TXT", "r");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  std::string line;
  while (msgbase::read_text_line(file, msgbase::kAreasBbsLineLimit, line)) lines.push_back(line);
  std::fclose(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(255, 'a'));
  EXPECT_EQ(lines[1], std::string(45, 'a') + "\n");
  EXPECT_EQ(lines[2], "short\n");
  EXPECT_EQ(lines[3], "nul") << "a zero byte ends the line's text";
}

}  // namespace
