// The staging directory and its record, and how members are placed from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console.h"
#include "e2e/sandbox.h"
#include "tessaron/placing.h"
#include "tessaron/staging.h"

namespace {

namespace fs = std::filesystem;

// Works in a sandbox as the current directory (the destination).
class StagingTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path saved = fs::current_path();
  void SetUp() override { fs::current_path(box.root()); }
  void TearDown() override { fs::current_path(saved); }

  // A staging directory holding the given members.
  std::string staged(const std::vector<std::pair<std::string, std::string>>& members) {
    const auto staging = tessaron::make_staging();
    EXPECT_TRUE(staging);
    for (const auto& [name, bytes] : members) box.write(*staging + "/m/" + name, bytes);
    return *staging;
  }
  std::string place(const std::string& staging, tessaron::PlaceMode mode, tessaron::PlaceResult* result = nullptr) {
    tessaron::testing::Console console;
    const auto placed = tessaron::place_members(staging + "/m", mode, console.stream());
    if (result != nullptr) *result = placed;
    return console.text();
  }
};

TEST_F(StagingTest, AFreshStagingDirectoryIsPrivateAndOurs) {
  const auto staging = tessaron::make_staging();
  ASSERT_TRUE(staging);
  EXPECT_TRUE(staging->starts_with(".tessaron."));
  EXPECT_EQ(fs::status(*staging).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(tessaron::is_own_staging(*staging));
  EXPECT_EQ(tessaron::leftover_staging_names(), std::vector<std::string>{*staging});
  box.write(".tessaron.FILE00", "a file");
  fs::create_directory(".tessaron.OPEN00");
  fs::create_directory(".tessaron.OPEN00/m");
  fs::permissions(".tessaron.OPEN00", fs::perms(0755));
  fs::create_directory_symlink(*staging, ".tessaron.LINK00");
  for (const char* other : {".tessaron.FILE00", ".tessaron.OPEN00", ".tessaron.LINK00"})
    EXPECT_FALSE(tessaron::is_own_staging(other)) << other;
  EXPECT_EQ(tessaron::remove_staging(*staging), 0);
  EXPECT_FALSE(fs::exists(*staging));
}

// The record is read back as written, the bundle's path in any bytes; a record
// cut short (a stop while it was written) counts as none.
TEST_F(StagingTest, TheRecordRoundTripsAndAPartialOneIsNone) {
  const std::string staging = staged({});
  EXPECT_FALSE(tessaron::read_record(staging));
  tessaron::StagingRecord record;
  record.bundle_mode = false;
  record.overwrite = true;
  record.delete_bundle = false;
  record.bundle_path = "/srv/in/odd name\nwith newline.MO0";
  record.identity = {12, 345678, 9000, 1700000000, 123456789};
  ASSERT_TRUE(tessaron::write_record(staging, record));
  const auto back = tessaron::read_record(staging);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->bundle_mode);
  EXPECT_TRUE(back->overwrite);
  EXPECT_FALSE(back->delete_bundle);
  EXPECT_EQ(back->bundle_path, record.bundle_path);
  EXPECT_EQ(back->identity, record.identity);
  const std::string whole = box.read(staging + "/record");
  for (std::size_t cut : {std::size_t{0}, whole.size() / 2, whole.size() - 1}) {
    box.write(staging + "/record", whole.substr(0, cut));
    EXPECT_FALSE(tessaron::read_record(staging)) << cut;
  }
  EXPECT_FALSE(tessaron::write_record(staging + "/missing", record));
}

TEST(PacketNames, OnlyPlainNamesEndingInPkt) {
  struct Case {
    const char* name;
    bool packet;
  } cases[] = {{"12345678.PKT", true},
               {"a.pkt", true},
               {"x.Pkt", true},
               {".PKT", false},
               {"PKT", false},
               {"12345678.PKT.", false},
               {"A\nB.PKT", false},
               {"A\x7F.PKT", false},
               {"TESSARON.CFG", false},
               {"0000FFFF.MO0", false},
               {"12345678.PK", false},
               // hidden, and named like a staging directory that later runs would meet
               {".tessaron.AB12CD.PKT", false},
               {".A.PKT", false}};
  for (const auto& c : cases) EXPECT_EQ(tessaron::is_packet_name(c.name), c.packet) << c.name;
}

