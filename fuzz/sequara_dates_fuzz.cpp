// sequara's date reading: the input is a message header (zero-filled when
// short). Its date text, and the input as a whole text, give a day number in
// the range dates can reach or the mark of an unreadable date; the packed
// date of a header whose text ends in 0xFF is read too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "msgbase/msg_header.h"
#include "sequara/day_number.h"

namespace {

// The reader holds every number of a date text below a million, so a day
// number stays far below this; beyond it an unchecked number got through.
constexpr std::int32_t kDayNumberBound = 400'000'000;

void check(std::int32_t day) {
  if (day != sequara::kUnreadableDate && (day > kDayNumberBound || day < -kDayNumberBound)) {
    fuzz::fail("a date text gave a day number no date can have");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  msgbase::MsgHeaderBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const msgbase::MsgHeader header = msgbase::decode_msg_header(bytes);
  check(sequara::message_day_number(header));
  check(sequara::day_number_of_text(std::string_view(reinterpret_cast<const char*>(data), size)));
  for (std::size_t i = 0; i + 3 <= size && i < 64; ++i) {
    const int month = sequara::month_of(std::string_view(reinterpret_cast<const char*>(data) + i, 3));
    if (month < 0 || month > 12) fuzz::fail("a month word gave no month");
  }
  return 0;
}
