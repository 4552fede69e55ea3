/*
 * Encodes an IndexedNode, or a fixed header, as the fixed-size binary records of the four index
 * files. Each encoder starts from a record of zeros and fills fields at the offsets below, so
 * bytes it does not set stay zero. The functions share no state and may be called in any order;
 * the file layout rests on the offset constants alone.
 */
#include "grimvale/indexed_records.h"

#include <algorithm>

#include "grimvale/record_fields.h"

namespace grimvale {

namespace {

// NODELIST.IDX entry.
constexpr std::size_t kIdxNode = 0;
constexpr std::size_t kIdxNet = 2;

// NODELIST.DAT record.
constexpr std::size_t kDatNet = 0;
constexpr std::size_t kDatNode = 2;
constexpr std::size_t kDatCost = 4;
constexpr std::size_t kDatName = 6;
constexpr std::size_t kDatNameSize = 34;
constexpr std::size_t kDatPhone = 40;
constexpr std::size_t kDatPhoneSize = 40;
constexpr std::size_t kDatLocation = 80;
constexpr std::size_t kDatLocationSize = 30;
constexpr std::size_t kDatPassword = 110;
constexpr std::size_t kDatPasswordSize = 8;
constexpr std::size_t kDatRealCost = 118;
constexpr std::size_t kDatHubNode = 120;
constexpr std::size_t kDatBaud = 122;
constexpr std::size_t kDatModem = 123;
constexpr std::size_t kDatFlags = 124;
constexpr std::size_t kDatReserved = 126;
// The text fields must meet without gap or overlap: 6 + 34 = 40, 40 + 40 = 80, 80 + 30 = 110 and
// 110 + 8 = 118. A changed size stops the build here until the later offsets follow.
static_assert(kDatName + kDatNameSize == kDatPhone);
static_assert(kDatPhone + kDatPhoneSize == kDatLocation);
static_assert(kDatLocation + kDatLocationSize == kDatPassword);
static_assert(kDatPassword + kDatPasswordSize == kDatRealCost);
static_assert(kDatReserved + 2 == kDatRecordSize);

// NODELIST.SYS record.
constexpr std::size_t kSysNode = 0;
constexpr std::size_t kSysNet = 2;
constexpr std::size_t kSysCost = 4;
constexpr std::size_t kSysBaud = 6;
constexpr std::size_t kSysName = 8;
constexpr std::size_t kSysNameSize = 20;
constexpr std::size_t kSysPhone = 28;
constexpr std::size_t kSysPhoneSize = 40;
constexpr std::size_t kSysLocation = 68;
constexpr std::size_t kSysLocationSize = 40;
// Has no matching offset because the password's place depends on the length of the location; see
// encode_sys_record.
constexpr std::size_t kSysPasswordSize = 8;
static_assert(kSysName + kSysNameSize == kSysPhone);
static_assert(kSysPhone + kSysPhoneSize == kSysLocation);
static_assert(kSysLocation + kSysLocationSize == kSysRecordSize);

// NODELIST.EXT record.
constexpr std::size_t kExtPassword = 0;
constexpr std::size_t kExtPasswordSize = 8;
constexpr std::size_t kExtFlags = 8;
// The header uses the bytes that hold password and flags in a record: the eight letters of the
// name and a zero byte fill 0 to 8.
constexpr std::size_t kExtName = 0;
constexpr std::size_t kExtNameSize = 9;  // the header's name and its zero byte
static_assert(kExtFlags + 2 + 6 == kExtRecordSize);

// Header values.
constexpr std::string_view kProgramName = "Grimvale";
constexpr std::int16_t kHeaderNet = -1;
constexpr std::int16_t kIdxHeaderNode = 5;
constexpr std::int16_t kIdxHeaderNodeExt = 7;
constexpr std::int16_t kDatHeaderNode = 6;
constexpr std::int16_t kSysHeaderNode = 5;
constexpr std::size_t kHeaderLocationSize = 28;  // the text and its zero byte

using fields::put_i16;
using fields::put_text;
using fields::put_u16;
using fields::set_name_text;
using fields::set_text;

// Copies at most `limit` bytes of the text, without a terminator, cut at the
// record's end; the rest of the field stays zero.
void put_bytes(std::span<std::uint8_t> record, std::size_t offset, std::size_t limit, std::string_view text) {
  // Must come before the subtraction below, which would wrap round for an offset past the end.
  // encode_sys_record relies on it when a long location leaves no room for the password.
  if (offset >= record.size()) return;
  const std::size_t length = std::min({text.size(), limit, record.size() - offset});
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// Takes off one mark at most, so "!!x" becomes "!x".
std::string_view password_without_mark(std::string_view password) {
  if (!password.empty() && password.front() == '!') password.remove_prefix(1);
  return password;
}

// Either source is enough: the entry's own listing or its flags text.
bool is_cm(const IndexedNode& node) { return node.cm_listed || fields::contains(node.flags, "CM"); }

// At most one bit for the line type, plus the CM bit. Points are left out because EXT records use
// this value as it is; encode_dat_record adds the point bit itself.
std::uint16_t coordinator_bits(const IndexedNode& node) {
  std::uint16_t bits = 0;
  switch (node.type) {
    case LineType::Zone: bits = kFlagZone; break;
    case LineType::Region: bits = kFlagRegion; break;
    case LineType::Host: bits = kFlagHost; break;
    case LineType::Hub: bits = kFlagHub; break;
    default: break;
  }
  if (is_cm(node)) bits |= kFlagCm;
  return bits;
}

std::uint8_t modem_type(std::string_view flags) {
  // Each word anywhere in the text (case-sensitive), all in one pass.
  std::uint8_t type = 0;
  // substr shortens at the end of the text, so a word that would run past it simply compares
  // unequal.
  const auto at = [flags](std::size_t i, std::string_view word) { return flags.substr(i, word.size()) == word; };
  // Written as i + 2 because size() - 2 would wrap round for texts shorter than two characters; it
  // keeps the two characters after i readable.
  for (std::size_t i = 0; i + 2 < flags.size(); ++i) {
    switch (flags[i]) {
      case 'H':
        if (flags[i + 1] == 'S' && flags[i + 2] == 'T') type |= kModemHst;
        if (flags[i + 1] == '9' && flags[i + 2] == '6') type |= kModemH96;
        break;
      case 'P':
        if (flags[i + 1] == 'E' && flags[i + 2] == 'P') type |= kModemPep;
        break;
      case 'V':
        if (flags[i + 1] == '3' && flags[i + 2] == '2') {
          type |= kModemV32;
          // V32b sets its own bit on top of the V32 bit, so "HST,V32b" gives kModemHst, kModemV32
          // and kModemV32b together.
          if (at(i, "V32b")) type |= kModemV32b;
        }
        break;
      default: break;
    }
  }
  return type;
}

// A number other than 0 is used unchanged. For 0 the line type decides: a zone gives -2 with
// usezone and -1 without, a plain node or region gives -1, and the remaining types, such as host,
// keep 0.
std::int16_t index_node_number(const IndexedNode& node) {
  if (node.node != 0) return node.node;
  switch (node.type) {
    case LineType::Zone: return node.usezone ? -2 : -1;
    case LineType::Node:
    case LineType::Region: return -1;
    default: return 0;
  }
}

IdxEntry encode_idx_entry(const IndexedNode& node) {
  IdxEntry entry{};
  put_i16(entry, kIdxNode, index_node_number(node));
  put_i16(entry, kIdxNet, node.net);
  return entry;
}

DatRecord encode_dat_record(const IndexedNode& node) {
  DatRecord record{};
  // Net comes before node here, the reverse of the IDX and SYS order. The node number is stored as
  // it is, without the negative values of index_node_number.
  put_i16(record, kDatNet, node.net);
  put_i16(record, kDatNode, node.node);
  put_i16(record, kDatCost, node.cost);
  set_name_text(record, kDatName, kDatNameSize, node.system_name);
  set_text(record, kDatPhone, kDatPhoneSize, node.phone);
  set_name_text(record, kDatLocation, kDatLocationSize, node.location);
  // No zero byte is added, so a password of eight characters fills the field right up to the real
  // cost.
  put_bytes(record, kDatPassword, kDatPasswordSize, password_without_mark(node.password));
  put_i16(record, kDatRealCost, node.cost);
  put_i16(record, kDatHubNode, node.hub_node);
  record[kDatBaud] = baud_units300(node.baud);
  record[kDatModem] = modem_type(node.flags);
  std::uint16_t flags = coordinator_bits(node);
  if (node.type == LineType::Point) flags |= kFlagPoint;
  put_u16(record, kDatFlags, flags);
  return record;
}

SysRecord encode_sys_record(const IndexedNode& node) {
  SysRecord record{};
  put_i16(record, kSysNode, node.node);
  put_i16(record, kSysNet, node.net);
  put_i16(record, kSysCost, node.cost);
  put_i16(record, kSysBaud, baud_field16(node.baud));
  set_name_text(record, kSysName, kSysNameSize, node.system_name);
  set_text(record, kSysPhone, kSysPhoneSize, node.phone);
  set_name_text(record, kSysLocation, kSysLocationSize, node.location);
  if (!node.password.empty()) {
    // The password rides behind the location's zero byte, cut at the record's end.
    const std::size_t written = std::min(node.location.size(), kSysLocationSize - 1);
    put_bytes(record, kSysLocation + written + 1, kSysPasswordSize, node.password);
  }
  return record;
}

// Only the first ten bytes are set, eight of password and two of flags; the last six stay zero.
ExtRecord encode_ext_record(const IndexedNode& node) {
  ExtRecord record{};
  put_bytes(record, kExtPassword, kExtPasswordSize, password_without_mark(node.password));
  put_u16(record, kExtFlags, coordinator_bits(node));
  return record;
}

IdxEntry encode_idx_header(IndexOpener opener) {
  IdxEntry entry{};
  // The opener alone decides the header's node field: 7 for Ext, 5 otherwise.
  put_i16(entry, kIdxNode, opener == IndexOpener::Ext ? kIdxHeaderNodeExt : kIdxHeaderNode);
  put_i16(entry, kIdxNet, kHeaderNet);
  return entry;
}

DatRecord encode_dat_header() {
  DatRecord record{};
  put_i16(record, kDatNet, kHeaderNet);
  put_i16(record, kDatNode, kDatHeaderNode);
  put_text(record, kDatName, kDatNameSize, kProgramName);
  put_text(record, kDatLocation, kHeaderLocationSize, kBuildLocation);
  return record;
}

SysRecord encode_sys_header() {
  SysRecord record{};
  put_i16(record, kSysNode, kSysHeaderNode);
  put_i16(record, kSysNet, kHeaderNet);
  put_text(record, kSysName, kSysNameSize, kProgramName);
  put_text(record, kSysLocation, kHeaderLocationSize, kBuildLocation);
  return record;
}

ExtRecord encode_ext_header() {
  ExtRecord record{};
  put_text(record, kExtName, kExtNameSize, kProgramName);
  return record;
}

}  // namespace grimvale
