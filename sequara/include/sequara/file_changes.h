// The changes a run makes to files, as journal steps: worked out from the
// table, checked before the first of them, then made one by one.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "msgbase/message_files.h"
#include "sequara/journal.h"
#include "sequara/msg_table.h"

namespace sequara {

// When the file of that name (not followed if a link) was made, in ns since
// 1970; 0 when it is not there or the file system does not say.
std::uint64_t birth_of(const std::string& name);

// True when most of the area's message names are lower case ("12.msg", as
// Linux tossers write them); upper case otherwise, and when there is no
// majority. Renamed messages follow it.
bool names_in_lower_case(const msgbase::MessageDirectory& directory);

// The new name of a message renamed to `number`.
std::string new_message_name(int number, bool lower_case);

// The message steps, in the order they are made: in ascending order of the
// old numbers the deletions of the killed messages and the renames of those
// whose number changes (when `move_files`), then the header of every message
// marked changed, under its new name.
std::vector<Step> message_steps(const MsgTable& table, bool move_files, bool lower_case);

// Before the first change: every header to be written can be opened for
// writing, no entry that is no message of the plan (a link, a directory,
// 0005.MSG's like in another case) holds a name a message is renamed to, and
// no message deleted or renamed has a second file of its name in another case.
// False after naming the file that fails.
bool check_message_steps(const std::vector<Step>& steps, const MsgTable& table,
                         const msgbase::MessageDirectory& directory, std::FILE* out);

// Makes the steps of a plan, each only when it is still to be made. A step
// whose file is gone or is another file now is said and passed over; a
// change that fails stops the run.
class StepRunner {
 public:
  // `steps` is the whole plan: a file the plan renames may stand, once
  // renamed, under the name of a message it deletes.
  StepRunner(const msgbase::MessageDirectory& directory, const std::vector<Step>& steps, std::FILE* out);

  enum class Outcome { kDone, kPassedOver, kFailed };
  Outcome run(const Step& step);

  // Syncs the area's file system, so every change is on the disk before the
  // journal goes, then removes the journal and syncs the directory.
  enum class Finish {
    kDone,
    kJournalKept,  // the sync or the removal failed (said): the journal stays
    kUnconfirmed,  // the journal is gone, but the directory's sync failed (said)
  };
  Finish finish();

 private:
  Outcome pointers(const Step& step);
  Outcome remove(const Step& step);
  Outcome rename(const Step& step);
  Outcome header(const Step& step);
  void passed_over(const std::string& name, const char* why);

  std::FILE* out_;
  std::unordered_set<std::string> upper_names_;  // every *.MSG entry of the area now
  std::unordered_set<std::uint64_t> renamed_;    // inodes of the files the plan renames
};

}  // namespace sequara
