// Drive letters and current directories, as DOS and OS/2 keep them.
//
// A drive X is mapped to a Linux directory by the environment variable
// DOSDRIVE_X (for example DOSDRIVE_C=/srv/bbs). Each mapped drive has its own
// current directory for the life of the process, and one drive is current.
// When the process starts inside a mapped drive's directory, that drive is
// current; otherwise no drive is current (drive 0) and directories are plain
// Linux paths. The process's real working directory always follows, so
// relative names open where DOS would open them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos {

// OS/2 error numbers the drive calls give.
constexpr int kNoError = 0;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;

// Makes drive n (A = 1) current. 0, or kErrorPathNotFound for an unmapped drive
// or a current directory that no longer exists.
int select_disk(int drive);

// The current drive (A = 1), or 0 when no drive is current.
int current_disk();

// Changes the current directory of the path's drive (or of the current drive,
// or of the process); the current drive stays as it is, as on DOS. A rooted
// Linux path ("/...") leaves the drives and makes no drive current.
// 0, or kErrorPathNotFound.
int chdir(std::string_view path);

// Full current directory of a drive (A = 1; 0 = the current drive), with the
// drive letter, such as "C:\MSGS\ECHO" or "C:\"; when no drive is in play, the
// Linux working directory. Nothing for an unmapped drive.
std::optional<std::string> current_directory(int drive = 0);

// Linux directory a drive is mapped to, or nothing.
std::optional<std::string> drive_root(int drive);

// Forgets all drive state and reads the DOSDRIVE_ variables again (tests).
void reset_drives();

}  // namespace dos
