// The three record layouts of the SEAdog mailer's nodelist: NODELIST.DOG (one
// record per node), NETLIST.DOG (one record per net) and INDEX.DOG (one entry
// per node record, sorted by net and node). Each is encoded and decoded here
// and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace grimvale::seadog {

inline constexpr std::size_t kNodeRecordSize = 104;
inline constexpr std::size_t kNetRecordSize = 70;
inline constexpr std::size_t kIndexEntrySize = 16;

using NodeRecordBytes = std::array<std::uint8_t, kNodeRecordSize>;
using NetRecordBytes = std::array<std::uint8_t, kNetRecordSize>;
using IndexEntryBytes = std::array<std::uint8_t, kIndexEntrySize>;

// Texts as in the nodelist: the encoder stores names and locations with
// blanks for "_" and cuts every text to its field; decoding gives the stored
// texts. Encoding takes either owned texts or views of the entry's texts.
template <typename Text>
struct BasicNodeRecord {
  std::int16_t node = 0;
  Text name;      // up to 13 characters
  Text location;  // up to 39
  Text phone;     // up to 39
  std::int16_t has_hub = 0;
  std::int16_t hub_node = 0;
  std::int16_t cost = 0;
  std::int16_t baud = 0;
  friend bool operator==(const BasicNodeRecord&, const BasicNodeRecord&) = default;
};
using NodeRecord = BasicNodeRecord<std::string>;
using NodeRecordView = BasicNodeRecord<std::string_view>;

// Texts as for the node record.
struct NetRecord {
  std::int16_t net = 0;
  std::string name;      // up to 13 characters
  std::string location;  // up to 39
  std::int16_t has_host = 0;
  std::int16_t host_node = 0;
  std::int16_t has_gate = 0;
  std::int16_t gate_node = 0;
  std::uint32_t first_node = 0;  // offset in NODELIST.DOG
  std::uint16_t node_count = 0;
  friend bool operator==(const NetRecord&, const NetRecord&) = default;
};

struct IndexEntry {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::uint32_t net_record = 0;   // offset in NETLIST.DOG
  std::uint32_t node_record = 0;  // offset in NODELIST.DOG
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

template <typename Text>
NodeRecordBytes encode(const BasicNodeRecord<Text>& record);
extern template NodeRecordBytes encode(const BasicNodeRecord<std::string>&);
extern template NodeRecordBytes encode(const BasicNodeRecord<std::string_view>&);
NetRecordBytes encode(const NetRecord& record);
void encode(const IndexEntry& entry, std::span<std::uint8_t, kIndexEntrySize> out);

NodeRecord decode_node_record(std::span<const std::uint8_t, kNodeRecordSize> bytes);
NetRecord decode_net_record(std::span<const std::uint8_t, kNetRecordSize> bytes);
IndexEntry decode_index_entry(std::span<const std::uint8_t, kIndexEntrySize> bytes);

}  // namespace grimvale::seadog
