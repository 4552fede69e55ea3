/*
 * Checks the 16-bit key that groups messages by subject: subject_key_bytes drops one "Re: "
 * prefix, upper-cases ASCII letters and fills 41 bytes, and subject_key takes their CRC. The
 * helpers build a zero-filled subject field from plain text, cutting text that is too long.
 */
#include "corvane/subject_key.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using Subject = std::array<std::uint8_t, msgbase::kSubjectSize>;

Subject subject_of(std::string_view text) {
  Subject subject{};
  for (std::size_t i = 0; i < text.size() && i < subject.size(); ++i) subject[i] = static_cast<std::uint8_t>(text[i]);
  return subject;
}

std::uint16_t key(std::string_view text) { return corvane::subject_key(subject_of(text)); }

TEST(Crc16Xmodem, CheckValue) {
  const std::string check = "123456789";
  // 0x31C3 is the well-known check value of this CRC for these nine digits.
  EXPECT_EQ(corvane::crc16_xmodem({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0x31C3);
}

TEST(SubjectKey, KeyIsTheCrcOfFortyOneBytes) {
  // The text has 17 characters, so 24 zero bytes follow it, and they count in the CRC too.
  std::array<std::uint8_t, 41> expected{};
  const std::string text = "MEETING ON FRIDAY";
  std::copy(text.begin(), text.end(), expected.begin());
  EXPECT_EQ(corvane::subject_key_bytes(subject_of("Re: Meeting on Friday")), expected);
  EXPECT_EQ(key("Re: Meeting on Friday"), corvane::crc16_xmodem(expected));
}

TEST(SubjectKey, OneReColonSpacePrefixIsIgnored) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Test", "Re: test", true},
      {"Test", "RE: TEST", true},
      {"Test", "rE: tEST", true},
      {"Test", "Re:Test", false},
      {"Re: Re: x", "x", false},
      {"Re: Re: x", "RE: X", false},
      {"Re: Re: x", "re: RE: X", true},
      {"Re: ", "", true},
      {"Re", "", false},
      {"Test", "Test ", false},
      {"\xE9t\xE9", "\xC9T\xC9", false},  // only ASCII letters are case-folded
  };
  // Unequal texts can share a 16-bit key, so a row with same false holds only for texts whose keys
  // do differ.
  for (const auto& c : cases) EXPECT_EQ(key(c.a) == key(c.b), c.same) << "'" << c.a << "' / '" << c.b << "'";
}

TEST(SubjectKey, OnlyTheFirstFortyOneCharactersCount) {
  const std::string base(41, 'Q');
  EXPECT_EQ(key(base + "first ending"), key(base + "second ending"));
  // The prefix is dropped before the cut to 41; the other way round only 37 of the Qs would be
  // left.
  EXPECT_EQ(key("Re: " + base + "abc"), key(base + "xyz"));
  EXPECT_NE(key(std::string(40, 'Q') + "A"), key(std::string(40, 'Q') + "B"));
  Subject full;
  full.fill('q');  // no zero byte anywhere
  EXPECT_EQ(corvane::subject_key(full), key(std::string(41, 'Q')));
}

}  // namespace
