#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/dos_file.h"
#include "console.h"
#include "e2e/sandbox.h"
#include "tessaron/config.h"
#include "tessaron/status.h"

namespace {

using tessaron::Config;

struct ReadResult {
  int status;
  Config config;
  std::string printed;
};

// Reads configuration text as the file would hold it (LF line ends; the
// text-mode layer turns CR LF into LF the same way).
ReadResult read_text(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  tessaron::testing::Console console;
  ReadResult result{0, {}, {}};
  result.status = tessaron::read_config_lines(file, result.config, console.stream());
  std::fclose(file);
  result.printed = console.text();
  return result;
}

TEST(ConfigReader, BlockRules) {
  struct Case {
    const char* text;
    std::size_t arc_rules;
  } cases[] = {
      {"begin tessaron\nARC 2 a b T\nend Tessaron\n", 1},
      {"BEGIN\nARC 2 a b T\nEND TESSARON\n", 0},  // BEGIN alone starts nothing
      {"BEGIN OTHER\nARC 2 a b T\n", 0},
      {"ARC 2 a b T\nBEGIN TESSARON\n", 0},                               // outside a block
      {"BEGIN TESSARON\nEND\nARC 2 a b T\nEND OTHER\nARC 3 a b T\n", 2},  // END without TESSARON ignored
      {"BEGIN TESSARON\nARC 2 a b T\n", 1},                               // missing END is no error
      {"BEGIN TESSARON\nEND TESSARON\nARC 2 a b T\n", 0},
      {"Begin Tessaron\nARC 2 a b T\nEnd TESSARON\nOTHER PROGRAM\nARC 4 a b T\nBEGIN TESSARON\nARC 3 a b T\n", 2},
      {"no blocks at all\n", 0},
  };
  for (const auto& c : cases) {
    const auto result = read_text(c.text);
    EXPECT_EQ(result.status, 0) << c.text;
    EXPECT_EQ(result.config.arc_rules.size(), c.arc_rules) << c.text;
  }
}

TEST(ConfigReader, SeveralBlocksAddUpInFileOrder) {
  const auto result = read_text(
      "BEGIN TESSARON\nSIGNATURE 0 PK -o -n unzip %3\nARC 9 a b nomarch %3\nEND TESSARON\n"
      "BEGIN GRIMVALE\nARC 1 x y other\nEND GRIMVALE\n"
      "begin tessaron\nsignature -2 <60 EA> -y -n arj e %3\narc 2 c d arc x %3\nend tessaron\n");
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.config.signature_rules.size(), 2u);
  EXPECT_EQ(result.config.signature_rules[0].command_template, "unzip %3");
  EXPECT_EQ(result.config.signature_rules[1].offset, -2);
  EXPECT_EQ(result.config.signature_rules[1].signature, "\x60\xEA");
  ASSERT_EQ(result.config.arc_rules.size(), 2u);
  EXPECT_EQ(result.config.arc_rules[0].level, 9);
  EXPECT_EQ(result.config.arc_rules[1].command_template, "arc x %3");
}

TEST(ConfigReader, ArcAndSignatureFields) {
  const auto result = read_text(
      "BEGIN TESSARON\n"
      "ARC6 2 -r -n PKXARC %1%2 %3 %4\n"
      "Arc 5 -r -n PKXARC\n"
      "ARCHIVER 7 o n x\n"
      "ARC5 300 overwrite noover    C:\\\\ARC\\\\PKXARC\n"
      "ARC 1 a b C:\\ARC\\PKXARC\n"
      "SIGNATURE 2 -lh_toolong abcdefg 123456 lha e %3\n"
      "SIGNATURE 0 \"\" \"\" \"\" catch-all\n"
      "SIGNATURE x \"P K\" o n  \t  \"spaced template\"\n"
      "END TESSARON\n");
  ASSERT_EQ(result.status, 0) << result.printed;
  const auto& arc = result.config.arc_rules;
  ASSERT_EQ(arc.size(), 5u);
  EXPECT_TRUE(arc[0].arc6);
  EXPECT_EQ(arc[0].level, 2);
  EXPECT_EQ(arc[0].overwrite_switch, "-r");
  EXPECT_EQ(arc[0].no_overwrite_switch, "-n");
  EXPECT_EQ(arc[0].command_template, "PKXARC %1%2 %3 %4");
  EXPECT_FALSE(arc[1].arc6);
  EXPECT_EQ(arc[1].level, 5);
  EXPECT_FALSE(arc[2].arc6);  // any word beginning with ARC
  EXPECT_EQ(arc[2].level, 7);
  EXPECT_EQ(arc[3].level, 300 % 256);           // stored in 8 bits
  EXPECT_EQ(arc[3].overwrite_switch, "overw");  // cut to 5 characters
  EXPECT_EQ(arc[3].no_overwrite_switch, "noove");
  EXPECT_EQ(arc[3].command_template, "C:\\ARC\\PKXARC");
  EXPECT_EQ(arc[4].command_template, "C:ARCPKXARC");
  const auto& sig = result.config.signature_rules;
  ASSERT_EQ(sig.size(), 3u);
  EXPECT_EQ(sig[0].offset, 2);
  EXPECT_EQ(sig[0].signature, "-lh_t");
  EXPECT_EQ(sig[0].overwrite_switch, "abcde");
  EXPECT_EQ(sig[0].no_overwrite_switch, "12345");
  EXPECT_EQ(sig[1].signature, "");
  EXPECT_EQ(sig[1].command_template, "catch-all");
  EXPECT_EQ(sig[2].offset, 0);  // no digits gives 0
  EXPECT_EQ(sig[2].signature, "P K");
  EXPECT_EQ(sig[2].command_template, "spaced template");
}

