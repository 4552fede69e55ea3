// A message area of the scratch directory as the renumberer and the linker
// leave it: how often each message body stands in it, for the check that no
// body is made up or doubled.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

// The body of a message file: the bytes after its header, none for a file
// no longer than a header.
std::string_view body_of(std::string_view message_file);

// True for a name of a message file: *.MSG in any case.
bool is_message_name(std::string_view name);

// How often each body stands in the area's message files (regular files
// with a message name).
std::map<std::string, int> bodies_in(const std::filesystem::path& area);

// True when the rewritten message file differs from the original only in the
// reply and next-reply fields of its header.
bool only_links_changed(const std::string& before, const std::string& after);

// Fails when `after` holds a body that `before` did not, or more often.
void check_no_body_made_up(const std::map<std::string, int>& before, const std::map<std::string, int>& after);

}  // namespace fuzz
