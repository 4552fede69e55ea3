/*
 * Checks that streams from dos::fopen behave like DOS text files while the standard C calls are
 * used on them. Reading tests write raw bytes into a sandbox and compare what fgets returns; the
 * writing test goes the other way and compares the stored bytes. Line ends, Ctrl-Z, block edges,
 * appending and file positions are covered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/dos_file.h"
#include "e2e/sandbox.h"

namespace {

// Every fgets result with a buffer of `size` bytes, as C would give them.
std::vector<std::string> read_lines(const std::string& path, int size) {
  std::vector<std::string> lines;
  std::FILE* f = dos::fopen(path, "r");
  // A failed open comes back as a line of its own, so it can't pass for an empty file.
  if (f == nullptr) return {"<open failed>"};
  std::vector<char> buffer(static_cast<std::size_t>(size));
  while (std::fgets(buffer.data(), size, f) != nullptr) lines.emplace_back(buffer.data());
  std::fclose(f);
  return lines;
}

TEST(TextMode, ReadsCrLfLfOnlyAndStopsAtCtrlZ) {
  e2e::Sandbox box;
  // A CR without an LF after it is data, even as the last byte: "lone\rcr\r\n\r" gives
  // "lone\rcr\n" and then "\r". A file that starts with Ctrl-Z gives no lines at all.
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"one\ntwo", {"one\n", "two"}},
      {"one\r\ntwo\r\n\x1A;after the end\r\n", {"one\n", "two\n"}},
      {"lone\rcr\r\n\r", {"lone\rcr\n", "\r"}},
      {"\x1A", {}},
  };
  for (const auto& c : cases) {
    box.write("IN.TXT", c.bytes);
    // The file is opened in another case than it was written, so this also needs the name lookup
    // to ignore case.
    EXPECT_EQ(read_lines((box.root() / "in.txt").string(), 128), c.lines) << c.bytes;
  }
}

TEST(TextMode, LongLinesComeInPiecesAsWithFgets) {
  e2e::Sandbox box;
  std::string long_line(300, 'x');
  box.write("LONG.TXT", long_line + "\r\nshort\r\n");
  const auto lines = read_lines((box.root() / "LONG.TXT").string(), 128);
  // fgets keeps one of the 128 bytes for the closing zero, so 300 characters come as 127 + 127 +
  // 46, and the CR LF adds a single LF to the third piece.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(127, 'x'));
  EXPECT_EQ(lines[1], std::string(127, 'x'));
  EXPECT_EQ(lines[2], std::string(46, 'x') + "\n");
  EXPECT_EQ(lines[3], "short\n");
}

TEST(TextMode, CrLfSplitAcrossTheReadBufferStaysOneLineEnd) {
  e2e::Sandbox box;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line\r\n";  // CR LF pairs fall on every buffer edge
  box.write("MANY.TXT", text);
  const auto lines = read_lines((box.root() / "MANY.TXT").string(), 256);
  ASSERT_EQ(lines.size(), 5000u);
  for (const auto& line : lines) ASSERT_EQ(line, "line\n");

  // A CR as the last byte of one block of the file and its LF as the first of the next.
  for (std::size_t before : {8191u, 8190u, 16383u}) {
    // With 8191 characters before it, the CR is at offset 8191, the end of the first 8192-byte
    // block, and its LF opens the second. 16383 does the same one block later, while 8190 keeps
    // the pair inside the first block.
    box.write("EDGE.TXT", std::string(before, 'x') + "\r\nnext\r\n");
    const auto edge = read_lines((box.root() / "EDGE.TXT").string(), 20000);
    EXPECT_EQ(edge, (std::vector<std::string>{std::string(before, 'x') + "\n", "next\n"})) << before;
  }
}

TEST(TextMode, WritingTurnsLfIntoCrLfAndAppendKeepsTheStart) {
  e2e::Sandbox box;
  const std::string path = (box.root() / "OUT.TXT").string();
  std::FILE* f = dos::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "%-5s|%03d\n", "ab", 7);
  std::fputs("second\n", f);
  // Closing flushes the buffered text, so the append below starts from a complete file.
  ASSERT_EQ(std::fclose(f), 0);
  f = dos::fopen(path, "a");
  ASSERT_NE(f, nullptr);
  std::fputs("third\n", f);
  std::fclose(f);
  EXPECT_EQ(box.read("OUT.TXT"), "ab   |007\r\nsecond\r\nthird\r\n");

  f = dos::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  char buffer[64];
  ASSERT_NE(std::fgets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "ab   |007\r\n") << "binary mode reads the bytes as stored";
  std::fclose(f);
}

TEST(TextMode, RewindStartsReadingAgain) {
  e2e::Sandbox box;
  box.write("R.TXT", "a\r\nb\r\n");
  std::FILE* f = dos::fopen((box.root() / "R.TXT").string(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[16];
  ASSERT_NE(std::fgets(buffer, sizeof buffer, f), nullptr);
  ASSERT_NE(std::fgets(buffer, sizeof buffer, f), nullptr);
  // Only four characters were handed out, "a\n" and "b\n", but they stand for six stored bytes.
  EXPECT_EQ(std::ftell(f), 6) << "positions count the bytes of the file";
  std::rewind(f);
  ASSERT_NE(std::fgets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "a\n");
  std::fclose(f);
}

}  // namespace
