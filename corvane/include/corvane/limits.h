// Fixed limits of corvane's area handling.
#pragma once

#include <cstddef>

namespace corvane {

// Area texts (arguments, list-file lines, AREAS.BBS words) and the saved
// directory of an area's drive are held in 80-character buffers.
constexpr std::size_t kMaxAreaText = 79;
constexpr std::size_t kMaxSavedDriveDir = 79;

// AREAS.BBS gives at most this many areas.
constexpr std::size_t kMaxAreas = 500;

// A list-file line is read in pieces of at most this many characters.
constexpr std::size_t kListLineLimit = 127;

}  // namespace corvane
