// The profile file's byte layout, encoded and decoded in one place.
//
//   offset 0   16 bytes  magic "VELMORA-OS2INI\0\0"
//          16  4         format version, 1
//          20  4         entry count n
//          24  ...       n entries: application length (2), key length (2),
//                        data length (4), then the three byte strings
//          end-4  4      FNV-1a checksum of every byte before it
// Numbers are little-endian. Anything else is a damaged file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pm::profile {

using Key = std::pair<std::string, std::string>;  // application, key
using Entries = std::map<Key, std::vector<unsigned char>>;

std::vector<unsigned char> encode(const Entries& entries);
// No value when the bytes are not a well-formed profile.
std::optional<Entries> decode(const std::vector<unsigned char>& bytes);

}  // namespace pm::profile
