// Entering a message area's directory and finding the way back: the area text
// (a directory or an Opus area number) becomes the current directory, and the
// directories to return to are remembered.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "msgbase/area_records.h"

namespace msgbase {

// Changes letters in place so that each run of letters and digits starts with
// an upper-case letter and goes on in lower case: C:\MSGS\ECHO_1 becomes
// C:\Msgs\Echo_1.
std::string& title_case(std::string& text);

// Removes a trailing "\" or "/" unless it is the only character or follows a
// ":" (so "\" and "C:\" stay as they are).
void drop_trailing_separator(std::string& directory);

// True when the text names an existing directory (a directory search that
// finds an entry with the directory attribute). One trailing separator is
// allowed, and drive roots and "." / ".." count as the directories they are.
bool is_directory(std::string_view text);

// If the path begins with a drive letter and ":", selects that drive and, when
// `save` is given, stores the drive's current directory in it first; then
// changes the current directory to the path. A saved directory longer than
// save_limit characters could not be returned to exactly, so then nothing is
// changed and the result is kSaveTooLong. 0 on success, otherwise the system's
// error number.
constexpr int kSaveTooLong = -1;
int change_dir_saving(std::string_view path, std::string* save, std::size_t save_limit = std::string::npos);

// Results of enter_area.
constexpr int kAreaEntered = 0;
constexpr int kAreaFileFailed = -2;
constexpr int kAreaDirFailed = -5;

// Where a program stands while it works on an area.
struct AreaPlace {
  std::string start_dir;        // full current directory when work on the area began
  std::string saved_drive_dir;  // directory the area's drive is set back to
  std::string directory;        // the directory text entered (title case)
  int area_number = -1;         // the Opus area number, or -1 for a directory text
};

// Takes start_dir and saved_drive_dir from the current directory; false when
// the system cannot say what it is.
bool take_start(AreaPlace& place);

// What differs between the programs when entering an area.
struct EnterPolicy {
  // Print the messages for an area file that cannot be opened or read.
  bool report_opus10_file_errors = true;
  bool report_opus11_file_errors = true;
  // At most this many characters of the area drive's current directory are kept.
  std::size_t saved_drive_dir_limit = 259;
};

// Makes the area named by the text current: a text that starts with a digit is
// an Opus area number whose area file (in the current directory) gives the
// directory; any other text is the directory. Gives kAreaEntered,
// kAreaFileFailed or kAreaDirFailed.
int enter_area(std::string_view text, AreaGeneration generation, const EnterPolicy& policy, AreaPlace& place,
               std::FILE* out);

enum class LeaveOrder {
  kDriveThenStart,  // saved_drive_dir first, then start_dir (corvane)
  kStartThenDrive,  // start_dir first, then saved_drive_dir (sequara)
};

struct LeaveResult {
  bool drive_regained = true;
  bool start_regained = true;
};

// Returns to the saved directories in the given order; each failure prints
// "Cannot seem to change directories back to %s\n".
LeaveResult leave_area(const AreaPlace& place, LeaveOrder order, std::FILE* out);

}  // namespace msgbase
