/*
 * Converts QuickBBS node records to and from their packed bytes. Encoding and decoding share one
 * table of offsets, so both directions follow any change to the layout, and static assertions tie
 * the offsets to the record sizes. The remaining functions work out the kind and flags that a
 * caller puts into a record before encoding it.
 */
#include "grimvale/quickbbs_records.h"

#include <algorithm>

#include "grimvale/record_fields.h"

namespace grimvale::quickbbs {

namespace {

// QNL_DAT.BBS: the 16-bit fields lie at odd offsets, packed.
constexpr std::size_t kDataKind = 0;
constexpr std::size_t kDataZone = 1;
constexpr std::size_t kDataNet = 3;
constexpr std::size_t kDataNode = 5;
// Each text field is a length byte followed by its characters: the name occupies 7 to 27, so the
// location starts at 7 + 1 + 20 = 28.
constexpr std::size_t kDataName = 7, kDataNameSize = 20;
constexpr std::size_t kDataLocation = 28, kDataLocationSize = 40;
constexpr std::size_t kDataPhone = 69, kDataPhoneSize = 40;
constexpr std::size_t kDataPassword = 110, kDataPasswordSize = 8;
constexpr std::size_t kDataFlags = 119;
constexpr std::size_t kDataBaud = 121;
constexpr std::size_t kDataCost = 123;
// Changing the size of a text without moving the fields behind it fails to compile here.
static_assert(kDataName + 1 + kDataNameSize == kDataLocation);
static_assert(kDataLocation + 1 + kDataLocationSize == kDataPhone);
static_assert(kDataPhone + 1 + kDataPhoneSize == kDataPassword);
static_assert(kDataPassword + 1 + kDataPasswordSize == kDataFlags);
// The last field is two bytes wide, so the record is 123 + 2 = 125 bytes.
static_assert(kDataCost + 2 == kDataRecordSize);

// QNL_IDX.BBS
constexpr std::size_t kIndexZone = 0;
constexpr std::size_t kIndexNet = 2;
constexpr std::size_t kIndexNode = 4;
constexpr std::size_t kIndexKind = 6;
// Three 16-bit numbers and the kind byte make 7 bytes.
static_assert(kIndexKind + 1 == kIndexRecordSize);

constexpr int kTypeZone = 1, kTypeRegion = 2, kTypeHost = 3, kTypeHub = 4;

// A nodelist name as counted text, each "_" a blank, in a record still all
// zero; the length is that of the name as written, which the blanks do not
// change.
void put_counted_name_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  // The text must be set first, since the length byte it stores bounds the replacement on the next
  // line.
  fields::set_counted_text(rec, off, size, text);
  fields::underscores_to_blanks(rec.data() + off + 1, rec[off]);
}

}  // namespace

template <typename Text>
DataRecordBytes encode(const BasicDataRecord<Text>& record) {
  // Starting from zeros keeps the space behind a short text defined, and put_counted_name_text()
  // relies on it.
  DataRecordBytes out{};
  fields::put_u8(out, kDataKind, record.kind);
  fields::put_i16(out, kDataZone, record.zone);
  fields::put_i16(out, kDataNet, record.net);
  fields::put_i16(out, kDataNode, record.node);
  put_counted_name_text(out, kDataName, kDataNameSize, record.name);
  put_counted_name_text(out, kDataLocation, kDataLocationSize, record.location);
  // Phone and password keep their underscores, unlike name and location above.
  fields::set_counted_text(out, kDataPhone, kDataPhoneSize, record.phone);
  fields::set_counted_text(out, kDataPassword, kDataPasswordSize, record.password);
  fields::put_u16(out, kDataFlags, record.flags);
  fields::put_i16(out, kDataBaud, record.baud);
  fields::put_i16(out, kDataCost, record.cost);
  return out;
}

// The template body is in this source file, so both text types need an instantiation here for
// callers elsewhere to link.
template DataRecordBytes encode(const BasicDataRecord<std::string>&);
template DataRecordBytes encode(const BasicDataRecord<std::string_view>&);

IndexRecordBytes encode(const IndexRecord& record) {
  IndexRecordBytes out{};
  fields::put_i16(out, kIndexZone, record.zone);
  fields::put_i16(out, kIndexNet, record.net);
  fields::put_i16(out, kIndexNode, record.node);
  fields::put_u8(out, kIndexKind, record.kind);
  return out;
}

// The fixed extent of the span makes the record size part of the type. Decoding does not undo the
// blanks: a name encoded from "New_York" comes back as "New York".
DataRecord decode_data_record(std::span<const std::uint8_t, kDataRecordSize> bytes) {
  DataRecord r;
  r.kind = fields::get_u8(bytes, kDataKind);
  r.zone = fields::get_i16(bytes, kDataZone);
  r.net = fields::get_i16(bytes, kDataNet);
  r.node = fields::get_i16(bytes, kDataNode);
  r.name = fields::get_counted_text(bytes, kDataName, kDataNameSize);
  r.location = fields::get_counted_text(bytes, kDataLocation, kDataLocationSize);
  r.phone = fields::get_counted_text(bytes, kDataPhone, kDataPhoneSize);
  r.password = fields::get_counted_text(bytes, kDataPassword, kDataPasswordSize);
  r.flags = fields::get_u16(bytes, kDataFlags);
  r.baud = fields::get_i16(bytes, kDataBaud);
  r.cost = fields::get_i16(bytes, kDataCost);
  return r;
}

IndexRecord decode_index_record(std::span<const std::uint8_t, kIndexRecordSize> bytes) {
  IndexRecord r;
  r.zone = fields::get_i16(bytes, kIndexZone);
  r.net = fields::get_i16(bytes, kIndexNet);
  r.node = fields::get_i16(bytes, kIndexNode);
  r.kind = fields::get_u8(bytes, kIndexKind);
  return r;
}

// A zone line labelled "REGION " is stored as a region, 2 instead of 1. The trailing blank is part
// of the match, so "REGION" alone stays 1.
std::uint8_t kind_of(int line_type, std::string_view label) {
  if (line_type == kTypeZone && label == "REGION ") return kTypeRegion;
  return static_cast<std::uint8_t>(line_type);
}

// Goes by the line type alone, without the label that kind_of() looks at. A type outside the four
// contributes no flag, but crash mail can be added to any of them.
std::uint16_t flags_of(int line_type, bool crash_mail) {
  std::uint16_t flags = 0;
  switch (line_type) {
    case kTypeZone: flags = kFlagZone; break;
    case kTypeRegion: flags = kFlagRegion; break;
    case kTypeHost: flags = kFlagHost; break;
    case kTypeHub: flags = kFlagHub; break;
    default: break;
  }
  if (crash_mail) flags |= kFlagCrashMail;
  return flags;
}

bool flags_text_has_cm(std::string_view flags) { return fields::contains(flags, "CM"); }

}  // namespace grimvale::quickbbs
