/*
 * Finishes the run that a journal in the area records, or stops with a message when the journal
 * cannot be used. The current directory must be the area, because both the journal and the area's
 * identity are looked up there. finish_interrupted_run() makes all its checks and takes its locks
 * before the first step, so a refusal leaves the messages and pointers unchanged; then a
 * StepRunner takes the steps in journal order and finish() concludes the work.
 */
#include "sequara/recovery.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "common/dos_path.h"
#include "msgbase/message_files.h"
#include "sequara/file_changes.h"
#include "sequara/journal.h"

namespace sequara {

// An inode number can be reused after a directory is deleted, so the birth time, in nanoseconds,
// is added to tell the two apart: 5 s and 7 ns give 5000000007. Where the file system reports no
// birth time, the field keeps its default; a failed call gives a default id.
AreaId area_id_of(const std::string& directory) {
  struct statx info {};
  if (::statx(AT_FDCWD, directory.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0) return {};
  AreaId id;
  id.inode = info.stx_ino;
  if ((info.stx_mask & STATX_BTIME) != 0)
    id.birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
  return id;
}

void remove_left_over_temporary_files() {
  for (const char* name : {kJournalTempName, kPointerTempName}) {
    struct stat info {};
    // A link of the name goes too (never what it names): nothing is ever
    // written through one.
    if (::lstat(name, &info) == 0 && !S_ISDIR(info.st_mode)) dos::remove(name);
  }
}

namespace {

// A journal that cannot be used is kept under another name for the sysop to
// look at; nothing else is changed.
void set_journal_aside(const char* why, std::FILE* out) {
  const std::string stored = dos::resolve(kJournalName).value_or(kJournalName);
  std::string aside = kJournalAsideName;
  // Only a name already taken leads to another try, with SEQUARA.B01, SEQUARA.B02 and so on; any
  // other error ends the search at once.
  for (int n = 1; n < 100 && dos::rename_exact(stored, aside) != 0; ++n) {
    if (errno != EEXIST) break;
    aside = std::string("SEQUARA.B") + (n < 10 ? "0" : "") + std::to_string(n);
  }
  if (dos::exists(aside) && !dos::exists(kJournalName))
    std::fprintf(out, "The journal %s %s; it is kept as %s\n", kJournalName, why, aside.c_str());
  else std::fprintf(out, "The journal %s %s, and cannot be set aside (%s)\n", kJournalName, why, std::strerror(errno));
  std::fputs(kNothingChanged, out);
}

}  // namespace

namespace {

// Compares device and inode, so different spellings of a path or links to it still match. A
// directory that cannot be examined matches nothing.
bool same_directory(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

Recovery finish_interrupted_run(RunLocks& locks, const std::string& start_directory, std::FILE* out) {
  Journal journal;
  switch (read_journal(journal)) {
    case JournalFound::kNone: return Recovery::kNothingToDo;
    case JournalFound::kNotAFile:
      std::fprintf(out, "'%s' in the area is no journal file; move it away\n", kJournalName);
      std::fputs(kNothingChanged, out);
      return Recovery::kStopped;
    case JournalFound::kDamaged: set_journal_aside("is damaged", out); return Recovery::kStopped;
    case JournalFound::kJournal: break;
  }
  const AreaId area = area_id_of(".");
  if (journal.area_inode != area.inode || journal.area_birth != area.birth) {
    set_journal_aside("belongs to another area", out);
    return Recovery::kStopped;
  }
  if (const auto outside = name_outside_the_plan(journal)) {
    set_journal_aside(("names '" + *outside + "', which no run changes").c_str(), out);
    return Recovery::kStopped;
  }
  // Only steps for user files name a directory. All of them are checked and locked before any step
  // runs, so the run cannot stop halfway over a directory it may not use.
  for (const Step& step : journal.steps) {
    if (step.kind != StepKind::kPointers || step.directory.empty()) continue;
    if (!same_directory(step.directory, start_directory)) {
      std::fprintf(out, "The journal %s changes the user file in '%s': run sequara from there to finish it\n",
                   kJournalName, step.directory.c_str());
      std::fputs(kNothingChanged, out);
      return Recovery::kStopped;
    }
    if (!locks.lock_other(step.directory)) {
      std::fputs(kNothingChanged, out);
      return Recovery::kStopped;
    }
  }
  std::fprintf(out, "Finishing the interrupted run recorded in %s ...\n", kJournalName);
  StepRunner runner(msgbase::MessageDirectory::list(), journal.steps, out);
  bool passed_over = false;
  for (const Step& step : journal.steps) {
    const auto outcome = runner.run(step);
    if (outcome == StepRunner::Outcome::kFailed) {
      std::fputs(kRunAgain, out);
      // Returns without calling finish(), since steps are still open.
      return Recovery::kStopped;
    }
    // A step passed over does not stop the others; it only changes the result, so the caller can
    // tell a full recovery from a partial one.
    if (outcome == StepRunner::Outcome::kPassedOver) passed_over = true;
  }
  switch (runner.finish()) {
    case StepRunner::Finish::kDone: break;
    case StepRunner::Finish::kJournalKept: std::fputs(kRunAgain, out); return Recovery::kStopped;
    case StepRunner::Finish::kUnconfirmed: return Recovery::kStopped;
  }
  std::fputs("The interrupted run is finished\n", out);
  return passed_over ? Recovery::kPassedOver : Recovery::kFinished;
}

}  // namespace sequara
