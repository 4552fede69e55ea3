/*
 * Pins the byte layout of the record field helpers by comparing whole arrays, so a stray write
 * next to a field fails the test too.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/record_fields.h"

namespace {

using namespace dos::fields;

TEST(RecordFields, NumbersAreLittleEndian) {
  std::array<std::uint8_t, 8> rec{};
  put_u16(rec, 0, 0x1234);
  // As 16 bits, -2 is 0xFFFE, stored as FE FF.
  put_i16(rec, 2, -2);
  put_u32(rec, 4, 0xA1B2C3D4);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 8>{0x34, 0x12, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(get_u16(rec, 0), 0x1234);
  EXPECT_EQ(get_i16(rec, 2), -2);
  EXPECT_EQ(get_u32(rec, 4), 0xA1B2C3D4u);
}

TEST(RecordFields, AppendedNumbersAreLittleEndian) {
  std::vector<std::uint8_t> rec{0x99};
  append_u16(rec, 0x1234);
  append_u32(rec, 0xA1B2C3D4);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{0x99, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(RecordFields, TextFieldsAreZeroFilledAndCut) {
  std::array<std::uint8_t, 6> rec;
  // The 0xEE filling makes any byte that put_text fails to write show up.
  rec.fill(0xEE);
  put_text(rec, 0, 6, "abcdefgh");
  EXPECT_EQ(rec, (std::array<std::uint8_t, 6>{'a', 'b', 'c', 'd', 'e', 0}));
  EXPECT_EQ(get_text(rec, 0, 6), "abcde");
  // A shorter text over a longer one: the old "cde" must become zeros.
  put_text(rec, 0, 6, "ab");
  EXPECT_EQ(rec, (std::array<std::uint8_t, 6>{'a', 'b', 0, 0, 0, 0}));

  std::array<std::uint8_t, 4> counted{};
  // The width 3 counts text bytes only; the length byte comes on top, so the field takes 4 bytes.
  put_counted_text(counted, 0, 3, "wxyz");
  EXPECT_EQ(counted, (std::array<std::uint8_t, 4>{3, 'w', 'x', 'y'}));
  EXPECT_EQ(get_counted_text(counted, 0, 3), "wxy");
  std::array<std::uint8_t, 3> full{'x', 'y', 'z'};
  EXPECT_EQ(get_text(full, 0, 3), "xyz") << "a field without a zero byte is read to its end";
}

}  // namespace
