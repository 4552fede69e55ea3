// A test seam for file changes: it lets a test stop the process right after a
// chosen file change, or make a chosen change fail, to show that a program
// loses nothing when it is interrupted part way or a disk fills up.
//
// The environment variable DOS_FAULT, read once at the first file change,
// chooses what happens (unset or empty: nothing, and each change costs one
// comparison):
//
//   DOS_FAULT=stop:K         the process ends with _exit(kFaultStopStatus)
//                            right after its K-th file change (K >= 1), with
//                            no cleanup and no flushing of stdio buffers, as
//                            if the machine had stopped there.
//   DOS_FAULT=fail:K:ERRNO   the K-th file change does not happen and fails
//                            with ERRNO, one of ENOSPC, EIO, EACCES.
//   DOS_FAULT=fsync:K:ERRNO  the K-th sync of a file or file system to the
//                            disk fails with ERRNO, as when the disk has
//                            lost the data written; the syncs are counted on
//                            their own, so the changes keep their numbers.
//
// A file change is a delete, a rename, or a write of file bytes. The DOS layer
// of common/ (dos::remove, dos::rename, dos::rename_exact, dos::write_at, and
// each flush of a text stream from dos::fopen) counts its changes here. Any other write path joins the seam by
// bracketing the change itself:
//
//   if (const int error = dos::fault::begin_change(); error != 0) {
//     errno = error;                 // the change fails as the seam says
//     return -1;                     // (for a FILE* writer: report a write error)
//   }
//   const ssize_t put = ::write(fd, data, size);    // the real change
//   dos::fault::end_change();        // may end the process under stop:K
//
// begin_change counts the change; end_change must follow every begin_change
// that gave 0, whether or not the change itself succeeded. A sync joins the
// seam by calling dos::fault::fsync or dos::fault::syncfs in place of the
// system call. A DOS_FAULT value that cannot be read is reported once on
// standard error and ignored.
#pragma once

namespace dos::fault {

// Exit status of a process stopped by DOS_FAULT=stop:K.
constexpr int kFaultStopStatus = 99;

// Counts a file change about to happen; 0 when it may go ahead, or the errno
// it must fail with instead.
int begin_change();

// Ends a change started with begin_change; under stop:K, the K-th ends the
// process here.
void end_change();

// Number of file changes counted so far.
long changes_counted();

// ::fsync and ::syncfs, counted as syncs: under fsync:K:ERRNO the K-th of
// them is not made and gives -1 with errno set.
int fsync(int fd);
int syncfs(int fd);

// Number of syncs counted so far.
long syncs_counted();

// Reads DOS_FAULT again and starts counting from 0 (for tests).
void reset();

}  // namespace dos::fault
