// QuickBBS records: layout, kind byte, flags word, counted texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "grimvale/quickbbs_records.h"

namespace grimvale::quickbbs {
namespace {

// Joins two bytes with the low byte first, so 84 00 (hex) reads as 132, and a negative field shows
// as its two's complement. The span does not check its index: off + 1 must lie inside it.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
}
// Copies raw bytes, zeros included, so a comparison covers the count byte and the padding as well
// as the text.
std::string bytes_at(std::span<const std::uint8_t> b, std::size_t off, std::size_t size) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(off), b.begin() + static_cast<std::ptrdiff_t>(off + size));
}

// The one-byte kind comes first, which puts each 16-bit number at an odd offset with no alignment
// gap. A text takes its count byte plus its full width: the name is 1 + 20 bytes, so the location
// starts at 7 + 21 = 28.
TEST(QuickbbsRecords, DataRecordLayoutAtOddOffsets) {
  DataRecord r;
  r.kind = 3;
  r.zone = 1;
  r.net = 132;
  r.node = -1;
  r.name = "Net 132";
  r.location = "Anytown";
  r.phone = "1-555-555-1000";
  r.password = "secret";
  r.flags = kFlagHost | kFlagCrashMail;
  r.baud = 2400;
  r.cost = 30;
  const DataRecordBytes b = encode(r);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(u16_at(b, 1), 1);
  EXPECT_EQ(u16_at(b, 3), 132);
  EXPECT_EQ(u16_at(b, 5), 0xFFFF);
  EXPECT_EQ(bytes_at(b, 7, 21), "\x07Net 132" + std::string(13, '\0'));
  // The literal is split because a hex escape takes in every hex digit after it: "\x07A" would be
  // the single character 0x7A. The phone below needs the same, as it starts with a digit.
  EXPECT_EQ(bytes_at(b, 28, 41),
            "\x07"
            "Anytown" +
                std::string(33, '\0'));
  EXPECT_EQ(bytes_at(b, 69, 41),
            "\x0E"
            "1-555-555-1000" +
                std::string(26, '\0'));
  EXPECT_EQ(bytes_at(b, 110, 9), "\x06secret" + std::string(2, '\0'));
  EXPECT_EQ(u16_at(b, 119), 0x0012);
  EXPECT_EQ(u16_at(b, 121), 2400);
  EXPECT_EQ(u16_at(b, 123), 30);
  // Holds because no text here is longer than its field; a cut text would not come back equal.
  EXPECT_EQ(decode_data_record(b), r);
}

TEST(QuickbbsRecords, CountedTextsFillTheirFieldsWithoutTerminator) {
  DataRecord r;
  r.name = "Twenty-five characters!!!";  // 25
  r.location = std::string(50, 'L');
  r.phone = std::string(40, 'P');
  r.password = "longpassword";
  const DataRecordBytes b = encode(r);
  // The count is that of the stored text, not of the source: 25 characters are cut to 20, and the
  // count says 20.
  EXPECT_EQ(b[7], 20);
  EXPECT_EQ(bytes_at(b, 8, 20), "Twenty-five characte");
  EXPECT_EQ(b[28], 40);
  EXPECT_EQ(bytes_at(b, 29, 40), std::string(40, 'L'));
  EXPECT_EQ(b[69], 40);
  EXPECT_EQ(b[110], 8);
  EXPECT_EQ(bytes_at(b, 111, 8), "longpass");
  EXPECT_EQ(u16_at(b, 119), 0) << "the password does not run into the flags";
}

TEST(QuickbbsRecords, NameAndLocationAreStoredWithBlanks) {
  DataRecordView r;
  r.name = "A_system_name_of_25_chars";
  r.location = "Any_Town";
  r.phone = "1_555";
  r.password = "pass_wd";
  const DataRecordBytes b = encode(r);
  // The cut keeps 20 characters, and the twentieth is an underscore turned into a blank, so the
  // count 0x14 includes that trailing blank.
  EXPECT_EQ(bytes_at(b, 7, 21),
            "\x14"
            "A system name of 25 ");
  EXPECT_EQ(bytes_at(b, 28, 9),
            "\x08"
            "Any Town");
  // Phone and password keep their underscores.
  EXPECT_EQ(bytes_at(b, 69, 6),
            "\x05"
            "1_555");
  EXPECT_EQ(bytes_at(b, 110, 8),
            "\x07"
            "pass_wd");
}

TEST(QuickbbsRecords, EmptyPasswordIsLengthZeroAndZeros) {
  const DataRecordBytes b = encode(DataRecord{});
  EXPECT_EQ(bytes_at(b, 110, 9), std::string(9, '\0'));
}

// Three 16-bit numbers are followed by a single byte at offset 6. The value 300 needs both of its
// bytes, so a lost high byte would show.
TEST(QuickbbsRecords, IndexRecordLayout) {
  const IndexRecord r{2, 5, 300, 2};
  const IndexRecordBytes b = encode(r);
  EXPECT_EQ(u16_at(b, 0), 2);
  EXPECT_EQ(u16_at(b, 2), 5);
  EXPECT_EQ(u16_at(b, 4), 300);
  EXPECT_EQ(b[6], 2);
  EXPECT_EQ(decode_index_record(b), r);
}

// The kind follows from type and label together, the flags from the type alone: type 1 labelled
// "REGION " gives kind 2 but keeps kFlagZone.
TEST(QuickbbsRecords, KindAndFlagsByLineType) {
  struct Case {
    int type;
    const char* label;
    std::uint8_t kind;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {0, "", 0, 0},
      {1, "ZONE ", 1, kFlagZone},    // usezone on
      {1, "REGION ", 2, kFlagZone},  // usezone off: kind 2, still the Zone flag
      {2, "REGION ", 2, kFlagRegion},
      {3, "HOST ", 3, kFlagHost},
      {4, "HUB ", 4, kFlagHub},
      {4, "", 4, kFlagHub},  // complete style: Hub lines carry no label
      {5, "POINT ", 5, 0},
      {0, "GATE ", 0, 0},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not end the loop, so the trace tells which row it came from.
    SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " label '" + c.label + "'");
    EXPECT_EQ(kind_of(c.type, c.label), c.kind);
    EXPECT_EQ(flags_of(c.type, false), c.flags);
    // Crash mail is added to the type's flags, also where these are 0.
    EXPECT_EQ(flags_of(c.type, true), c.flags | kFlagCrashMail);
  }
}

TEST(QuickbbsRecords, CrashMailFlagIsCaseSensitive) {
  EXPECT_TRUE(flags_text_has_cm("CM"));
  EXPECT_TRUE(flags_text_has_cm("XA,CM,V32"));
  EXPECT_FALSE(flags_text_has_cm("cm,XA"));
  EXPECT_FALSE(flags_text_has_cm(""));
}

}  // namespace
}  // namespace grimvale::quickbbs
