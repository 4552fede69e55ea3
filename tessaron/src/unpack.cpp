#include "tessaron/unpack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dir_lock.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "tessaron/arc_sorter.h"
#include "tessaron/archiver.h"
#include "tessaron/command_line.h"
#include "tessaron/identify.h"
#include "tessaron/placing.h"
#include "tessaron/printable.h"
#include "tessaron/staging.h"
#include "tessaron/status.h"

namespace tessaron {

namespace {

// A zero-length bundle younger than this may still be being written.
constexpr std::int64_t kYoungSeconds = 60;

// What the run does after an archive.
enum class Next {
  Go,        // on with the next archive
  SetAside,  // mail-bundle mode: the bundle becomes BAD_ARC.nnn
  Stop,      // the run ends with the status; the archive keeps its name
  Leave,     // the archive keeps its name for the next run, and the run goes on
};

struct ArchiveOutcome {
  int status = kStatusDone;
  Next next = Next::Go;
};

const char* error_text(int error) { return std::strerror(error); }

std::string shown_directory(const std::string& native_dir) { return native_dir.empty() ? "." : native_dir; }

// The real archive directory, found once for a run (empty when it cannot be).
std::string real_directory(const std::string& native_dir) {
  std::error_code error;
  const auto directory = std::filesystem::canonical(shown_directory(native_dir), error);
  return error ? std::string() : directory.string();
}

// The archive as a program in another directory reaches it: the real
// directory, then the name as it is on disk.
std::string absolute_archive_path(const std::string& real_dir, const std::string& native_dir, const std::string& name) {
  if (real_dir.empty()) return std::filesystem::absolute(native_dir + name).string();
  return (std::filesystem::path(real_dir) / name).string();
}

// The listed file itself is renamed, by its name as it is on disk: a name
// from the network is never read as a DOS path, and the rename never
// replaces a file.
void set_aside(const std::string& native_dir, const std::string& full_path, std::FILE* out) {
  const std::string bad_path = native_dir + next_bad_arc_name(native_dir);
  std::fprintf(out, "Renaming %s to %s.\n", printable(full_path).c_str(), printable(bad_path).c_str());
  if (rename_native(full_path, bad_path) != 0)
    std::fprintf(out, "Error: could not rename %s; ERRNO is %d.\n", printable(full_path).c_str(), errno);
}

// A zero-length bundle may be one a mailer has only begun to write: a young
// one, or one that is no longer empty, is left for the next run. A failed
// deletion is said so instead of the deleted line; the file keeps its name
// and the run goes on.
void handle_empty_bundle(const std::string& full_path, const BundleEntry& entry, std::FILE* out) {
  const auto identity = identity_of(full_path);
  if (!identity || identity->size != 0) {
    std::fprintf(out, "%s changed since it was listed; it is left for the next run.\n", printable(full_path).c_str());
    return;
  }
  if (std::time(nullptr) - identity->mtime_seconds < kYoungSeconds) {
    std::fprintf(out, "Zero-length file %s is less than a minute old; it is left for the next run.\n",
                 printable(entry.name).c_str());
    return;
  }
  if (unlink_native(full_path) == 0) {
    std::fprintf(out, "Zero-length file %s deleted.\n", printable(entry.name).c_str());
    return;
  }
  const int error = errno;
  std::fprintf(out, "Error: could not delete %s.\nERRNO is %d.\n", printable(full_path).c_str(), error);
}

// A VEVORAMP.$$$ in the archive directory: a sort was stopped before its copy
// replaced the archive, which is intact, so the copy is removed. In
// single-archive mode one named among the archives is left to be unpacked.
void remove_leftover_sort_copy(const std::string& native_dir, bool listed, std::FILE* out) {
  const std::string temp_path = native_dir + kSortTempName;
  if (listed || !dos::exists(temp_path)) return;
  std::fprintf(out, "Removing %s: a sorted copy that an earlier run did not finish; its archive is intact.\n",
               printable(temp_path).c_str());
  if (dos::remove(temp_path) != 0)
    std::fprintf(out, "Error: could not delete %s.\nERRNO is %d.\n", printable(temp_path).c_str(), errno);
}

// The bytes the destination can still take, less an eighth for the file
// system's own needs and what an archiver writes between two looks at it.
std::optional<std::uint64_t> room_in_destination() {
  struct statvfs info {};
  if (::statvfs(".", &info) != 0) return std::nullopt;
  const std::uint64_t free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  return free_bytes - free_bytes / 8;
}

// The configuration file in use, which no member may replace.
std::optional<FileIdentity> config_identity(const Config& config) {
  if (config.file_device == 0 && config.file_inode == 0) return std::nullopt;
  FileIdentity identity;
  identity.device = config.file_device;
  identity.inode = config.file_inode;
  return identity;
}

// Looks at the staging directory while the archiver runs.
struct UnpackWatch {
  std::string members_dir;
  std::uint64_t total_limit = 0;
  std::uint64_t member_limit = 0;
  bool too_many = false;
  bool too_large = false;

