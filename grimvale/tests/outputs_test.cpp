// The output handles: every byte written reaches its own file, whatever the
// number of outputs open at once and wherever the blocks are cut.
#include "grimvale/outputs.h"

#include "common/sanitizer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace grimvale {
namespace {

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("grimvale_outputs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path old_, dir_;
};

// More blocks than the shared region holds: each is whole and its own, and
// a block given back can be taken again.
TEST(OutputBlocks, EveryBlockHeldIsWholeAndApart) {
  constexpr int kBlocks = 40;
  std::vector<std::unique_ptr<OutputBlock>> blocks;
  for (int round = 0; round < 2; ++round) {
    blocks.clear();
    for (int i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::make_unique<OutputBlock>());
      blocks.back()->acquire();
      ASSERT_EQ(blocks.back()->size(), OutputBlock::kSize);
      std::memset(blocks.back()->data(), 'a' + i % 26, OutputBlock::kSize);
    }
    std::set<const char*> starts;
    for (int i = 0; i < kBlocks; ++i) {
      const OutputBlock& block = *blocks[static_cast<std::size_t>(i)];
      starts.insert(block.data());
      const std::string expected(OutputBlock::kSize, static_cast<char>('a' + i % 26));
      ASSERT_EQ(std::string_view(block.data(), block.size()), expected) << "block " << i;
    }
    EXPECT_EQ(starts.size(), static_cast<std::size_t>(kBlocks));
  }
  blocks[3]->release();
  EXPECT_EQ(blocks[3]->size(), 0u);
  EXPECT_EQ(blocks[3]->data(), nullptr);
}

#ifdef VELMORA_ADDRESS_SANITIZER
// The blocks lie side by side in one region; the address sanitizer still
// catches a write past a block's end and a write into a block given back.
TEST(OutputBlocksDeathTest, AWriteOutsideAHeldBlockIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto write_at = [](std::ptrdiff_t offset, bool release_first) {
    OutputBlock block;
    block.acquire();
    char* const at = block.data() + offset;
    if (release_first) block.release();
    *static_cast<volatile char*>(at) = 'x';
  };
  EXPECT_DEATH(write_at(OutputBlock::kSize, false), "AddressSanitizer");
  EXPECT_DEATH(write_at(0, true), "AddressSanitizer");
  write_at(OutputBlock::kSize - 1, false);  // the last byte is the block's
}
#endif

// Twenty binary and twenty text outputs written in turns, each past several
// block ends with records and lines of odd sizes (lines with and without
// their line end handed over).
TEST_F(OutputFiles, ManyOutputsAtOnceEachGetTheirOwnBytes) {
  constexpr int kOutputs = 20;
  std::vector<std::unique_ptr<BinaryOutput>> binary;
  std::vector<std::unique_ptr<TextOutput>> text;
  std::vector<std::string> binary_expected(kOutputs), text_expected(kOutputs);
  for (int i = 0; i < kOutputs; ++i) {
    binary.push_back(std::make_unique<BinaryOutput>());
    ASSERT_TRUE(binary.back()->create("B" + std::to_string(i)));
    text.push_back(std::make_unique<TextOutput>());
    ASSERT_TRUE(text.back()->open("T" + std::to_string(i)));
  }
  for (int step = 0; step < 6000; ++step) {
    for (int i = 0; i < kOutputs; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const std::string record(static_cast<std::size_t>(1 + (step * 7 + i) % 97), static_cast<char>('A' + i));
      ASSERT_TRUE(binary[index]->write(record.data(), record.size()));
      binary_expected[index] += record;
      const std::string line = std::to_string(step) + std::string(static_cast<std::size_t>(step % 61), 'a' + i) + "\n";
      if (step % 3 == 0) {
        text[index]->write_line_body(std::string_view(line).substr(0, line.size() - 1));
      } else {
        text[index]->write_line(line);
      }
      text_expected[index] += line.substr(0, line.size() - 1) + "\r\n";
    }
  }
  for (int i = 0; i < kOutputs; ++i) {
    const auto index = static_cast<std::size_t>(i);
    ASSERT_TRUE(binary[index]->close());
    ASSERT_TRUE(text[index]->close());
    ASSERT_GT(binary_expected[index].size(), 2 * OutputBlock::kSize);
    EXPECT_EQ(read("B" + std::to_string(i)), binary_expected[index]) << "binary output " << i;
    EXPECT_EQ(read("T" + std::to_string(i)), text_expected[index]) << "text output " << i;
  }
}

}  // namespace
}  // namespace grimvale
