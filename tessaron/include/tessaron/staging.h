// The private directory an archive is unpacked in, inside the destination (the
// current directory), so that placing a member is a rename on one file system.
//
//   .tessaron.XXXXXX/          mode 0700, a name no bundle can have
//     m/                       the archiver's working directory: the members
//     record                   written (and synced) once the unpack succeeded
//                              and every member passed the checks
//
// A member still in m/ is not yet placed; placing moves it out. So after a stop
// at any moment a staging directory with its record is finished by the next
// run (the members left in m/ placed, the bundle deleted), and one without a
// record is removed: nothing of it was placed and its bundle is still there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaron {

inline constexpr const char* kStagingPrefix = ".tessaron.";
inline constexpr const char* kStagingMembers = "m";
inline constexpr const char* kStagingRecord = "record";

// What makes a bundle this file and no other: it changed when any differs.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file (a symlink is not followed unless asked);
// nothing for anything else or a missing file.
std::optional<FileIdentity> identity_of(const std::string& path, bool follow_symlink = false);

// What a staging directory is for, written once its members are ready.
struct StagingRecord {
  bool bundle_mode = true;    // placing gives a taken packet name a free one
  bool overwrite = false;     // single-archive mode: replace a taken name
  bool delete_bundle = true;  // delete the bundle once every member is placed
  std::string bundle_path;    // absolute
  FileIdentity identity;      // of the bundle as it was unpacked
};

// Makes a fresh staging directory in the current directory; its name, or
// nothing with errno set.
std::optional<std::string> make_staging();

// Writes the record and syncs it and the staging directory; false with errno
// set, a failed sync included.
bool write_record(const std::string& staging, const StagingRecord& record);

// The record of a staging directory, or nothing when it has none (or only the
// beginning of one, after a stop while it was written).
std::optional<StagingRecord> read_record(const std::string& staging);

// Removes a staging directory and everything in it, without following any
// link in it: its record first (one file change), then the rest (one file
// change). 0, or -1 with errno set.
int remove_staging(const std::string& staging);

// The entries of the current directory whose names begin like a staging
// directory's, in name order.
std::vector<std::string> leftover_staging_names();

// True when the entry is a staging directory this user made: a real
// directory (not a link) of this user, mode 0700, whose m/ (when it has one
// yet) is a directory.
bool is_own_staging(const std::string& name);

// Deletes a file by its native path, through the fault seam; 0 or -1 with errno.
int unlink_native(const std::string& path);

// Renames a file by its native paths, through the fault seam, never replacing
// one; 0 or -1 with errno (EEXIST for a taken name).
int rename_native(const std::string& from, const std::string& to);

}  // namespace tessaron
