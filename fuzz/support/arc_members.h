// What an ARC archive holds, as the real header walk sees it: the members as
// (name, date, time, type, data) in archive order, for comparing an archive
// before and after it was sorted.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace fuzz {

using ArcMember = std::tuple<std::string, std::uint16_t, std::uint16_t, std::uint8_t, std::string>;

// The members of the archive bytes, or nothing when the walk fails.
bool arc_members_of(std::string_view archive, std::vector<ArcMember>& members);

}  // namespace fuzz
