// The two record layouts of the QuickBBS nodelist: QNL_DAT.BBS (one record per
// node) and QNL_IDX.BBS (address and kind of the same node). Record n of the
// index describes record n of the data file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace grimvale::quickbbs {

inline constexpr std::size_t kDataRecordSize = 125;
inline constexpr std::size_t kIndexRecordSize = 7;

using DataRecordBytes = std::array<std::uint8_t, kDataRecordSize>;
using IndexRecordBytes = std::array<std::uint8_t, kIndexRecordSize>;

// Bits of the data record's flags word.
inline constexpr std::uint16_t kFlagHub = 0x0001;
inline constexpr std::uint16_t kFlagHost = 0x0002;
inline constexpr std::uint16_t kFlagRegion = 0x0004;
inline constexpr std::uint16_t kFlagZone = 0x0008;
inline constexpr std::uint16_t kFlagCrashMail = 0x0010;

// Texts as in the nodelist: the encoder stores the name and location with
// blanks for "_" and cuts every text to its field; decoding gives the stored
// texts. Encoding takes either owned texts or views of the entry's texts.
template <typename Text>
struct BasicDataRecord {
  std::uint8_t kind = 0;
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  Text name;      // up to 20 characters
  Text location;  // up to 40
  Text phone;     // up to 40
  Text password;  // up to 8, without the "!"
  std::uint16_t flags = 0;
  std::int16_t baud = 0;
  std::int16_t cost = 0;
  friend bool operator==(const BasicDataRecord&, const BasicDataRecord&) = default;
};
using DataRecord = BasicDataRecord<std::string>;
using DataRecordView = BasicDataRecord<std::string_view>;

struct IndexRecord {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const IndexRecord&, const IndexRecord&) = default;
};

template <typename Text>
DataRecordBytes encode(const BasicDataRecord<Text>& record);
extern template DataRecordBytes encode(const BasicDataRecord<std::string>&);
extern template DataRecordBytes encode(const BasicDataRecord<std::string_view>&);
IndexRecordBytes encode(const IndexRecord& record);
DataRecord decode_data_record(std::span<const std::uint8_t, kDataRecordSize> bytes);
IndexRecord decode_index_record(std::span<const std::uint8_t, kIndexRecordSize> bytes);

// The kind byte: the line type (0 Node .. 5 Point), but 2 for a Zone line
// labelled as a region (usezone off).
std::uint8_t kind_of(int line_type, std::string_view label);

// The flags word from the line type (1 Zone .. 4 Hub) and the crash-mail mark.
std::uint16_t flags_of(int line_type, bool crash_mail);

// True when the nodelist flags carry "CM" (case-sensitive).
bool flags_text_has_cm(std::string_view flags);

}  // namespace grimvale::quickbbs