TEST(ConfigReader, NosortAndCommentLines) {
  const auto result = read_text("BEGIN TESSARON\n; a comment ARC 2 a b c\nREM SIGNATURE\nnosort whatever follows\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.config.no_sort);
  EXPECT_TRUE(result.config.arc_rules.empty());
  EXPECT_TRUE(result.config.signature_rules.empty());
  EXPECT_TRUE(result.printed.empty());
}

// The limits of one unpack: defaults far above any real bundle, each set by
// its keyword (a size in bytes, K, M or G); a missing or bad value is a
// syntax error like a short ARC line.
TEST(ConfigReader, UnpackLimits) {
  const auto defaults = read_text("BEGIN TESSARON\nEND TESSARON\n");
  EXPECT_EQ(defaults.config.limits.file_size, 256ull << 20);
  EXPECT_EQ(defaults.config.limits.total_size, 1ull << 30);
  EXPECT_EQ(defaults.config.limits.members, 10000u);
  EXPECT_EQ(defaults.config.limits.seconds, 30u * 60);
  const auto set = read_text(
      "BEGIN TESSARON\nmaxfilesize 64k\nMAXTOTALSIZE 2G\nMaxMembers 50 ignored\nMAXTIME 2m\nEND TESSARON\n"
      "MAXMEMBERS 7\n");
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.config.limits.file_size, 64u << 10);
  EXPECT_EQ(set.config.limits.total_size, 2ull << 30);
  EXPECT_EQ(set.config.limits.members, 50u);  // the line outside the block does not count
  EXPECT_EQ(set.config.limits.seconds, 120u);
  for (const char* line : {"MAXFILESIZE\n", "MAXFILESIZE 0\n", "MAXTOTALSIZE 12X\n", "MAXMEMBERS -3\n",
                           "MAXMEMBERS k\n", "MAXTIME\n", "MAXTIME 0\n", "MAXTIME 10K\n"}) {
    const auto result = read_text(std::string("BEGIN TESSARON\n") + line);
    EXPECT_EQ(result.status, tessaron::kStatusSyntaxError) << line;
    EXPECT_EQ(result.printed, "Syntax error in config file.\n") << line;
  }
  struct Case {
    const char* text;
    std::optional<std::uint64_t> size;
  } cases[] = {{"1", 1},
               {"10K", 10240},
               {"3m", 3u << 20},
               {"1G", 1ull << 30},
               {"0", std::nullopt},
               {"", std::nullopt},
               {"1KB", std::nullopt},
               {"99999999999999999999", std::nullopt},
               {"17179869184G", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(tessaron::parse_size(c.text), c.size) << c.text;
  const Case times[] = {{"45", 45},          {"10M", 600},          {"2h", 7200},
                        {"0", std::nullopt}, {"1G", std::nullopt},  {"1S", std::nullopt},
                        {"", std::nullopt},  {"5MM", std::nullopt}, {"5124095576030432H", std::nullopt}};
  for (const auto& c : times) EXPECT_EQ(tessaron::parse_seconds(c.text), c.size) << c.text;
}

TEST(ConfigReader, LinesEndingBeforeTheTemplateAreSyntaxErrors) {
  for (const char* line :
       {"ARC\n", "ARC 2\n", "ARC 2 -r\n", "ARC 2 -r -n\n", "SIGNATURE 0 PK -o -n\n", "SIGNATURE 0\n", "SIGNATURE\n"}) {
    const auto result = read_text(std::string("BEGIN TESSARON\nARC 9 a b first\n") + line + "ARC 3 a b later\n");
    EXPECT_EQ(result.status, tessaron::kStatusSyntaxError) << line;
    EXPECT_EQ(result.printed, "Syntax error in config file.\n") << line;
    EXPECT_EQ(result.config.arc_rules.size(), 1u) << line;  // reading stopped at that line
  }
  // Blanks after the last switch are a template, empty once its leading blanks go.
  const auto blank = read_text("BEGIN TESSARON\nARC 2 -r -n   \n");
  EXPECT_EQ(blank.status, 0);
  ASSERT_EQ(blank.config.arc_rules.size(), 1u);
  EXPECT_EQ(blank.config.arc_rules[0].command_template, "");
}

TEST(ConfigReader, LongLinesAreReadInPiecesOf131) {
  // A 1000-character comment line whose 132nd character starts "ARC ...":
  // the piece is a line of its own, as the 132-byte buffer reads it.
  std::string comment = "; " + std::string(129, 'x');
  ASSERT_EQ(comment.size(), 131u);
  const auto result = read_text("BEGIN TESSARON\n" + comment + "ARC 4 a b piece" + std::string(1000, ' ') + "\n");
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.config.arc_rules.size(), 1u);
  EXPECT_EQ(result.config.arc_rules[0].level, 4);
  EXPECT_EQ(result.config.arc_rules[0].command_template.substr(0, 5), "piece");
  EXPECT_EQ(result.config.arc_rules[0].command_template.size(), 131u - 10u);
}

TEST(ConfigReader, BinaryDataDoesNotUpsetTheReader) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
  for (const std::string& text : {junk, "BEGIN TESSARON\n" + junk, "BEGIN TESSARON\nARC 2 a\0b c d\n" + junk}) {
    const auto result = read_text(text);
    EXPECT_TRUE(result.status == 0 || result.status == tessaron::kStatusSyntaxError);
  }
  // Bytes after a zero byte in a line are not read, as in a zero-terminated line.
  constexpr char kWithZero[] = "BEGIN TESSARON\nNOSORT\0ARC 2 a b c\n";
  const auto zero = read_text(std::string(kWithZero, sizeof kWithZero - 1));
  EXPECT_TRUE(zero.config.no_sort);
  EXPECT_TRUE(zero.config.arc_rules.empty());
}

}  // namespace