// Names as lines show them: printable ASCII and well-formed characters as
// they are; controls, direction and line marks, and bytes that are no valid
// UTF-8 as \xNN, so no name can end, forge or colour a line.
TEST(PrintableNames, ControlsAndBadBytesAreEscapedTextStays) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"0000FFFF.MO0", "0000FFFF.MO0"},
               {"A B\\C:*.PKT", "A B\\C:*.PKT"},
               {"A\nB\x7F\xC3.PKT", "A\\x0AB\\x7F\\xC3.PKT"},
               {"\x1B[2J\r\t", "\\x1B[2J\\x0D\\x09"},
               {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\xA6", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\xA6"},
               {"\xC2\x9B"
                "31m",
                "\\xC2\\x9B"
                "31m"},  // C1 control (CSI)
               {"X\xE2\x80\xAE"
                "FDP.EXE",
                "X\\xE2\\x80\\xAE"
                "FDP.EXE"},                                   // right-to-left override
               {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},           // line separator
               {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong "/"
               {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // surrogate
               {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
               {"\xE2\x82", "\\xE2\\x82"},                    // cut short
               {"\xFF\xFE", "\\xFF\\xFE"}};
  for (const auto& c : cases) EXPECT_EQ(tessaron::printable(c.name), c.shown) << c.shown;
  EXPECT_EQ(tessaron::printable(std::string("A\0B", 3)), "A\\x00B");
}

// Mail-bundle mode: a taken name (in any case) gives the packet the next free
// eight-hex-digit name, its own number + 1 on; a name that is not a number
// starts from the clock; nothing is ever replaced.
TEST_F(StagingTest, ATakenPacketNameGetsTheNextFreeOne) {
  box.write("12345678.pkt", "waiting");
  box.write("12345679.PKT", "waiting too");
  box.write("MAIL.PKT", "old mail");
  const std::string staging = staged({{"12345678.PKT", "new"}, {"FFFFFFFF.PKT", "top"}, {"mail.pkt", "new mail"}});
  box.write("FFFFFFFF.PKT", "taken");
  tessaron::PlaceResult result;
  const std::string lines = place(staging, tessaron::PlaceMode::Packets, &result);
  EXPECT_EQ(result.error, 0);
  EXPECT_TRUE(result.kept_out.empty());
  EXPECT_NE(lines.find("Packet 12345678.PKT is placed as 1234567A.PKT: its name is taken.\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Packet FFFFFFFF.PKT is placed as 00000000.PKT: its name is taken.\n"), std::string::npos)
      << lines;
  EXPECT_EQ(box.read("1234567A.PKT"), "new");
  EXPECT_EQ(box.read("00000000.PKT"), "top");
  EXPECT_EQ(box.read("12345678.pkt"), "waiting");
  EXPECT_EQ(box.read("MAIL.PKT"), "old mail");
  std::string renamed_mail;
  for (const auto& name : box.list(".")) {
    if (name.ends_with(".pkt") && name != "12345678.pkt") renamed_mail = name;
  }
  ASSERT_EQ(renamed_mail.size(), 12u);  // eight hex digits and the member's own ".pkt"
  EXPECT_EQ(box.read(renamed_mail), "new mail");
  EXPECT_TRUE(box.list(staging + "/m").empty());
}

// Single-archive mode: a taken name keeps its file unless overwriting was
// asked; then the existing name (in its own case) is replaced, never a
// directory.
TEST_F(StagingTest, SingleArchiveModeKeepsOrReplacesAsAsked) {
  box.write("readme", "mine");
  box.mkdir("DOCS");
  std::string staging = staged({{"README", "theirs"}, {"NEW.TXT", "new"}, {"docs", "a file"}});
  tessaron::PlaceResult result;
  std::string lines = place(staging, tessaron::PlaceMode::Keep, &result);
  EXPECT_EQ(result.kept_out, (std::vector<std::string>{"README", "docs"}));
  EXPECT_EQ(lines,
            "Error: readme exists; member README is not unpacked (-O replaces it).\n"
            "Error: DOCS exists; member docs is not unpacked (-O replaces it).\n");
  EXPECT_EQ(box.read("readme"), "mine");
  EXPECT_EQ(box.read("NEW.TXT"), "new");
  tessaron::remove_staging(staging);

  staging = staged({{"README", "theirs"}, {"docs", "a file"}});
  lines = place(staging, tessaron::PlaceMode::Overwrite, &result);
  EXPECT_EQ(result.kept_out, std::vector<std::string>{"docs"});
  EXPECT_EQ(lines, "Error: DOCS is a directory; member docs is not unpacked.\n");
  EXPECT_EQ(box.read("readme"), "theirs");
  EXPECT_FALSE(box.exists("README"));
  EXPECT_TRUE(fs::is_directory("DOCS"));
}

}  // namespace
