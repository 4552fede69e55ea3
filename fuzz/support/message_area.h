// A message area of the scratch directory as the renumberer and the linker
// leave it: how often each message body stands in it, for the check that no
// body is made up or doubled.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace fuzz {

// How often each body (the bytes after the header) stands in the area's
// message files (*.MSG in any case).
std::map<std::string, int> bodies_in(const std::filesystem::path& area);

// True when the rewritten message file differs from the original only in the
// reply and next-reply fields of its header.
bool only_links_changed(const std::string& before, const std::string& after);

// Fails when `after` holds a body that `before` did not, or more often.
void check_no_body_made_up(const std::map<std::string, int>& before, const std::map<std::string, int>& after);

}  // namespace fuzz
