// Opening files with DOS semantics: case-insensitive names, and text mode.
//
// Text mode (a mode without "b"): reading turns CR LF into LF and ends at a
// Ctrl-Z byte; writing turns LF into CR LF. The stream is a normal FILE*, so
// fgets(buf, n, f) reads at most n-1 characters and the rest of a longer line
// comes with the next call, exactly as in C. Text streams can be rewound but
// not positioned elsewhere. Each flush of a text stream's buffer to the file
// is one file change for the fault seam (common/fault_seam.h).
//
// Binary mode ("b" in the mode) is a plain stdio stream on the resolved name.
// Creating a file whose name exists in another case replaces that file.
// A directory cannot be opened (EISDIR), in either mode. An open that reads
// ("r", any "+" mode, O_RDONLY or O_RDWR) takes only a regular file: a named
// pipe, a device or a socket is refused at once (ENXIO), so a pipe nobody
// writes to never holds a run up. An open that only writes takes a regular
// file or a device, never a named pipe or a socket (ENXIO), so an output
// name made a pipe cannot hold a run up either.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <sys/types.h>

namespace dos {

// Modes as for std::fopen: "r", "w", "a", "r+", "w+", "a+", each with or
// without "b" (and an optional "t", which means text as on DOS). Gives nullptr
// with errno set on failure, ENOENT for a path on an unmapped drive.
std::FILE* fopen(std::string_view path, const char* mode);

// A stream over a handle already open (from dos::open), text or binary as the
// mode says; the stream owns the handle from then on, also when it fails
// (nullptr, the handle closed).
std::FILE* fdopen(int fd, const char* mode);

// Unbuffered binary handle, as POSIX open(2) on the resolved name.
int open(std::string_view path, int flags, mode_t mode = 0666);

// Reads up to size bytes at the offset of a handle from dos::open, going on
// after short reads until the size or the end of the file; the handle's
// position does not move. The number read (fewer at the end of the file) or
// -1 with errno set.
ssize_t read_at(int fd, void* data, std::size_t size, off_t offset);

// Writes the bytes at the offset of a handle from dos::open, in one positioned
// write (continued only if the system writes fewer bytes); the file is never
// truncated or extended beyond offset + size, and the handle's position does
// not move. The number written (size) or -1 with errno set. A file change for
// the fault seam (common/fault_seam.h).
ssize_t write_at(int fd, const void* data, std::size_t size, off_t offset);

// Makes the names in a directory (given by its system path, already
// resolved; empty for the current one) durable: the renames, creations and
// deletions made in it are on the disk once it gives true. False with errno
// set when the directory cannot be opened or the sync fails. A sync for the
// fault seam (common/fault_seam.h).
bool sync_directory(std::string_view native_directory);

}  // namespace dos
