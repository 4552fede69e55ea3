// Field access on grimvale's fixed-size records: the shared little-endian
// helpers, and the nodelist's own text rule.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "common/record_fields.h"

namespace grimvale::fields {

using namespace dos::fields;

// Every "_" of a nodelist name turned into a blank.
inline std::string underscores_to_blanks(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

}  // namespace grimvale::fields
