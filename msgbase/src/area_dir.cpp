/*
 * Moves the program into a message area's directory and back out again. take_start runs first and
 * records where the caller stood; enter_area then turns its text, a directory or an area number
 * looked up in an area file, into a directory and changes to it; leave_area undoes the move.
 * AreaPlace carries the state between these calls, and every change of drive or directory goes
 * through change_dir_saving.
 */
#include "msgbase/area_dir.h"

#include "common/ascii.h"
#include "common/dos_path.h"
#include "common/drives.h"
#include "common/find.h"

namespace msgbase {

namespace {

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of the leading digits (the text starts with one).
int leading_number(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (!is_digit(c)) break;
    // Digits past the cap are skipped, not added, so the value never exceeds 9,999,999 and cannot
    // overflow: "12345678" gives 1234567.
    if (value < 1000000) value = value * 10 + (c - '0');
  }
  return value;
}

// The last path component (after the last separator or drive colon).
std::string_view last_component(std::string_view text) {
  const std::size_t cut = text.find_last_of("\\/:");
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

bool report_file_errors(const EnterPolicy& policy, AreaGeneration generation) {
  return generation == AreaGeneration::kOpus10 ? policy.report_opus10_file_errors : policy.report_opus11_file_errors;
}

// The directory named by an area number's area file, or nothing (reported as
// the policy says).
bool directory_from_area_file(int area, AreaGeneration generation, const EnterPolicy& policy, std::string& directory,
                              std::FILE* out) {
  // The name carries no path, so the area file is looked for in the current directory; this has to
  // happen before enter_area changes it.
  const std::string file = area_file_name(generation, area);
  const bool report = report_file_errors(policy, generation);
  const AreaRecordRead record = read_area_record(file, generation);
  if (record.status == AreaRecordStatus::kCannotOpen) {
    if (report) std::fprintf(out, "\nError %d openning '%s', aborting.\n", -1, file.c_str());
    return false;
  }
  if (record.status == AreaRecordStatus::kReadFailed) {
    if (report) std::fprintf(out, "\nError -1 reading '%s', aborting.\n", file.c_str());
    return false;
  }
  if (record.msg_path.empty()) {
    // A short or blank record names no directory; entering "" would work on
    // whatever directory happens to be current.
    if (report) std::fprintf(out, "\nArea file '%s' names no message directory, aborting.\n", file.c_str());
    return false;
  }
  directory = dos::to_upper(record.msg_path);
  return true;
}

}  // namespace

std::string& title_case(std::string& text) {
  bool after_word_char = false;
  for (char& c : text) {
    if (after_word_char) c = dos::ascii_lower(c);
    else c = dos::ascii_upper(c);
    // Digits count as word characters, so a letter after one goes lower: "C:\OPUS\MSG1A" becomes
    // "C:\Opus\Msg1a".
    after_word_char = is_letter_or_digit(c);
  }
  return text;
}

void drop_trailing_separator(std::string& directory) {
  if (directory.size() < 2) return;
  if (!dos::is_separator(directory.back())) return;
  // "C:\" keeps its separator, because "C:" alone means the drive's current directory and not its
  // root.
  if (directory[directory.size() - 2] == ':') return;
  directory.pop_back();
}

bool is_directory(std::string_view text) {
  if (text.empty()) return false;
  std::string path(text);
  drop_trailing_separator(path);
  const std::string_view name = last_component(path);
  // A root such as "C:\" leaves an empty last component, and like "." and ".." it is no name to
  // search for, so the path is tested directly.
  if (name.empty() || name == "." || name == "..") return dos::is_existing_directory(path);
  dos::FindRecord record;
  // Hidden directories count too: a directory named explicitly is meant.
  const unsigned mask = dos::kAttrDirectory | dos::kAttrHidden;
  for (int found = dos::find_first(path, mask, record); found == 0; found = dos::find_next(record)) {
    if (record.attribute & dos::kAttrDirectory) return true;
  }
  return false;
}

// Returns 0, a DOS error or kSaveTooLong. Without a drive letter in the path, the save string is
// left untouched.
int change_dir_saving(std::string_view path, std::string* save, std::size_t save_limit) {
  if (path.size() >= 2 && path[1] == ':') {
    // Drives are numbered from 1, so 'c' gives 3; take_start passes 0 for the current drive.
    const int drive = dos::ascii_upper(path[0]) - 'A' + 1;
    std::string saved;
    if (save != nullptr) {
      const auto current = dos::current_directory(drive);
      if (!current) return dos::kErrorPathNotFound;
      // Checked before the drive is selected, so a refusal leaves the current drive as it was.
      if (current->size() > save_limit) return kSaveTooLong;
      saved = *current;
    }
    if (const int error = dos::select_disk(drive); error != dos::kNoError) return error;
    // Stored only once the drive is selected. If the chdir below then fails, the new drive stays
    // current, and the saved directory is what leave_area needs to restore it.
    if (save != nullptr) *save = saved;
  }
  return dos::chdir(path);
}

bool take_start(AreaPlace& place) {
  const auto here = dos::current_directory(0);
  if (!here) return false;
  place = AreaPlace{};
  place.start_dir = *here;
  // Filled in up front because entering a path without a drive letter saves nothing; leave_area
  // then simply returns to the start directory twice.
  place.saved_drive_dir = *here;
  return true;
}

int enter_area(std::string_view text, AreaGeneration generation, const EnterPolicy& policy, AreaPlace& place,
               std::FILE* out) {
  std::string directory;
  // A leading digit alone makes the text an area number, so "12abc" means area 12 and a directory
  // whose name starts with a digit cannot be given bare.
  if (text.empty() || !is_digit(text.front())) {
    directory = dos::to_upper(text);
  } else {
    const int area = leading_number(text);
    if (!directory_from_area_file(area, generation, policy, directory, out)) return kAreaFileFailed;
    place.area_number = area;
  }
  drop_trailing_separator(directory);
  title_case(directory);
  // Set before the change is tried, so it names the directory even when entering it fails.
  place.directory = directory;
  if (directory.empty()) return kAreaDirFailed;
  const int result = change_dir_saving(directory, &place.saved_drive_dir, policy.saved_drive_dir_limit);
  if (result == kSaveTooLong) {
    std::fprintf(out, "The current directory of drive %c: is longer than %zu characters, cannot return to it\n",
                 dos::ascii_upper(directory.front()), policy.saved_drive_dir_limit);
  }
  return result == 0 ? kAreaEntered : kAreaDirFailed;
}

LeaveResult leave_area(const AreaPlace& place, LeaveOrder order, std::FILE* out) {
  LeaveResult result;
  auto go_back = [out](const std::string& directory) {
    if (change_dir_saving(directory, nullptr) == 0) return true;
    std::fprintf(out, "Cannot seem to change directories back to %s\n", directory.c_str());
    return false;
  };
  // The second return decides where the program ends up, hence the two orders. Both are tried even
  // if the first fails, and each failure is reported separately.
  if (order == LeaveOrder::kDriveThenStart) {
    result.drive_regained = go_back(place.saved_drive_dir);
    result.start_regained = go_back(place.start_dir);
  } else {
    result.start_regained = go_back(place.start_dir);
    result.drive_regained = go_back(place.saved_drive_dir);
  }
  return result;
}

}  // namespace msgbase
