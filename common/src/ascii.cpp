/*
 * Changes the case of text and compares it through ascii_upper and ascii_lower, one char at a
 * time; upper_in_place alters the caller's string, while to_upper and to_lower work on a copy.
 */
#include "common/ascii.h"

namespace dos {

std::string& upper_in_place(std::string& text) {
  for (char& c : text) c = ascii_upper(c);
  return text;
}

std::string to_upper(std::string_view text) {
  std::string result(text);
  return upper_in_place(result);
}

std::string to_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ascii_lower(c);
  return result;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace dos