// The owner and mode check looks at the file that was opened, not at what the
// name holds afterwards: a safe file renamed over an unsafe one after the open
// makes the unsafe one no safer, and the reverse swap refuses nothing.
TEST(ConfigFileCheck, LooksAtTheOpenedFileNotItsName) {
  e2e::Sandbox box;
  const auto name = box.path("TESSARON.CFG").string();
  const auto open_then_swap = [&](std::filesystem::perms opened, std::filesystem::perms swapped_in) {
    std::filesystem::permissions(box.write("TESSARON.CFG", "BEGIN TESSARON\nEND TESSARON\n"), opened);
    const int fd = dos::open(name, O_RDONLY);
    EXPECT_GE(fd, 0);
    std::filesystem::permissions(box.write("other.cfg", "BEGIN TESSARON\nEND TESSARON\n"), swapped_in);
    std::filesystem::rename(box.path("other.cfg"), name);
    dev_t device = 0;
    ino_t inode = 0;
    const bool safe = tessaron::config_file_is_safe(fd, device, inode);
    struct stat opened_file {};
    ::fstat(fd, &opened_file);
    ::close(fd);
    if (safe) {
      EXPECT_EQ(device, opened_file.st_dev);
      EXPECT_EQ(inode, opened_file.st_ino);
    }
    return safe;
  };
  const auto safe = std::filesystem::perms(0644), group_writable = std::filesystem::perms(0664);
  EXPECT_FALSE(open_then_swap(group_writable, safe));
  EXPECT_TRUE(open_then_swap(safe, group_writable));
  EXPECT_FALSE(open_then_swap(std::filesystem::perms(0646), safe));
}
