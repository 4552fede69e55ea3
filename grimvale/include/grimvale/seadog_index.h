// The INDEX.DOG table: one entry per NODELIST.DOG record, at most 4000, held
// in one block in memory, sorted by net and node at the end of the run and
// written with one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grimvale/seadog_records.h"

namespace grimvale::seadog {

class IndexTable {
 public:
  static constexpr std::uint16_t kMaxEntries = 4000;

  // Reserves the whole block at once; throws std::bad_alloc when it cannot.
  IndexTable();

  // Stores the entry at the next free place; a full table ignores it.
  void add(const IndexEntry& entry);
  std::uint16_t count() const { return static_cast<std::uint16_t>(entries_.size()); }
  const IndexEntry& operator[](std::size_t i) const { return entries_[i]; }

  // Ascending net, then node, both signed; entries with equal keys keep their order.
  void sort();

  // The file image: count() entries of kIndexEntrySize bytes.
  std::vector<std::uint8_t> bytes() const;

 private:
  std::vector<IndexEntry> entries_;
};

static_assert(IndexTable::kMaxEntries * kIndexEntrySize == 64000);

}  // namespace grimvale::seadog
