// tessaron's exit statuses (errorlevels) and per-archive results.
#pragma once

namespace tessaron {

constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;          // no name, no configuration, no match, unreadable or invalid archive
constexpr int kStatusSortFailed = 2;      // sorter only: the copy failed, the archive is unchanged
constexpr int kStatusNotDeleted = 3;      // an archive could not be deleted
constexpr int kStatusSortedDataInTemp = 4;
constexpr int kStatusOutOfMemory = 5;
constexpr int kStatusUnknownType = 6;
constexpr int kStatusSyntaxError = 7;
constexpr int kStatusArchiverError = 8;
constexpr int kStatusEmptyArchive = 9;
constexpr int kStatusArchiverNotStarted = 10;

}  // namespace tessaron
