/*
 * Collects index entries up to a fixed limit, orders them by net and then node, and packs them
 * into one block of bytes. Call sort() before bytes(), which keeps the current order.
 */
#include "grimvale/seadog_index.h"

#include <algorithm>
#include <span>

namespace grimvale::seadog {

IndexTable::IndexTable() { entries_.reserve(kMaxEntries); }

void IndexTable::add(const IndexEntry& entry) {
  // Entries past the limit are silently dropped, so the reserved space never has to grow.
  if (entries_.size() < kMaxEntries) entries_.push_back(entry);
}

void IndexTable::sort() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  });
}

std::vector<std::uint8_t> IndexTable::bytes() const {
  std::vector<std::uint8_t> out(entries_.size() * kIndexEntrySize);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    encode(entries_[i], std::span<std::uint8_t, kIndexEntrySize>(out.data() + i * kIndexEntrySize, kIndexEntrySize));
  }
  return out;
}

}  // namespace grimvale::seadog
