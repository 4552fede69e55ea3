#include "tessaron/unpack.h"

#include <cerrno>
#include <new>

#include "common/ascii.h"
#include "common/dos_path.h"
#include "tessaron/arc_sorter.h"
#include "tessaron/archiver.h"
#include "tessaron/command_line.h"
#include "tessaron/identify.h"
#include "tessaron/status.h"

namespace tessaron {

namespace {

bool sets_bundle_aside(int result) {
  return result == kStatusNotDeleted || result == kStatusUnknownType || result > kStatusSyntaxError;
}

void set_aside(const std::string& native_dir, const std::string& full_path, std::FILE* out) {
  const std::string bad_path = native_dir + next_bad_arc_name(native_dir);
  std::fprintf(out, "Renaming %s to %s.\n", full_path.c_str(), bad_path.c_str());
  if (dos::rename(full_path, bad_path) != 0)
    std::fprintf(out, "Error: could not rename %s; ERRNO is %d.\n", full_path.c_str(), errno);
}

// A failed deletion is said so instead of the deleted line; the file keeps
// its name and the run goes on.
void delete_empty_bundle(const std::string& full_path, const BundleEntry& entry, std::FILE* out) {
  if (dos::remove(full_path) == 0) {
    std::fprintf(out, "Zero-length file %s deleted.", entry.name.c_str());
    return;
  }
  const int error = errno;
  std::fprintf(out, "Error: could not delete %s.\nERRNO is %d.\n", full_path.c_str(), error);
}

// A VEVORAMP.$$$ in the archive directory at the end of a run that did its
// work: an earlier sort left it (stopped, or its rename failed), and it may
// be the only copy of a bundle that is gone. It is never replaced, so the run
// says where it is and ends with the status of a sort whose rename failed.
int leftover_sort_copy(const std::string& native_dir, std::FILE* out) {
  const std::string temp_path = native_dir + kSortTempName;
  if (!dos::exists(temp_path)) return kStatusDone;
  std::fprintf(out, "Found %s: it may hold the only copy of an earlier archive's members.\n", temp_path.c_str());
  std::fputs("Sorted data retained in temp output file for recovery:\n", out);
  std::fprintf(out, "%s\n", temp_path.c_str());
  std::fputs("Unpack it if its archive is gone, then delete it; while it is there, no ARC archive here is sorted.\n",
             out);
  return kStatusSortedDataInTemp;
}

}  // namespace

std::string native_directory(const std::string& directory) {
  if (directory.empty()) return {};
  std::string native = dos::native_path(directory);
  if (native.back() != '/') native += '/';
  return native;
}

std::string full_archive_path(const std::string& native_dir, const std::string& name) {
  std::string path = native_dir + name;
  if (!path.empty() && path.front() == '-') path.insert(0, "./");
  return path;
}

int unpack_archive(const RunSettings& settings, const Config& config, const std::string& native_dir,
                   const BundleEntry& entry, std::FILE* out) {
  const std::string full_path = full_archive_path(native_dir, entry.name);
  const Identification id =
      identify_archive({native_dir, entry.name, !settings.no_sort, settings.quiet}, config, out);
  if (id.result != kStatusDone) return id.result;

  ArchiverCall call;
  if (id.signature) {
    const SignatureRule& rule = config.signature_rules[*id.signature];
    call = {rule.overwrite_switch, rule.no_overwrite_switch, rule.command_template, full_path, settings.file_list,
            settings.overwrite};
  } else if (id.arc_rule) {
    const ArcRule& rule = config.arc_rules[*id.arc_rule];
    call = {rule.overwrite_switch, rule.no_overwrite_switch, rule.command_template, full_path, settings.file_list,
            settings.overwrite};
  } else {
    std::fprintf(out, "Error: cannot determine archive type of %s.\n", full_path.c_str());
    if (id.is_arc) std::fputs("The ARC level was higher than anything defined.\n", out);
    return kStatusUnknownType;
  }

  const int value = run_archiver(call, settings.quiet, out);
  if (value < 0) return kStatusArchiverNotStarted;
  int result = kStatusDone;
  if (value == 0) {
    if (settings.delete_after_extraction) {
      std::fprintf(out, "Unpack successful: deleting %s.\n", full_path.c_str());
      if (dos::remove(full_path) != 0) {
        const int error = errno;
        std::fprintf(out, "Error: could not delete %s.", full_path.c_str());
        std::fprintf(out, "\nERRNO is %d.", error);
        result = kStatusNotDeleted;
      }
    }
  } else {
    std::fprintf(out, "Error return %d from archiver.\n", value);
    result = kStatusArchiverError;
  }
  std::fputs("\n", out);
  return result;
}

int work_on_archives(const RunSettings& settings, const Config& config, std::FILE* out) {
  std::vector<BundleEntry> list;
  try {
    list = build_archive_list(settings);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  const std::string directory = settings.bundle_mode ? settings.archive_name : directory_part(settings.archive_name);
  const std::string native_dir = native_directory(directory);
  if (list.empty()) return settings.bundle_mode ? leftover_sort_copy(native_dir, out) : kStatusFailed;
  std::size_t count = list.size();
  if (settings.bundle_limit > 0 && static_cast<std::size_t>(settings.bundle_limit) < count)
    count = static_cast<std::size_t>(settings.bundle_limit);
  // Set when the leftover sort copy itself was one of the archives unpacked
  // (single-archive mode, the sysop's recovery): it is then no longer the
  // only copy.
  bool unpacked_leftover = false;

  for (std::size_t i = 0; i < count; ++i) {
    const BundleEntry& entry = list[i];
    const std::string full_path = full_archive_path(native_dir, entry.name);
    if (entry.size == 0) {
      if (!settings.bundle_mode) {
        std::fprintf(out, "Error: file %s is length 0.", entry.name.c_str());
        return kStatusEmptyArchive;
      }
      delete_empty_bundle(full_path, entry, out);
      continue;
    }
    if (settings.show_source) {
      if (const auto from = sending_node(entry.name, settings.my_net, settings.my_node))
        std::fprintf(out, "Extracting bundle from %u/%u.\n", static_cast<unsigned>(from->net),
                     static_cast<unsigned>(from->node));
    }
    const int result = unpack_archive(settings, config, native_dir, entry, out);
    if (settings.bundle_mode) {
      if (result == kStatusDone) continue;
      if (!sets_bundle_aside(result)) return result;
      set_aside(native_dir, full_path, out);
    } else if (result != kStatusDone && !(result == kStatusArchiverError && settings.ignore_archiver_errors)) {
      return result;
    }
    if (result == kStatusDone && dos::iequals(entry.name, kSortTempName)) unpacked_leftover = true;
  }
  return unpacked_leftover ? kStatusDone : leftover_sort_copy(native_dir, out);
}

}  // namespace tessaron
