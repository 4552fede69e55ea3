// The running state of the SEAdog files while the nodelist is read: the net
// record being filled and the offsets of the next net and node records.
// Records go to two sinks (NODELIST.DOG and NETLIST.DOG), index entries to
// the INDEX.DOG table when there is one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "grimvale/seadog_index.h"
#include "grimvale/seadog_records.h"

namespace grimvale::seadog {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// What the SEAdog files take from one kept nodelist line. Texts as in the
// nodelist ("_" kept); the phone as dialled.
struct DogLine {
  std::int16_t net = 0;
  std::int16_t node = 0;  // 0 for Zone, Region and Host lines
  bool is_host = false;
  char route_letter = 'L';
  bool in_hub = false;
  std::int16_t hub = 0;  // the context's hub
  std::string_view name;
  std::string_view location;
  std::string_view phone;
  std::int16_t cost = 0;
  std::int16_t baud = 0;
};

class SeadogBuilder {
 public:
  static constexpr std::uint32_t kFirstNetOffset = kNetRecordSize;

  // The record of zero bytes that NETLIST.DOG begins with.
  static void write_netlist_header(RecordSink& netlist);
  // One NODELIST.DOG record and its index entry (index may be null); a line
  // with node 0 or less first ends the current net and begins a new one.
  void write_node(const DogLine& line, RecordSink& nodelist, RecordSink& netlist, IndexTable* index);
  // Host and gate marks of the current net record.
  void mark_net(const DogLine& line);
  // Writes the last net record when it counted any node.
  void finish_netlist(RecordSink& netlist);

  const NetRecord& current_net() const { return net_; }

 private:
  void flush_net(RecordSink& netlist);

  NetRecord net_{};
  std::uint32_t net_offset_ = kFirstNetOffset;
  std::uint32_t node_offset_ = 0;
};

}  // namespace grimvale::seadog
