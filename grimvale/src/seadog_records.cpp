/*
 * Converts node, net and index records to and from fixed-size byte layouts. Encoding and decoding
 * share one set of offsets per layout, so a moved field changes both directions together. The
 * static assertions tie neighbouring fields and the record sizes to those offsets. Node and net
 * records are returned as new arrays, while an index entry is encoded straight into the caller's
 * memory.
 */
#include "grimvale/seadog_records.h"

#include "grimvale/record_fields.h"

namespace grimvale::seadog {

namespace {

// NODELIST.DOG
constexpr std::size_t kNodeNode = 0;
// Offset and size belong together: 2 + 14 = 16 is where the location starts, so resizing a text
// field means moving every field after it.
constexpr std::size_t kNodeName = 2, kNodeNameSize = 14;
constexpr std::size_t kNodeLocation = 16, kNodeLocationSize = 40;
constexpr std::size_t kNodePhone = 56, kNodePhoneSize = 40;
constexpr std::size_t kNodeHasHub = 96;
constexpr std::size_t kNodeHubNode = 98;
constexpr std::size_t kNodeCost = 100;
constexpr std::size_t kNodeBaud = 102;
// Checks that the texts adjoin without gap or overlap: 2 + 14 = 16, 16 + 40 = 56 and 56 + 40 = 96.
static_assert(kNodeName + kNodeNameSize == kNodeLocation && kNodeLocation + kNodeLocationSize == kNodePhone &&
              kNodePhone + kNodePhoneSize == kNodeHasHub);
static_assert(kNodeBaud + 2 == kNodeRecordSize);

// NETLIST.DOG
constexpr std::size_t kNetNet = 0;
constexpr std::size_t kNetName = 2, kNetNameSize = 14;
constexpr std::size_t kNetLocation = 16, kNetLocationSize = 40;
constexpr std::size_t kNetHasHost = 56;
constexpr std::size_t kNetHostNode = 58;
constexpr std::size_t kNetHasGate = 60;
constexpr std::size_t kNetGateNode = 62;
// Four bytes wide, 64 to 67, unlike the two-byte numbers around it; the count therefore starts at
// 68.
constexpr std::size_t kNetFirstNode = 64;
constexpr std::size_t kNetNodeCount = 68;
static_assert(kNetLocation + kNetLocationSize == kNetHasHost);
static_assert(kNetNodeCount + 2 == kNetRecordSize);

// INDEX.DOG
constexpr std::size_t kIndexNet = 0;
constexpr std::size_t kIndexNode = 2;
// The two record offsets take four bytes each, at 4 to 7 and 8 to 11.
constexpr std::size_t kIndexNetRecord = 4;
constexpr std::size_t kIndexNodeRecord = 8;
constexpr std::size_t kIndexReserved = 12;
static_assert(kIndexReserved + 4 == kIndexEntrySize);

}  // namespace

// The text type is a parameter so that a record of string views can be encoded without first
// copying its texts. The body is in this source file, so a further text type needs its own
// explicit instantiation below.
template <typename Text>
NodeRecordBytes encode(const BasicNodeRecord<Text>& record) {
  // Starts zeroed, so bytes that no field helper writes are 0 and not leftover memory.
  NodeRecordBytes out{};
  fields::put_i16(out, kNodeNode, record.node);
  fields::set_name_text(out, kNodeName, kNodeNameSize, record.name);
  fields::set_name_text(out, kNodeLocation, kNodeLocationSize, record.location);
  // The phone goes through set_text, while name and location use set_name_text; decoding reads all
  // three with get_text, so it does not undo anything special to the name helper.
  fields::set_text(out, kNodePhone, kNodePhoneSize, record.phone);
  fields::put_i16(out, kNodeHasHub, record.has_hub);
  fields::put_i16(out, kNodeHubNode, record.hub_node);
  fields::put_i16(out, kNodeCost, record.cost);
  fields::put_i16(out, kNodeBaud, record.baud);
  return out;
}

template NodeRecordBytes encode(const BasicNodeRecord<std::string>&);
template NodeRecordBytes encode(const BasicNodeRecord<std::string_view>&);

NetRecordBytes encode(const NetRecord& record) {
  NetRecordBytes out{};
  fields::put_i16(out, kNetNet, record.net);
  fields::set_name_text(out, kNetName, kNetNameSize, record.name);
  fields::set_name_text(out, kNetLocation, kNetLocationSize, record.location);
  fields::put_i16(out, kNetHasHost, record.has_host);
  fields::put_i16(out, kNetHostNode, record.host_node);
  fields::put_i16(out, kNetHasGate, record.has_gate);
  fields::put_i16(out, kNetGateNode, record.gate_node);
  fields::put_u32(out, kNetFirstNode, record.first_node);
  // The count is written and read through unsigned helpers. Both sides must stay that way, or
  // counts above 32767 would come back negative.
  fields::put_u16(out, kNetNodeCount, record.node_count);
  return out;
}

void encode(const IndexEntry& entry, std::span<std::uint8_t, kIndexEntrySize> out) {
  fields::put_i16(out, kIndexNet, entry.net);
  fields::put_i16(out, kIndexNode, entry.node);
  fields::put_u32(out, kIndexNetRecord, entry.net_record);
  fields::put_u32(out, kIndexNodeRecord, entry.node_record);
  // Written explicitly because the span is the caller's memory and is not cleared here.
  fields::put_u32(out, kIndexReserved, 0);
}

// The fixed-extent span makes the caller supply exactly one whole record, which keeps the offsets
// in range without run-time checks.
NodeRecord decode_node_record(std::span<const std::uint8_t, kNodeRecordSize> bytes) {
  NodeRecord r;
  r.node = fields::get_i16(bytes, kNodeNode);
  r.name = fields::get_text(bytes, kNodeName, kNodeNameSize);
  r.location = fields::get_text(bytes, kNodeLocation, kNodeLocationSize);
  r.phone = fields::get_text(bytes, kNodePhone, kNodePhoneSize);
  r.has_hub = fields::get_i16(bytes, kNodeHasHub);
  r.hub_node = fields::get_i16(bytes, kNodeHubNode);
  r.cost = fields::get_i16(bytes, kNodeCost);
  r.baud = fields::get_i16(bytes, kNodeBaud);
  return r;
}

NetRecord decode_net_record(std::span<const std::uint8_t, kNetRecordSize> bytes) {
  NetRecord r;
  r.net = fields::get_i16(bytes, kNetNet);
  r.name = fields::get_text(bytes, kNetName, kNetNameSize);
  r.location = fields::get_text(bytes, kNetLocation, kNetLocationSize);
  r.has_host = fields::get_i16(bytes, kNetHasHost);
  r.host_node = fields::get_i16(bytes, kNetHostNode);
  r.has_gate = fields::get_i16(bytes, kNetHasGate);
  r.gate_node = fields::get_i16(bytes, kNetGateNode);
  r.first_node = fields::get_u32(bytes, kNetFirstNode);
  r.node_count = fields::get_u16(bytes, kNetNodeCount);
  return r;
}

// The four reserved bytes at the end are not read, so their content is lost in a decode and encode
// round trip.
IndexEntry decode_index_entry(std::span<const std::uint8_t, kIndexEntrySize> bytes) {
  IndexEntry e;
  e.net = fields::get_i16(bytes, kIndexNet);
  e.node = fields::get_i16(bytes, kIndexNode);
  e.net_record = fields::get_u32(bytes, kIndexNetRecord);
  e.node_record = fields::get_u32(bytes, kIndexNodeRecord);
  return e;
}

}  // namespace grimvale::seadog
