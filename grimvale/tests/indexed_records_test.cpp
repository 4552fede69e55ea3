// The records of NODELIST.IDX, NODELIST.DAT, NODELIST.SYS and NODELIST.EXT,
// checked field by field at the offsets of the published layouts.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "grimvale/indexed_records.h"
#include "grimvale/record_fields.h"

namespace grimvale {
namespace {

using fields::get_i16;
using fields::get_text;
using fields::get_u16;

// Copies raw bytes, zeros included, so a comparison also covers a field's padding. get_text yields
// just the text in front of the zero byte. Nothing is checked here: offset + size must stay within
// the record.
std::string bytes_at(std::span<const std::uint8_t> record, std::size_t offset, std::size_t size) {
  return std::string(record.begin() + static_cast<std::ptrdiff_t>(offset),
                     record.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Carries no password, so a test that needs one sets it on its own copy. The underscores in the
// name and location let the records show them turned into blanks.
IndexedNode host_132() {
  IndexedNode node;
  node.type = LineType::Host;
  node.net = 132;
  node.node = 0;
  node.cost = 30;
  node.baud = 2400;
  node.system_name = "Net_132";
  node.location = "Any_town";
  node.phone = "1-555-555-1000";
  node.flags = "CM";
  return node;
}

TEST(IndexedRecords, SizesOfTheLayouts) {
  EXPECT_EQ(encode_idx_entry({}).size(), 4u);
  EXPECT_EQ(encode_dat_record({}).size(), 128u);
  EXPECT_EQ(encode_sys_record({}).size(), 108u);
  EXPECT_EQ(encode_ext_record({}).size(), 16u);
}

// The values differ from field to field so that a swapped offset shows up. The cost is the
// exception: it is stored twice, at 4 and at 118, and negative here to prove that the sign
// survives.
TEST(IndexedRecords, DatRecordEveryField) {
  IndexedNode node;
  node.type = LineType::Node;
  node.net = 132;
  node.node = 500;
  node.hub_node = 400;
  node.cost = -7;
  node.baud = 9600;
  node.system_name = "The_Board";
  node.location = "Any_town_USA";
  node.phone = "9,555-1000";
  node.flags = "XA,V32b";
  node.password = "!secret";
  const DatRecord r = encode_dat_record(node);
  EXPECT_EQ(get_i16(r, 0), 132);
  EXPECT_EQ(get_i16(r, 2), 500);
  EXPECT_EQ(get_i16(r, 4), -7);
  EXPECT_EQ(bytes_at(r, 6, 34), "The Board" + std::string(25, '\0'));
  EXPECT_EQ(bytes_at(r, 40, 40), "9,555-1000" + std::string(30, '\0'));
  EXPECT_EQ(bytes_at(r, 80, 30), "Any town USA" + std::string(18, '\0'));
  // The explicit length 8 is needed because a std::string built from a literal alone ends at the
  // first zero byte. The leading "!" of the password is not stored in this layout.
  EXPECT_EQ(bytes_at(r, 110, 8), std::string("secret\0\0", 8));
  EXPECT_EQ(get_i16(r, 118), -7);  // real cost
  EXPECT_EQ(get_i16(r, 120), 400);
  EXPECT_EQ(r[122], 32);  // 9600 / 300
  // V32b sets the V32 bit as well as its own, while XA adds nothing to this byte.
  EXPECT_EQ(r[123], kModemV32 | kModemV32b);
  EXPECT_EQ(get_u16(r, 124), 0);
  EXPECT_EQ(get_u16(r, 126), 0);
}

TEST(IndexedRecords, HostLineInDatAndIndex) {
  const IndexedNode host = host_132();
  const DatRecord r = encode_dat_record(host);
  EXPECT_EQ(get_i16(r, 0), 132);
  EXPECT_EQ(get_i16(r, 2), 0);
  // The line type and the CM flag share one word: 0x0002 for the host and 0x0010 for CM give
  // 0x0012. With "XA" in place of "CM", only the host bit remains.
  EXPECT_EQ(get_u16(r, 124), kFlagHost | kFlagCm);
  IndexedNode plain = host;
  plain.flags = "XA";
  EXPECT_EQ(get_u16(encode_dat_record(plain), 124), kFlagHost);
  const IdxEntry e = encode_idx_entry(host);
  // An index entry holds the node first and the net second, the reverse of the DAT record above.
  EXPECT_EQ(get_i16(e, 0), 0);
  EXPECT_EQ(get_i16(e, 2), 132);
}

TEST(IndexedRecords, IndexEntries) {
  struct Case {
    LineType type;
    std::int16_t net;
    std::int16_t node;
    bool usezone;
    std::int16_t want_node;
  };
  // Zones and regions get a negative node number in place of their own; usezone moves a zone from
  // -1 to -2 and leaves a region at -1. An ordinary node numbered 0 also becomes -1, so it does
  // not share the entry 132/0 with the host of that net. The net number is stored unchanged in
  // each case.
  const std::vector<Case> cases = {
      {LineType::Zone, 2, 0, false, -1},     {LineType::Zone, 2, 0, true, -2},
      {LineType::Region, 14, 0, false, -1},  {LineType::Region, 14, 0, true, -1},
      {LineType::Host, 132, 0, true, 0},     {LineType::Node, 132, 0, false, -1},
      {LineType::Node, 132, 500, true, 500}, {LineType::Hub, 132, 100, false, 100},
      {LineType::Point, 132, 7, false, 7},
  };
  for (const auto& c : cases) {
    IndexedNode node;
    node.type = c.type;
    node.net = c.net;
    node.node = c.node;
    node.usezone = c.usezone;
    const IdxEntry e = encode_idx_entry(node);
    EXPECT_EQ(get_i16(e, 0), c.want_node) << type_number(c.type) << " usezone " << c.usezone;
    EXPECT_EQ(get_i16(e, 2), c.net);
  }
}

TEST(IndexedRecords, NodeFlagsByLineType) {
  struct Case {
    LineType type;
    std::string flags;
    bool cm_listed;
    std::uint16_t dat;
    std::uint16_t ext;
  };
  // CM counts when it stands in the flags text, in capitals, or when cm_listed is set; lower-case
  // "cm" does not match. The point bit 0x1000 goes into the DAT word only, so a point with CM
  // gives 0x1010 there and 0x0010 in the EXT record.
  const std::vector<Case> cases = {
      {LineType::Zone, "", false, 0x0008, 0x0008},      {LineType::Region, "", false, 0x0004, 0x0004},
      {LineType::Host, "", false, 0x0002, 0x0002},      {LineType::Hub, "", false, 0x0001, 0x0001},
      {LineType::Point, "", false, 0x1000, 0x0000},     {LineType::Node, "", false, 0x0000, 0x0000},
      {LineType::Node, "XA,CM", false, 0x0010, 0x0010}, {LineType::Node, "cm", false, 0x0000, 0x0000},
      {LineType::Node, "", true, 0x0010, 0x0010},       {LineType::Point, "CM", false, 0x1010, 0x0010},
      {LineType::Hub, "", true, 0x0011, 0x0011},
  };
  for (const auto& c : cases) {
    IndexedNode node;
    node.type = c.type;
    node.flags = c.flags;
    node.cm_listed = c.cm_listed;
    EXPECT_EQ(get_u16(encode_dat_record(node), 124), c.dat) << type_number(c.type) << " " << c.flags;
    EXPECT_EQ(get_u16(encode_ext_record(node), 8), c.ext) << type_number(c.type) << " " << c.flags;
  }
}

TEST(IndexedRecords, BaudByteAndModemType) {
  struct BaudCase {
    BaudRate baud;
    std::uint8_t byte;
    std::int16_t sys_field;
  };
  // The DAT byte is the rate divided by 300, rounded down and held at 255: 299 gives 0, 32767
  // gives 109, and 99999 would give 333 but stays at 255. The SYS field holds the rate itself up
  // to 32767, the largest signed 16-bit value, so 33600 is 112 in one and 32767 in the other. A
  // negative rate becomes 0 in both.
  for (const auto& c : std::vector<BaudCase>{{9600, 32, 9600},
                                             {2400, 8, 2400},
                                             {300, 1, 300},
                                             {299, 0, 299},
                                             {19200, 64, 19200},
                                             {0, 0, 0},
                                             {32767, 109, 32767},
                                             {33600, 112, 32767},
                                             {76500, 255, 32767},
                                             {99999, 255, 32767},
                                             {-300, 0, 0}}) {
    IndexedNode node;
    node.baud = c.baud;
    EXPECT_EQ(encode_dat_record(node)[122], c.byte) << c.baud;
    EXPECT_EQ(grimvale::fields::get_i16(encode_sys_record(node), 6), c.sys_field) << c.baud;
  }
  struct ModemCase {
    std::string flags;
    std::uint8_t type;
  };
  // Bits add up and the match is case-sensitive. "V32b" with HST gives 0x01 + 0x04 + 0x08 = 0x0D;
  // upper-cased to "V32B" it still yields the V32 bit 0x04 but loses 0x08, leaving 0x05.
  const std::vector<ModemCase> modems = {
      {"CM,XA,V32b,HST", 0x0D},
      {"CM,XA,V32B,HST", 0x05},  // as upper-cased for NODELIST.FON
      {"PEP", 0x02},
      {"H96,V32", 0x14},
      {"XA", 0x00},
      {"hst", 0x00},
  };
  for (const auto& c : modems) {
    IndexedNode node;
    node.flags = c.flags;
    EXPECT_EQ(encode_dat_record(node)[123], c.type) << c.flags;
  }
}

// Each text field keeps its last byte for the terminating zero, so a 34-byte field holds 33
// characters. The same name is cut at 33 in the DAT record and at 19 in the SYS record, and the
// location at 29 and 39.
TEST(IndexedRecords, NamesAndTextsAreCutToTheirFields) {
  const std::string name(40, 'N');
  const std::string phone(45, '5');
  const std::string location(45, 'L');
  IndexedNode node;
  node.system_name = name;
  node.phone = phone;
  node.location = location;
  const DatRecord dat = encode_dat_record(node);
  EXPECT_EQ(get_text(dat, 6, 34), std::string(33, 'N'));
  EXPECT_EQ(dat[39], 0);
  EXPECT_EQ(get_text(dat, 40, 40), std::string(39, '5'));
  EXPECT_EQ(get_text(dat, 80, 30), std::string(29, 'L'));
  const SysRecord sys = encode_sys_record(node);
  EXPECT_EQ(get_text(sys, 8, 20), std::string(19, 'N'));
  EXPECT_EQ(sys[27], 0);
  EXPECT_EQ(get_text(sys, 28, 40), std::string(39, '5'));
  EXPECT_EQ(get_text(sys, 68, 40), std::string(39, 'L'));
  // The cut location fills bytes 68 to 106, which leaves the record's very last byte as its
  // terminator.
  EXPECT_EQ(sys[107], 0);
}

TEST(IndexedRecords, SysRecordEveryField) {
  IndexedNode node = host_132();
  node.password = "!secret";
  const SysRecord r = encode_sys_record(node);
  EXPECT_EQ(get_i16(r, 0), 0);
  EXPECT_EQ(get_i16(r, 2), 132);
  EXPECT_EQ(get_i16(r, 4), 30);
  EXPECT_EQ(get_i16(r, 6), 2400);
  EXPECT_EQ(bytes_at(r, 8, 20), "Net 132" + std::string(13, '\0'));
  EXPECT_EQ(bytes_at(r, 28, 40), "1-555-555-1000" + std::string(26, '\0'));
  // The password, with its "!", right behind the location's zero byte.
  EXPECT_EQ(bytes_at(r, 68, 40), std::string("Any town\0!secret", 16) + std::string(24, '\0'));
}

// DAT and EXT drop the "!" and keep eight characters of the password itself. SYS counts the "!"
// among its eight, so only "abcdefg" is left of it there.
TEST(IndexedRecords, PasswordsInAllThreeLayouts) {
  IndexedNode node;
  node.location = "Town";
  node.password = "!abcdefghij";  // ten characters
  EXPECT_EQ(bytes_at(encode_dat_record(node), 110, 8), "abcdefgh");
  EXPECT_EQ(encode_dat_record(node)[118], 0);  // no terminator; the next field starts
  EXPECT_EQ(bytes_at(encode_ext_record(node), 0, 8), "abcdefgh");
  EXPECT_EQ(bytes_at(encode_sys_record(node), 68, 14), std::string("Town\0!abcdefg\0", 14));

  // Without a password its bytes are all zero, and in the SYS record nothing follows the location
  // but padding.
  node.password = {};
  EXPECT_EQ(bytes_at(encode_dat_record(node), 110, 8), std::string(8, '\0'));
  EXPECT_EQ(bytes_at(encode_ext_record(node), 0, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes_at(encode_sys_record(node), 68, 40), "Town" + std::string(36, '\0'));
}

TEST(IndexedRecords, SysPasswordIsCutAtTheFieldsEnd) {
  struct Case {
    std::size_t location_length;
    std::string password_part;  // what of "!abcdefg" fits behind the location
  };
  // The 40 bytes hold the location, its zero byte and then whatever still fits of the password. At
  // 31 characters, 31 + 1 + 8 fills the field exactly, with no zero at the end; at 35 four bytes
  // are left for "!abc". From 39 on there is no room, and a longer location is itself cut to 39.
  const std::vector<Case> cases = {{31, "!abcdefg"}, {32, "!abcdef"}, {35, "!abc"}, {38, "!"}, {39, ""}, {45, ""}};
  for (const auto& c : cases) {
    const std::string location(c.location_length, 'L');
    IndexedNode node;
    node.location = location;
    node.password = "!abcdefghij";
    const SysRecord r = encode_sys_record(node);
    const std::size_t kept = std::min<std::size_t>(c.location_length, 39);
    std::string expected = std::string(kept, 'L') + '\0' + c.password_part;
    // Pads the short cases with zeros; where location and password already fill 40 bytes it
    // changes nothing.
    expected.resize(40, '\0');
    EXPECT_EQ(bytes_at(r, 68, 40), expected) << c.location_length;
  }
}

TEST(IndexedRecords, ExtRecordEveryField) {
  IndexedNode node = host_132();
  node.password = "!pw";
  const ExtRecord r = encode_ext_record(node);
  // A password shorter than its eight bytes is padded with zeros, again without the "!".
  EXPECT_EQ(bytes_at(r, 0, 8), std::string("pw\0\0\0\0\0\0", 8));
  EXPECT_EQ(get_u16(r, 8), kFlagHost | kFlagCm);
  EXPECT_EQ(bytes_at(r, 10, 6), std::string(6, '\0'));
}

TEST(IndexedRecords, HeaderRecords) {
  const IdxEntry by_dat = encode_idx_header(IndexOpener::Dat);
  EXPECT_EQ(get_i16(by_dat, 0), 5);
  EXPECT_EQ(get_i16(by_dat, 2), -1);
  // Compares whole entries: opening through DAT or SYS gives the same header, and only EXT changes
  // the first number.
  EXPECT_EQ(encode_idx_header(IndexOpener::Sys), by_dat);
  const IdxEntry by_ext = encode_idx_header(IndexOpener::Ext);
  EXPECT_EQ(get_i16(by_ext, 0), 7);
  EXPECT_EQ(get_i16(by_ext, 2), -1);

  // kBuildLocation must not exceed 28 characters, because the unsigned subtraction would wrap to a
  // huge count. The padded text is then extended to each field's width, by 2 for DAT's 30 bytes
  // and by 12 for SYS's 40.
  const std::string location = std::string(kBuildLocation) + std::string(28 - kBuildLocation.size(), '\0');
  const DatRecord dat = encode_dat_header();
  EXPECT_EQ(get_i16(dat, 0), -1);
  EXPECT_EQ(get_i16(dat, 2), 6);
  EXPECT_EQ(bytes_at(dat, 6, 34), "Grimvale" + std::string(26, '\0'));
  EXPECT_EQ(bytes_at(dat, 80, 30), location + std::string(2, '\0'));
  // Joins the ranges not checked above, 2 + 40 + 18 = 60 bytes, so that a stray value anywhere
  // else in the header fails.
  EXPECT_EQ(bytes_at(dat, 4, 2) + bytes_at(dat, 40, 40) + bytes_at(dat, 110, 18), std::string(60, '\0'));

  const SysRecord sys = encode_sys_header();
  EXPECT_EQ(get_i16(sys, 0), 5);
  EXPECT_EQ(get_i16(sys, 2), -1);
  EXPECT_EQ(bytes_at(sys, 4, 4), std::string(4, '\0'));
  EXPECT_EQ(bytes_at(sys, 8, 20), "Grimvale" + std::string(12, '\0'));
  EXPECT_EQ(bytes_at(sys, 28, 40), std::string(40, '\0'));
  EXPECT_EQ(bytes_at(sys, 68, 40), location + std::string(12, '\0'));

  EXPECT_EQ(bytes_at(encode_ext_header(), 0, 16), "Grimvale" + std::string(8, '\0'));
}

// Names turn "_" into blanks by the word: every length, a "_" at every
// place, and the bytes beside "_" in value left as they are.
TEST(RecordFields, UnderscoresBecomeBlanksAtEveryPlace) {
  // Apart from "_" (0x5F) itself and the letter, these are values one step or one bit away from
  // it: 0x5E, 0x60, 0xDF and 0x1F. They would expose a word-wide comparison that masks a bit or
  // lets a carry run into the next byte.
  const std::string neighbours = "^`\xDF\x5F\x1F_a";
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t place = 0; place <= n; ++place) {
      // One guard byte of 0xEE on either side of the n bytes; the final comparison covers them
      // too, so a write outside the range is caught.
      std::vector<std::uint8_t> bytes(n + 2, 0xEE);
      // Steps of 3 through seven characters visit all of them before repeating, and n shifts the
      // start, so the neighbours of a place vary with the length.
      for (std::size_t i = 0; i < n; ++i)
        bytes[i + 1] = static_cast<std::uint8_t>(neighbours[(i * 3 + n) % neighbours.size()]);
      // When place equals n no underscore is added, which leaves the plain pattern as a case of
      // its own and covers length 0.
      if (place < n) bytes[place + 1] = '_';
      std::vector<std::uint8_t> expected = bytes;
      for (std::size_t i = 1; i <= n; ++i) {
        if (expected[i] == '_') expected[i] = ' ';
      }
      fields::underscores_to_blanks(bytes.data() + 1, n);
      ASSERT_EQ(bytes, expected) << "length " << n << ", place " << place;
    }
  }
}

}  // namespace
}  // namespace grimvale
