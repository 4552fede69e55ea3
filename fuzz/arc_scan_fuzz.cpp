// The ARC header walk and the member sort, in memory: the input is an
// archive. A walk that accepts it gives members that lie inside the file,
// one after the other, and the sort gives the same members in key order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdio.h>  // fmemopen
#include <string>

#include "fuzz_support.h"
#include "tessaron/arc_format.h"
#include "tessaron/arc_members.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fmemopen(bytes.data(), bytes.size(), "rb"), std::fclose);
  if (!file) fuzz::fail("fmemopen failed");
  const auto scan = tessaron::arc::scan_members(file.get(), static_cast<std::int64_t>(size), fuzz::null_console());
  if (!scan.valid) {
    if (!scan.members.empty()) fuzz::fail("a failed walk left members");
    return 0;
  }
  std::int64_t expected_position = 0;
  for (const auto& m : scan.members) {
    if (m.position != expected_position) fuzz::fail("a member does not follow the one before it");
    if (m.compressed_size < 0) fuzz::fail("a member of negative size was accepted");
    expected_position = tessaron::arc::member_length(m.type, m.compressed_size) + m.position;
    if (expected_position > static_cast<std::int64_t>(size)) fuzz::fail("a member runs past the end of the file");
    if (m.type == tessaron::arc::kEndType) fuzz::fail("the end marker became a member");
  }
  auto sorted = scan.members;
  tessaron::arc::sort_members(sorted);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (tessaron::arc::goes_before(sorted[i], sorted[i - 1])) fuzz::fail("the sorted members are out of order");
  }
  const auto by_position = [](const auto& a, const auto& b) { return a.position < b.position; };
  std::sort(sorted.begin(), sorted.end(), by_position);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i].position != scan.members[i].position) fuzz::fail("the sort lost or doubled a member");
  }
  return 0;
}
