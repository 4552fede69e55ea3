/*
 * Decodes an area record with the programs' own msgbase decoders and hands back just its message
 * path.
 */
#include "area_records.h"

#include <algorithm>
#include <cstring>

#include "msgbase/area_records.h"

namespace fuzz {

namespace {

template <typename Bytes>
Bytes padded(std::string_view record) {
  // The value starts as all zeros, so a short record keeps zeros behind its bytes; a longer one is
  // cut to the size.
  Bytes bytes{};
  std::memcpy(bytes.data(), record.data(), std::min(record.size(), bytes.size()));
  return bytes;
}

}  // namespace

std::string system_bbs_directory(std::string_view record) {
  return msgbase::decode_system_bbs(padded<msgbase::SystemBbsBytes>(record)).msg_path;
}

std::string system_dat_directory(std::string_view record) {
  return msgbase::decode_system_dat(padded<msgbase::SystemDatBytes>(record)).msg_path;
}

}  // namespace fuzz