  // False once the members pass a limit.
  bool check(const std::vector<StagedMember>& members) {
    too_many = members.size() > member_limit;
    too_large = total_size(members) > total_limit;
    return !too_many && !too_large;
  }
  bool keep_going() {
    const auto members = staged_members(members_dir);
    return !members || check(*members);
  }
};

void report_limit(const UnpackWatch& watch, std::uint64_t file_limit, const std::string& full_path, std::FILE* out) {
  if (watch.too_many)
    std::fprintf(out, "Error: %s holds more than %llu members; nothing of it is placed.\n",
                 printable(full_path).c_str(), static_cast<unsigned long long>(watch.member_limit));
  else if (watch.too_large)
    std::fprintf(out, "Error: %s unpacks to more than %llu bytes; nothing of it is placed.\n",
                 printable(full_path).c_str(), static_cast<unsigned long long>(watch.total_limit));
  else
    std::fprintf(out, "Error: a member of %s is larger than %llu bytes; nothing of it is placed.\n",
                 printable(full_path).c_str(), static_cast<unsigned long long>(file_limit));
}

// An archiver stopped at the time limit. One that was busy on the processor
// for a quarter of the time or more was kept busy by the archive: such a
// bundle is set aside, so that it cannot take the time of every later run.
// One that mostly waited waited for the machine (a stalled disk or network
// file system, a loaded machine, a question nobody answers): the bundle keeps
// its name for the next run, and this run goes on with the others and ends
// with the archiver's error.
ArchiveOutcome after_time_limit(const dos::ProgramOutcome& started, std::uint64_t seconds, const std::string& full_path,
                                std::FILE* out) {
  const auto limit = static_cast<unsigned long long>(seconds);
  if (started.cpu_milliseconds >= seconds * 1000 / 4) {
    std::fprintf(out, "Error: %s kept the archiver busy for more than %llu seconds; nothing of it is placed.\n",
                 printable(full_path).c_str(), limit);
    return {kStatusArchiverError, Next::SetAside};
  }
  std::fprintf(out,
               "Error: the archiver waited more than %llu seconds on %s and was stopped; it is left for the next "
               "run.\n",
               limit, printable(full_path).c_str());
  return {kStatusArchiverError, Next::Leave};
}

// Places what a staging directory's record says and finishes its archive:
// deleted (when asked, and when it is still the file that was unpacked), then
// the staging directory removed. A member left out keeps the archive and ends
// the run; a rename or a deletion that fails keeps the staging directory with
// its record for the next run.
ArchiveOutcome place_and_finish(const std::string& staging, const StagingRecord& record, const std::string& shown_path,
                                const std::optional<FileIdentity>& config_file, std::FILE* out) {
  const PlaceMode mode = record.bundle_mode ? PlaceMode::Packets
                         : record.overwrite ? PlaceMode::Overwrite
                                            : PlaceMode::Keep;
  const PlaceResult placed = place_members(staging + "/" + kStagingMembers, mode, out, config_file);
  if (placed.error != 0) {
    std::fprintf(out,
                 "Error: cannot place the members of %s in the destination: %s; they wait in %s for the next run.\n",
                 printable(shown_path).c_str(), error_text(placed.error), staging.c_str());
    return {kStatusMachineFailure, Next::Stop};
  }
  // The record goes only once the disk has confirmed what replaces it: the
  // placed names, then the bundle's deletion. Until then a crash could bring
  // back a bundle whose members are placed, or lose members whose bundle is
  // gone; the next run resumes from the record instead.
  if (placed.unsynced != 0) {
    std::fprintf(out,
                 "Error: cannot sync the destination to the disk after placing the members of %s: %s; %s keeps the "
                 "record for the next run.\n",
                 printable(shown_path).c_str(), error_text(placed.unsynced), staging.c_str());
    return {kStatusMachineFailure, Next::Stop};
  }
  if (!placed.kept_out.empty()) {
    remove_staging(staging);
    return {kStatusMembersLeftOut, Next::Stop};
  }
  if (record.delete_bundle) {
    std::fprintf(out, "Unpack successful: deleting %s.\n", printable(shown_path).c_str());
    const auto now = identity_of(record.bundle_path, !record.bundle_mode);
    if (now && *now != record.identity) {
      std::fprintf(out, "%s changed after it was unpacked; it is kept.\n", printable(shown_path).c_str());
    } else if (now && unlink_native(record.bundle_path) != 0) {
      const int error = errno;
      std::fprintf(out, "Error: could not delete %s.", printable(shown_path).c_str());
      std::fprintf(out, "\nERRNO is %d.", error);
      std::fprintf(out, "\nIts members are placed; %s keeps the record, so it is not unpacked again.\n",
                   staging.c_str());
      return {kStatusNotDeleted, Next::Stop};
    } else if (const std::string directory = std::filesystem::path(record.bundle_path).parent_path().string();
               !dos::sync_directory(directory)) {
      std::fprintf(out,
                   "Error: cannot sync %s to the disk after deleting %s: %s; %s keeps the record for the next run.\n",
                   printable(directory).c_str(), printable(shown_path).c_str(), error_text(errno), staging.c_str());
      return {kStatusMachineFailure, Next::Stop};
    }
  }
  remove_staging(staging);
  return {};
}

// After the archiver returned 0: the bundle must be the file that was listed,
// every member a regular file within the limits (in mail-bundle mode a
// packet), and, when the archive's own headers were counted, every member
// there (one written over another of its name is not); then the record is
// written and the members placed.
ArchiveOutcome check_and_place(const RunSettings& settings, const std::string& staging, const std::string& full_path,
                               const std::string& absolute_path, const FileIdentity& identity, UnpackWatch& watch,
                               std::size_t counted_members, const std::optional<FileIdentity>& config_file,
                               std::FILE* out) {
  const std::string members_dir = staging + "/" + kStagingMembers;
  if (identity_of(full_path, !settings.bundle_mode) != identity) {
    remove_staging(staging);
    std::fprintf(out, "%s changed while it was unpacked; nothing of it is placed, and it is left for the next run.\n",
                 printable(full_path).c_str());
    return {kStatusDone, Next::Leave};
  }
  const auto members = staged_members(members_dir);
  if (!members) {
    const int error = errno;
    remove_staging(staging);
    std::fprintf(out, "Error: cannot read the staging directory %s: %s.\n", staging.c_str(), error_text(error));
    return {kStatusMachineFailure, Next::Stop};
  }
  const Next refused = settings.bundle_mode ? Next::SetAside : Next::Stop;
  const int refused_status = settings.bundle_mode ? kStatusArchiverError : kStatusMembersLeftOut;
  if (!watch.check(*members)) {
    remove_staging(staging);
    report_limit(watch, 0, full_path, out);
    return {refused_status, refused};
  }
  if (counted_members > members->size()) {
    remove_staging(staging);
    std::fprintf(out, "Error: only %zu of the %zu members of %s were unpacked; nothing of it is placed.\n",
                 members->size(), counted_members, printable(full_path).c_str());
    return {refused_status, refused};
  }
  for (const auto& member : *members) {
    const char* wrong = !member.regular                                        ? "which is not a regular file"
                        : settings.bundle_mode && !is_packet_name(member.name) ? "which is not a mail packet"
                                                                               : nullptr;
    if (wrong == nullptr) continue;
    remove_staging(staging);
    std::fprintf(out, "Error: %s holds %s, %s; nothing of it is placed.\n", printable(full_path).c_str(),
                 printable(member.name).c_str(), wrong);
    return {refused_status, refused};
  }
  StagingRecord record;
  record.bundle_mode = settings.bundle_mode;
  record.overwrite = settings.overwrite;
  record.delete_bundle = settings.delete_after_extraction;
  record.bundle_path = absolute_path;
  record.identity = identity;
  if (!write_record(staging, record)) {
    const int error = errno;
    remove_staging(staging);
    std::fprintf(out, "Error: cannot write in the destination: %s.\n", error_text(error));
    return {kStatusMachineFailure, Next::Stop};
  }
  return place_and_finish(staging, record, full_path, config_file, out);
}

ArchiveOutcome unpack_archive(const RunSettings& settings, const Config& config, const std::string& native_dir,
                              const std::string& real_dir, const BundleEntry& entry, const ArchiverStarter& starter,
                              std::FILE* out) {
  const std::string full_path = full_archive_path(native_dir, entry.name);
  std::optional<FileIdentity> identity = identity_of(full_path, !settings.bundle_mode);
  if (settings.bundle_mode) {
    if (!identity) {
      std::fprintf(out, "Leaving %s alone: it is not a regular file.\n", printable(full_path).c_str());
      return {kStatusDone, Next::Leave};
    }
    if (static_cast<std::uint32_t>(identity->size) != entry.size) {
      std::fprintf(out, "%s changed since it was listed; it is left for the next run.\n", printable(full_path).c_str());
      return {kStatusDone, Next::Leave};
    }
    if (entry.name.find_first_of("*?[") != std::string::npos) {
      std::fprintf(out, "Error: the name %s holds a wildcard character; it is set aside without unpacking.\n",
                   printable(full_path).c_str());
      return {kStatusUnknownType, Next::SetAside};
    }
    // The DOS layer would read a "\" or a ":" as a path and open another file.
    if (entry.name.find_first_of("\\:") != std::string::npos) {
      std::fprintf(out, "Error: the name %s holds a path character; it is set aside without unpacking.\n",
                   printable(full_path).c_str());
      return {kStatusUnknownType, Next::SetAside};
    }
    const std::string directory = shown_directory(native_dir);
    if (::access(directory.c_str(), W_OK) != 0) {
      std::fprintf(out, "Error: cannot write in %s (%s): tessaron must be able to rename and delete bundles there.\n",
                   printable(directory).c_str(), error_text(errno));
      return {kStatusMachineFailure, Next::Stop};
    }
  }
  const auto room = room_in_destination();
  if (identity && room && *room < static_cast<std::uint64_t>(identity->size)) {
    std::fprintf(out, "Error: the destination is full (%llu bytes free to unpack %s); make room and run again.\n",
                 static_cast<unsigned long long>(*room), printable(full_path).c_str());
    return {kStatusMachineFailure, Next::Stop};
  }

  const Identification id =
      identify_archive({native_dir, entry.name, !settings.no_sort, settings.quiet, identity}, config, out);
  if (id.changed) {
    std::fprintf(out, "%s changed while it was sorted; it is left for the next run.\n", printable(full_path).c_str());
    return {kStatusDone, Next::Leave};
  }
  if (id.result != kStatusDone) return {id.result, id.invalid_arc ? Next::SetAside : Next::Stop};
  if (id.sorted) identity = id.sorted;

  ArchiverCall call;
  if (id.signature) {
    const SignatureRule& rule = config.signature_rules[*id.signature];
    call = {rule.overwrite_switch,
            rule.no_overwrite_switch,
            rule.command_template,
            full_path,
            settings.file_list,
            settings.overwrite,
            {}};
  } else if (id.arc_rule) {
    const ArcRule& rule = config.arc_rules[*id.arc_rule];
    call = {rule.overwrite_switch,
            rule.no_overwrite_switch,
            rule.command_template,
            full_path,
            settings.file_list,
            settings.overwrite,
            {}};
  } else {
    std::fprintf(out, "Error: cannot determine archive type of %s.\n", printable(full_path).c_str());
    if (id.is_arc) std::fputs("The ARC level was higher than anything defined.\n", out);
    return {kStatusUnknownType, Next::SetAside};
  }
  call.archive_argument = absolute_archive_path(real_dir, native_dir, entry.name);

  const auto staging = make_staging();
  if (!staging) {
    std::fprintf(out, "Error: cannot make a staging directory in the destination: %s.\n", error_text(errno));
    return {kStatusMachineFailure, Next::Stop};
  }
  const std::uint64_t total_limit = room ? std::min(config.limits.total_size, *room) : config.limits.total_size;
  UnpackWatch watch{*staging + "/" + kStagingMembers, total_limit, config.limits.members};
  dos::ProgramOptions options;
  options.directory = watch.members_dir;
  options.file_size_limit = std::min(config.limits.file_size, total_limit);
  options.keep_going = [&watch] { return watch.keep_going(); };
  options.time_limit = std::chrono::seconds(config.limits.seconds);
  options.own_process_group = true;
  options.null_input = true;
  dos::ProgramOutcome started;
  const int value = run_archiver(call, settings.quiet, out, options, &started, starter);
  if (value < 0) {
    remove_staging(*staging);
    return {kStatusArchiverNotStarted, Next::Stop};
  }
  ArchiveOutcome outcome;
  // A failure of an archiver that passed a limit (stopped, or met a full
  // disk before the next look) is the limit's.
  const auto written = value != 0 ? staged_members(watch.members_dir) : std::nullopt;
  const bool over_limit = written && !watch.check(*written);
  if (started.timed_out) {
    remove_staging(*staging);
    outcome = after_time_limit(started, config.limits.seconds, full_path, out);
  } else if (started.stopped || started.signal == SIGXFSZ || over_limit) {
    remove_staging(*staging);
    report_limit(watch, options.file_size_limit, full_path, out);
    outcome = {kStatusArchiverError, Next::SetAside};
  } else if (value != 0) {
    remove_staging(*staging);
    std::fprintf(out, "Error return %d from archiver.\n", value);
    outcome = {kStatusArchiverError, Next::SetAside};
    // A destination that something else filled meanwhile failed the
    // archiver: the machine's trouble, not the bundle's.
    if (const auto now = room_in_destination(); identity && now && *now < static_cast<std::uint64_t>(identity->size)) {
      std::fprintf(out, "Error: the destination is full (%llu bytes free to unpack %s); make room and run again.\n",
                   static_cast<unsigned long long>(*now), printable(full_path).c_str());
      outcome = {kStatusMachineFailure, Next::Stop};
    }
  } else {
    // An ARC archive's members are counted from its headers (extended
    // records need not be files; a file list unpacks only some).
    const std::size_t counted = id.arc_rule && !id.extended && settings.file_list.empty() ? id.arc_members : 0;
    outcome = check_and_place(settings, *staging, full_path, call.archive_argument,
                              identity ? *identity : FileIdentity{}, watch, counted, config_identity(config), out);
  }
  std::fputs("\n", out);
  return outcome;
}

// Finishes or removes the staging directories earlier runs left in the
// destination. A status when the run must stop.
int resume_left_staging(const std::optional<FileIdentity>& config_file, std::FILE* out) {
  for (const auto& name : leftover_staging_names()) {
    if (!is_own_staging(name)) {
      std::fprintf(out, "Leaving %s alone: it is not a staging directory of this user.\n", printable(name).c_str());
      continue;
    }
    const auto record = read_record(name);
    if (!record) {
      std::fprintf(out, "Removing %s: an earlier run stopped before its archive was unpacked.\n",
                   printable(name).c_str());
      remove_staging(name);
      continue;
    }
    const std::string& shown = record->bundle_path;
    std::fprintf(out, "Resuming %s: an earlier run stopped while placing the members of %s.\n", printable(name).c_str(),
                 printable(shown).c_str());
    const ArchiveOutcome outcome = place_and_finish(name, *record, shown, config_file, out);
    std::fputs("\n", out);
    if (outcome.status != kStatusDone) return outcome.status;
  }
  return kStatusDone;
}

// One run at a time in the archive directory and in the destination. A
// status when this run must end.
int lock_directories(const std::string& native_dir, std::optional<dos::DirectoryLock>& archive_lock,
                     std::optional<dos::DirectoryLock>& destination_lock, std::FILE* out) {
  const auto take = [out](const std::string& directory, std::optional<dos::DirectoryLock>& lock) {
    lock.emplace(directory);
    if (lock->outcome() == dos::DirectoryLock::Outcome::Busy) {
      std::fprintf(out, "Another tessaron run is working in %s; this run ends without touching anything.\n",
                   printable(directory).c_str());
      return kStatusBusy;
    }
    if (lock->outcome() == dos::DirectoryLock::Outcome::Failed && lock->error() != ENOENT && lock->error() != ENOTDIR) {
      std::fprintf(out, "Error: cannot lock %s: %s.\n", printable(directory).c_str(), error_text(lock->error()));
      return kStatusMachineFailure;
    }
    return kStatusDone;
  };
  const std::string archive_dir = shown_directory(native_dir);
  if (const int status = take(archive_dir, archive_lock); status != kStatusDone) return status;
  if (dos::same_directory(archive_dir, ".")) return kStatusDone;
  return take(".", destination_lock);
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

int work_on_archives(const RunSettings& settings, const Config& config, std::FILE* out,
                     const ArchiverStarter& starter) {
  const std::string directory = settings.bundle_mode ? settings.archive_name : directory_part(settings.archive_name);
  const std::string native_dir = native_directory(directory);
  std::optional<dos::DirectoryLock> archive_lock, destination_lock;
  if (const int status = lock_directories(native_dir, archive_lock, destination_lock, out); status != kStatusDone)
    return status;
  if (const int status = resume_left_staging(config_identity(config), out); status != kStatusDone) return status;

  std::vector<BundleEntry> list;
  try {
    list = build_archive_list(settings);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  const bool sort_copy_listed = !settings.bundle_mode && std::any_of(list.begin(), list.end(), [](const auto& entry) {
    return dos::iequals(entry.name, kSortTempName);
  });
  remove_leftover_sort_copy(native_dir, sort_copy_listed, out);
  if (list.empty()) return settings.bundle_mode ? kStatusDone : kStatusFailed;
  std::size_t count = list.size();
  if (settings.bundle_limit > 0 && static_cast<std::size_t>(settings.bundle_limit) < count)
    count = static_cast<std::size_t>(settings.bundle_limit);

  const std::string real_dir = real_directory(native_dir);
  int status = kStatusDone;  // a bundle left after an error makes the run's status
  for (std::size_t i = 0; i < count; ++i) {
    const BundleEntry& entry = list[i];
    const std::string full_path = full_archive_path(native_dir, entry.name);
    if (entry.size == 0) {
      if (!settings.bundle_mode) {
        std::fprintf(out, "Error: file %s is length 0.", printable(entry.name).c_str());
        return kStatusEmptyArchive;
      }
      handle_empty_bundle(full_path, entry, out);
      continue;
    }
    if (settings.show_source) {
      if (const auto from = sending_node(entry.name, settings.my_net, settings.my_node))
        std::fprintf(out, "Extracting bundle from %u/%u.\n", static_cast<unsigned>(from->net),
                     static_cast<unsigned>(from->node));
    }
    const ArchiveOutcome outcome = unpack_archive(settings, config, native_dir, real_dir, entry, starter, out);
    if (!settings.bundle_mode) {
      if (outcome.status != kStatusDone && !(outcome.status == kStatusArchiverError && settings.ignore_archiver_errors))
        return outcome.status;
      continue;
    }
    if (outcome.next == Next::Stop) return outcome.status;
    if (outcome.next == Next::SetAside) set_aside(native_dir, full_path, out);
    if (outcome.next == Next::Leave && outcome.status != kStatusDone) status = outcome.status;
  }
  return status;
}

}  // namespace tessaron
