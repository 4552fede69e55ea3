// Internal: the process's drive table and the path walk shared by the path,
// file, drive and search modules.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::detail {

constexpr int kDriveCount = 26;

struct DriveTable {
  bool loaded = false;
  int current = 0;                                                // 0: no drive current (plain Linux working directory)
  std::array<std::optional<std::string>, kDriveCount + 1> roots;  // index 1..26
  std::array<std::vector<std::string>, kDriveCount + 1> cwd;      // components below the root
};

// The Linux working directory, or "" when it cannot be had.
std::string working_directory();

// The table, read from the DOSDRIVE_ variables on first use.
DriveTable& drive_table();

// Where a path starts and the components below that start. For a path on a
// drive the components are absolute below the drive root with "." and ".."
// already applied; for a Linux path they are kept as written.
struct PathStart {
  std::string base;  // "/", a drive root, or "" (relative to the process)
  std::vector<std::string> components;
  int drive = 0;  // drive the path is on, 0 for Linux paths
};

// Nothing when the path names an unmapped drive.
std::optional<PathStart> locate(std::string_view path);

// Splits at "\" and "/", dropping empty components.
std::vector<std::string> split_components(std::string_view text);

// Joins a base and components into a Linux path.
std::string join_native(const std::string& base, const std::vector<std::string>& components);

// Matches each component against the directory entries: an exact match first,
// else the first case-insensitive match in sorted order, else the text as
// written (and the walk stops matching). Gives the components as found.
std::vector<std::string> match_components(const std::string& base, const std::vector<std::string>& components);

}  // namespace dos::detail
