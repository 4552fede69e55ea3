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

namespace grimvale::seadog {

inline constexpr std::size_t kNodeRecordSize = 104;
inline constexpr std::size_t kNetRecordSize = 70;
inline constexpr std::size_t kIndexEntrySize = 16;

using NodeRecordBytes = std::array<std::uint8_t, kNodeRecordSize>;
using NetRecordBytes = std::array<std::uint8_t, kNetRecordSize>;
using IndexEntryBytes = std::array<std::uint8_t, kIndexEntrySize>;

// Texts hold what is stored: blanks for "_" already, cut to the field by the encoder.
struct NodeRecord {
  std::int16_t node = 0;
  std::string name;      // up to 13 characters
  std::string location;  // up to 39
  std::string phone;     // up to 39
  std::int16_t has_hub = 0;
  std::int16_t hub_node = 0;
  std::int16_t cost = 0;
  std::int16_t baud = 0;
  friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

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

NodeRecordBytes encode(const NodeRecord& record);
NetRecordBytes encode(const NetRecord& record);
void encode(const IndexEntry& entry, std::span<std::uint8_t, kIndexEntrySize> out);

NodeRecord decode_node_record(std::span<const std::uint8_t, kNodeRecordSize> bytes);
NetRecord decode_net_record(std::span<const std::uint8_t, kNetRecordSize> bytes);
IndexEntry decode_index_entry(std::span<const std::uint8_t, kIndexEntrySize> bytes);

}  // namespace grimvale::seadog
