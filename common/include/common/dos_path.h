// DOS path semantics on Linux: "\" and "/" both separate components, a leading
// "X:" names a drive mapped through DOSDRIVE_X, and existing names are found
// without regard to case (an exact match wins).
//
// Rooted paths: "/..." is a native Linux path; "\..." is the root of the current
// drive (the Linux root when no drive is current). Relative paths are relative
// to the current directory of their drive (or of the process).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos {

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

// True when the text begins with a drive letter and ":".
bool has_drive(std::string_view path);

// Drive number of a leading "X:" (A = 1), or 0 when the path names no drive.
int drive_of(std::string_view path);

// Turns a DOS or Linux path into the native Linux path, resolving every existing
// component case-insensitively (exact match first). Components that do not
// exist are kept as written, so a new file gets the name exactly as formed.
// Gives nothing for a path on an unmapped drive ("path not found").
std::optional<std::string> resolve(std::string_view path);

// Native form of a path for showing to the user or handing to another program:
// resolved as above; an unmapped drive path is returned with "\" turned into "/".
std::string native_path(std::string_view path);

// Existence tests resolve the same way as opening.
bool exists(std::string_view path);
bool is_existing_directory(std::string_view path);

// Deletes a file; 0 or -1 with errno set. A file change for the fault seam
// (common/fault_seam.h), as are the renames below.
int remove(std::string_view path);

// Renames a file. Fails with EEXIST when another file already has the new name
// (as on DOS); renaming a file to another case of its own name is allowed.
int rename(std::string_view from, std::string_view to);

// Renames a file for a caller that knows the names of the directory: `from` is
// the name as stored, and no name equal to `to` without regard to case is
// there. Saves the search of the directory for other cases of the new name
// that rename() makes; a file of exactly the new name still makes it fail
// with EEXIST, and the new name is used as written.
int rename_exact(std::string_view from, std::string_view to);

}  // namespace dos
