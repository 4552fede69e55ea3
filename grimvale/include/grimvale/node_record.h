// The records the line processor builds and hands to the output writers: the
// kind of a nodelist line, the node entry of one data line, the running
// position in the hierarchy of one nodelist file, and the chain of nodelist
// files to process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "grimvale/baud_rate.h"
#include "grimvale/short_copy.h"

namespace grimvale {

// Text limits of the nodelist records, in characters.
constexpr std::size_t kLineReadLimit = 255;     // one read of a nodelist line
constexpr std::size_t kCompactLineLimit = 126;  // a line after its blanks are removed, LF included
constexpr std::size_t kFieldLimit = 49;         // one split field: names, location, phone, label
constexpr std::size_t kShortTextLimit = 29;     // published phone, coordinator phone and flags
constexpr std::size_t kPhoneGroupLimit = 19;    // country, area and exchange parts
constexpr std::size_t kFileNameLimit = 63;      // file name kept in the list context

// A text of at most N characters held in the record itself, so that a
// record is copied as plain bytes, without an allocation. A longer text
// assigned keeps its first N characters.
template <std::size_t N>
class FixedText {
  static_assert(N <= 255, "the size is kept in one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view text) { assign(text); }
  FixedText& assign(std::string_view text) {
    size_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    copy_short(data_, text.data(), size_);
    return *this;
  }
  // Removes every `c`.
  void erase(char c) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      if (data_[i] != c) data_[kept++] = data_[i];
    }
    size_ = static_cast<std::uint8_t>(kept);
  }
  // Upper-cases its ASCII letters, eight characters at a time: a byte is
  // a lower-case letter when below 0x80 and within 'a'..'z', which two
  // additions tell for all eight at once without carrying between bytes.
  void upper_in_place() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t at = 0;
    for (; at + 8 <= size_; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data_ + at, 8);
      const std::uint64_t low7 = word & ~kHighs;
      const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');  // high bit: at least 'a'
      const std::uint64_t past_z = low7 + kOnes * (0x7F - 'z');  // high bit: above 'z'
      const std::uint64_t lower = from_a & ~past_z & ~word & kHighs;
      word ^= lower >> 2;  // 0x80 >> 2 is the case bit 0x20
      std::memcpy(data_ + at, &word, 8);
    }
    for (; at < size_; ++at) {
      if (data_[at] >= 'a' && data_[at] <= 'z') data_[at] = static_cast<char>(data_[at] - ('a' - 'A'));
    }
  }

  std::string_view view() const { return std::string_view(data_, size_); }
  operator std::string_view() const { return view(); }  // NOLINT: used wherever a text is read
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t size_ = 0;
  char data_[N] = {};
};

// Kind of a nodelist data line. Pvt and Hold lines are ordinary nodes (Node)
// with their flag set.
enum class LineType : std::int16_t { Node = 0, Zone = 1, Region = 2, Host = 3, Hub = 4, Point = 5 };

constexpr int type_number(LineType type) { return static_cast<int>(type); }
// Zone, Region, Host, Hub and Point lines.
constexpr bool is_coordinator_or_point(LineType type) { return type != LineType::Node; }

// One data line as the writers see it. The views are of the line being
// processed (or of constant texts) and stay valid while the writers run.
struct NodeEntry {
  std::string_view label;   // "ZONE ", "REGION ", "HOST ", "HUB ", "POINT ", gate labels, or empty
  std::int16_t number = 0;  // leading decimal number of the second field
  LineType type = LineType::Node;
  char route = 'L';                                     // L, Z, I, H, P, or a gate letter I, O, G, H
  std::int16_t zone = 0, region = 0, net = 0, hub = 0;  // list context after this line
  std::int16_t node = 0;                                // 0 for Zone, Region and Host lines, else the number
  std::string_view system_name;                         // "_" kept
  std::string_view location;                            // "_" kept
  std::string_view sysop_name;                          // "_" kept
  std::string_view published_phone;                     // sixth field as read
  FixedText<kFieldLimit> phone;                         // the number to dial
  FixedText<kFieldLimit> undialled_phone;               // the number before the dialling rules (NODELIST.FON)
  std::int16_t cost = 0;
  bool cost_found = false;
  BaudRate baud = 0;                   // wide; each writer fits it to its field (baud_rate.h)
  FixedText<kCompactLineLimit> flags;  // everything after the seventh field, commas kept
  bool pvt = false;
  bool hold = false;
  bool redirected = false;
  bool phone_overridden = false;
  bool in_hub = false;          // the last coordinator line was a Hub line
  std::int16_t hub_number = 0;  // the context's hub when in_hub
  // Configuration entries for the node, looked up once for all writers.
  const std::string* password = nullptr;  // the first matching password entry ("!" first), or none
  bool cm_listed = false;                 // a cm entry matches
};

// Zone scope of a list context: where the line stands relative to this
// system's zone in the gated style.
enum class ZoneScope : std::int16_t { Undecided = -1, OwnZone = 0, ForeignZoneHead = 1, InsideForeignZone = 2 };

// Running position of one nodelist file, kept across its lines.
struct ListContext {
  std::int16_t zone = 1, region = 1, net = 1, hub = 1;
  LineType last_coordinator = LineType::Node;  // most recent line of type 1 to 5, kept or dropped
  std::string coordinator_phone;               // of the most recent kept coordinator line
  std::string coordinator_flags;
  BaudRate coordinator_baud = 0;
  std::int16_t coordinator_cost = 0;
  ZoneScope zone_scope = ZoneScope::Undecided;
  std::string file_name;
  bool is_private = false;
};

// One nodelist file of the chain to process, in processing order.
struct ListFile {
  std::string name;
  bool is_private = false;  // kept out of the printed listings
};

// Copies at most `limit` characters: the cut every fixed-size text field makes.
inline std::string cut(std::string_view text, std::size_t limit) { return std::string(text.substr(0, limit)); }

// The same cut into an existing string, reusing its storage.
inline void assign_cut(std::string& target, std::string_view text, std::size_t limit) {
  target.assign(text.substr(0, limit));
}

}  // namespace grimvale
