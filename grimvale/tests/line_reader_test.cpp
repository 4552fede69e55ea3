// The line reader gives the pieces that fgets with the same limit gives.
#include "grimvale/line_reader.h"

#include "common/dos_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace grimvale {
namespace {

// unique_ptr calls this for a non-null pointer only, so a failed open leaves nothing to close, and
// reset() closes a stream before the end of its scope.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The rewind brings the position back to the first byte; C also asks for such a step between
// writing and reading one stream. The temporary file goes away when it is closed.
File file_holding(const std::string& bytes) {
  File file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  return file;
}

std::vector<std::string> pieces_by_fgets(const std::string& bytes, std::size_t limit) {
  const File file = file_holding(bytes);
  // fgets keeps one place for its closing zero, so a buffer of limit + 1 gives pieces of up to
  // limit bytes.
  std::vector<char> buffer(limit + 1);
  std::vector<std::string> pieces;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file.get()) != nullptr) {
    // The length runs to the first zero byte: "\0\0\0\n" is one empty piece at limit 255, but
    // three empty pieces and then "\n" at limit 1.
    pieces.emplace_back(buffer.data(), std::strlen(buffer.data()));
  }
  return pieces;
}

std::vector<std::string> pieces_by_reader(const std::string& bytes, std::size_t limit) {
  const File file = file_holding(bytes);
  LineReader reader(file.get(), limit);
  std::vector<std::string> pieces;
  // The view is copied into a string of its own before next() is called again.
  std::string_view piece;
  while (reader.next(piece)) pieces.emplace_back(piece);
  return pieces;
}

TEST(LineReader, PiecesAsFgetsGivesThem) {
  const std::string long_line(600, 'x');
  // At limit 255 the y line gives 156 full pieces and one of 220 y and the LF; the 254 z and their
  // LF fill one piece exactly.
  const std::string block_spanning = std::string(40000, 'y') + "\n" + std::string(254, 'z') + "\n";
  const std::vector<std::string> inputs = {
      "",
      "one\ntwo\n",
      "no line end at the end",
      "\n\n\n",
      std::string(255, 'a') + "\n" + std::string(256, 'b') + "\nlast\n",
      long_line + "\n" + long_line,
      std::string("zero\0byte cuts the piece\nnext\n", 31),
      std::string("\0\0\0\n", 4),
      block_spanning,
  };
  for (const std::size_t limit : {std::size_t{255}, std::size_t{1}, std::size_t{7}}) {
    for (const std::string& input : inputs) {
      EXPECT_EQ(pieces_by_reader(input, limit), pieces_by_fgets(input, limit))
          << "limit " << limit << ", input of " << input.size() << " bytes";
    }
  }
}

// Reading a binary stream as DOS text gives what a DOS text stream gives.
TEST(LineReader, DosTextAsTheTextStreamGivesIt) {
  const std::vector<std::string> inputs = {
      "one\r\ntwo\r\n\x1A",
      "cr\ralone\r\rx\r\n\r",
      "ends in cr\r",
      "cr before the mark\r\x1A"
      "after\r\n",
      "\x1A"
      "nothing\n",
      "lf only\nand mixed\r\n",
      std::string(32767, 'a') + "\r\n" + std::string(3, 'b'),  // a CR LF across the raw block's end
      std::string(32768 * 2 - 1, 'c') + "\r\n\r\n",
      std::string("zero\0\r\nbyte\r\n", 14),
      std::string(40000, 'y') + "\r\n" + std::string(254, 'z') + "\r\n",
  };
  for (const std::size_t limit : {std::size_t{255}, std::size_t{1}, std::size_t{7}}) {
    for (const std::string& input : inputs) {
      // A name of this process's own: test runs of several builds may share the directory.
      const std::string name = ::testing::TempDir() + "line_reader_dos_text." + std::to_string(::getpid()) + ".txt";
      File raw(std::fopen(name.c_str(), "wb"));
      std::fwrite(input.data(), 1, input.size(), raw.get());
      // Closing writes out what is still buffered, so both reads below find the whole input.
      raw.reset();
      std::vector<std::string> expected;
      {
        File text(dos::fopen(name, "r"));
        std::vector<char> buffer(limit + 1);
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), text.get()) != nullptr) {
          expected.emplace_back(buffer.data(), std::strlen(buffer.data()));
        }
      }
      File binary(std::fopen(name.c_str(), "rb"));
      // The stream is opened as binary, so CR and Ctrl-Z reach the reader unchanged; the third
      // argument asks it to apply the DOS text rules itself.
      LineReader reader(binary.get(), limit, true);
      std::vector<std::string> pieces;
      std::string_view piece;
      while (reader.next(piece)) pieces.emplace_back(piece);
      // The reader works on this stream, so it is closed only after the last piece has been taken.
      binary.reset();
      std::remove(name.c_str());
      EXPECT_EQ(pieces, expected) << "limit " << limit << ", input of " << input.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace grimvale
