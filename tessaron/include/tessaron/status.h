// tessaron's exit statuses (errorlevels) and per-archive results.
#pragma once

namespace tessaron {

constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;            // no name, no configuration, no match, unreadable or invalid archive
constexpr int kStatusSortFailed = 2;        // sorter only: the copy failed, the archive is unchanged
constexpr int kStatusNotDeleted = 3;        // an archive could not be deleted
constexpr int kStatusSortedDataInTemp = 4;  // the sorted copy could not take the archive's name
constexpr int kStatusOutOfMemory = 5;
constexpr int kStatusUnknownType = 6;
constexpr int kStatusSyntaxError = 7;
constexpr int kStatusArchiverError = 8;
constexpr int kStatusEmptyArchive = 9;
constexpr int kStatusArchiverNotStarted = 10;
// The machine cannot take the members: the destination is full before an
// archive, the destination or the archive directory cannot be written, or a
// staging directory cannot be made. The archive keeps its name.
constexpr int kStatusMachineFailure = 11;
// Another run works in the archive directory or the destination.
constexpr int kStatusBusy = 12;
// Single-archive mode: a member was not unpacked (its name is taken, or it is
// not a regular file); the archive is kept.
constexpr int kStatusMembersLeftOut = 13;

}  // namespace tessaron
