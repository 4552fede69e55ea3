// Baud rates. The nodelist's baud field, the maxbaud limit, /b and the baud
// list's rates are read wide (today's lists carry 33600), limited by the baud
// limit as wide values, and only then fitted to each output field:
//   NODELIST.BBS, NODELIST.FON, NODELIST.PRN, NODELIST.TXT: the rate itself
//   NODELIST.SYS, NODELIST.DOG, QNL_DAT.BBS: signed 16-bit, at most 32767
//   NODELIST.DAT: one byte of the rate / 300, at most 255
//   the sysop list's score: the 16-bit rate
// A rate below 0 is no rate and counts as 0.
#pragma once

#include <algorithm>
#include <cstdint>

namespace grimvale {

using BaudRate = std::int32_t;

constexpr BaudRate kBaudField16Max = 32767;
constexpr BaudRate kBaudUnit = 300;
constexpr BaudRate kBaudUnitsMax = 255;

// The rate a line gets: the listed rate under the baud limit, never below 0.
constexpr BaudRate limited_baud(BaudRate rate, BaudRate limit) { return std::max<BaudRate>(std::min(rate, limit), 0); }

// The rate in a signed 16-bit record field.
constexpr std::int16_t baud_field16(BaudRate rate) {
  return static_cast<std::int16_t>(std::clamp<BaudRate>(rate, 0, kBaudField16Max));
}

// The rate in units of 300 baud in one byte.
constexpr std::uint8_t baud_units300(BaudRate rate) {
  return static_cast<std::uint8_t>(std::clamp<BaudRate>(rate / kBaudUnit, 0, kBaudUnitsMax));
}

}  // namespace grimvale
