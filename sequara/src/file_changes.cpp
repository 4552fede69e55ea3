#include "sequara/file_changes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "msgbase/lastread_files.h"
#include "msgbase/msg_header.h"
#include "sequara/lastread.h"

namespace sequara {

std::uint64_t birth_of(const std::string& name) {
  struct statx info {};
  if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return 0;
  if ((info.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
}

bool names_in_lower_case(const msgbase::MessageDirectory& directory) {
  int lower = 0, upper = 0;
  for (const msgbase::MessageEntry& entry : directory.entries()) {
    if (!msgbase::is_formed_message_name(entry.name)) continue;
    const std::string_view extension = std::string_view(entry.name).substr(entry.name.size() - 3);
    if (extension == "msg") ++lower;
    else if (extension == "MSG") ++upper;
  }
  return lower > upper;
}

std::string new_message_name(int number, bool lower_case) {
  return std::to_string(number) + (lower_case ? ".msg" : ".MSG");
}

std::vector<Step> message_steps(const MsgTable& table, bool move_files, bool lower_case) {
  std::vector<Step> steps;
  std::vector<std::string> final_names(table.count());  // by position
  for (std::size_t i = 0; i < table.count(); ++i) {
    const MsgSlot& slot = table.slot_at(i);
    if (slot.state == SlotState::kEmpty) continue;
    final_names[i] = slot.file_name;
    if (!move_files) continue;
    Step step;
    step.name = slot.file_name;
    step.inode = slot.inode;
    step.birth = slot.birth;
    if (slot.killed()) {
      step.kind = StepKind::kDelete;
      steps.push_back(std::move(step));
      continue;
    }
    if (slot.new_number == slot.old_number) continue;
    step.kind = StepKind::kRename;
    step.new_name = new_message_name(slot.new_number, lower_case);
    final_names[i] = step.new_name;
    steps.push_back(std::move(step));
  }
  for (std::size_t i = 0; i < table.count(); ++i) {
    const MsgSlot& slot = table.slot_at(i);
    if (!slot.alive() || !slot.changed) continue;
    Step step;
    step.kind = StepKind::kHeader;
    step.name = final_names[i];
    step.inode = slot.inode;
    step.birth = slot.birth;
    step.reply_to = slot.reply_to;
    step.attribute = slot.attribute;
    step.next_reply = slot.next_reply;
    steps.push_back(std::move(step));
  }
  return steps;
}

bool check_message_steps(const std::vector<Step>& steps, const MsgTable& table,
                         const msgbase::MessageDirectory& directory, std::FILE* out) {
  std::unordered_set<std::string> messages;  // upper-case names of the table's files
  for (std::size_t i = 0; i < table.count(); ++i)
    if (table.slot_at(i).state != SlotState::kEmpty) messages.insert(dos::to_upper(table.slot_at(i).file_name));
  for (const Step& step : steps) {
    // The name's own message moves away or goes before; anything else of
    // that name (a link, a second file of it in another case) stays.
    const std::size_t own = messages.contains(dos::to_upper(step.new_name)) ? 1 : 0;
    if (step.kind == StepKind::kRename && directory.entries_named(step.new_name) > own) {
      std::fprintf(out, "'%s' is in the way of renumbering: it is no message of the area\n", step.new_name.c_str());
      return false;
    }
  }
  for (const Step& step : steps) {
    // A second file of the number in another case is no message while the
    // message is there; once the message moves or goes it would be the
    // message of that number to the next run, which would then renumber it:
    // a run stopped and run again would not end as one run does.
    if (step.kind != StepKind::kDelete && step.kind != StepKind::kRename) continue;
    for (const std::string& other : directory.files_named(step.name)) {
      if (other == step.name) continue;
      std::fprintf(out, "'%s' is a second file of message %d, which the run %s: move one of them away\n", other.c_str(),
                   msgbase::message_number_of(step.name), step.kind == StepKind::kDelete ? "deletes" : "renumbers");
      return false;
    }
  }
  for (std::size_t i = 0; i < table.count(); ++i) {
    const MsgSlot& slot = table.slot_at(i);
    if (!slot.alive() || !slot.changed) continue;
    const int fd = msgbase::open_message_for_writing(slot.file_name, slot.inode);
    if (fd < 0 && errno == EMLINK) {
      std::fprintf(out, "Cannot write the header of '%s': the file has another name too, which would change with it\n",
                   slot.file_name.c_str());
      return false;
    }
    if (fd < 0) {
      std::fprintf(out, "Cannot open '%s' to write its header (%s)\n", slot.file_name.c_str(), std::strerror(errno));
      return false;
    }
    ::close(fd);
  }
  return true;
}

StepRunner::StepRunner(const msgbase::MessageDirectory& directory, const std::vector<Step>& steps, std::FILE* out)
    : out_(out) {
  for (const Step& step : steps)
    if (step.kind == StepKind::kRename) renamed_.insert(step.inode);
  for (const std::string& name : directory.names()) upper_names_.insert(dos::to_upper(name));
  for (const std::string& name : directory.not_regular()) upper_names_.insert(dos::to_upper(name));
}

namespace {

struct Found {
  bool there = false;
  bool same = false;        // a regular file with the step's inode, made when the step's was
  std::uint64_t inode = 0;  // of a regular file there
};

// The name exactly as the plan holds it (names in the plan are as stored or
// as formed), so no search of the directory is needed. A message tossed
// since may have the inode number of one the run deleted: the time the file
// was made tells them apart.
Found look_at(const std::string& name, const Step& step) {
  struct statx info {};
  if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) return {};
  const auto found = S_ISREG(info.stx_mode) ? static_cast<std::uint64_t>(info.stx_ino) : 0;
  std::uint64_t birth = 0;
  if ((info.stx_mask & STATX_BTIME) != 0)
    birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
  const bool same_birth = step.birth == 0 || birth == step.birth;
  return {true, found != 0 && found == step.inode && same_birth, found};
}

}  // namespace

void StepRunner::passed_over(const std::string& name, const char* why) {
  std::fprintf(out_, "'%s' %s, passing over it\n", name.c_str(), why);
}

StepRunner::Outcome StepRunner::run(const Step& step) {
  switch (step.kind) {
    case StepKind::kPointers: return pointers(step);
    case StepKind::kDelete: return remove(step);
    case StepKind::kRename: return rename(step);
    case StepKind::kHeader: return header(step);
  }
  return Outcome::kFailed;
}

StepRunner::Outcome StepRunner::pointers(const Step& step) {
  const std::string path = pointer_step_path(step);
  const msgbase::ChangeRead read = msgbase::read_for_change(path);
  if (read.status == msgbase::ChangeReadStatus::kMissing) {
    passed_over(path, "is gone");
    return Outcome::kPassedOver;
  }
  if (read.status == msgbase::ChangeReadStatus::kTooLarge) {
    say_too_large(path, out_);
    return Outcome::kFailed;
  }
  if (read.status == msgbase::ChangeReadStatus::kCannotOpen) {
    std::fprintf(out_, "Cannot open '%s' for writing (%s), stopping\n", path.c_str(), std::strerror(read.error));
    return Outcome::kFailed;
  }
  msgbase::FileBytes bytes = read.bytes;
  msgbase::apply_word_changes(bytes, step.changes);
  if (bytes == read.bytes) return Outcome::kDone;
  const std::string temp =
      step.directory.empty() ? std::string(kPointerTempName) : step.directory + "/" + kPointerTempName;
  if (!msgbase::replace_file(path, temp, bytes)) {
    std::fprintf(out_, "Error writing '%s' (%s), stopping\n", path.c_str(), std::strerror(errno));
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

StepRunner::Outcome StepRunner::remove(const Step& step) {
  const Found found = look_at(step.name, step);
  if (!found.there) return Outcome::kDone;
  if (!found.same && renamed_.contains(found.inode)) return Outcome::kDone;  // deleted, then taken by a rename
  if (!found.same) {
    passed_over(step.name, "is not the message the run killed");
    return Outcome::kPassedOver;
  }
  if (dos::remove(step.name) != 0) {
    std::fprintf(out_, "Error deleting '%s' (%s), stopping\n", step.name.c_str(), std::strerror(errno));
    return Outcome::kFailed;
  }
  upper_names_.erase(dos::to_upper(step.name));
  return Outcome::kDone;
}

StepRunner::Outcome StepRunner::rename(const Step& step) {
  const Found from = look_at(step.name, step);
  if (!from.same) {
    if (look_at(step.new_name, step).same) return Outcome::kDone;  // renamed before
    passed_over(step.name, from.there ? "is not the message the run renumbers" : "is gone");
    return Outcome::kPassedOver;
  }
  // Another entry of the new name in any case (a message tossed since, a
  // link) is never replaced.
  errno = EEXIST;
  if (upper_names_.contains(dos::to_upper(step.new_name)) || dos::rename_exact(step.name, step.new_name) != 0) {
    std::fprintf(out_, "Error %d renaming '%s' to '%s' (%s), stopping\n", -1, step.name.c_str(), step.new_name.c_str(),
                 std::strerror(errno));
    return Outcome::kFailed;
  }
  upper_names_.erase(dos::to_upper(step.name));
  upper_names_.insert(dos::to_upper(step.new_name));
  return Outcome::kDone;
}

StepRunner::Outcome StepRunner::header(const Step& step) {
  // Only the links: the attribute is the file's own, and what the BBS wrote
  // to it since the plan was made (a message read meanwhile) is kept.
  const msgbase::HeaderLinks links{step.reply_to, step.next_reply, std::nullopt};
  if (const Found found = look_at(step.name, step); found.there && found.inode == step.inode && !found.same) {
    passed_over(step.name, "is not the message whose header the run writes");
    return Outcome::kPassedOver;
  }
  errno = 0;
  switch (msgbase::rewrite_header_links(step.name, links, step.inode)) {
    case msgbase::RewriteStatus::kWritten: return Outcome::kDone;
    case msgbase::RewriteStatus::kNotTheFile:
      passed_over(step.name, "is not the message whose header the run writes");
      return Outcome::kPassedOver;
    case msgbase::RewriteStatus::kCannotOpen:
      if (errno == ENOENT) {
        passed_over(step.name, "is gone");
        return Outcome::kPassedOver;
      }
      std::fprintf(out_, "Cannot open '%s' to write its header (%s), stopping\n", step.name.c_str(),
                   std::strerror(errno));
      return Outcome::kFailed;
    case msgbase::RewriteStatus::kCannotRead:
      std::fprintf(out_, "Cannot read the header of '%s' again, stopping\n", step.name.c_str());
      return Outcome::kFailed;
    case msgbase::RewriteStatus::kWriteFailed:
      std::fprintf(out_, "Error writing the header of '%s' (%s), stopping\n", step.name.c_str(), std::strerror(errno));
      return Outcome::kFailed;
  }
  return Outcome::kFailed;
}

StepRunner::Finish StepRunner::finish() {
  const auto here = dos::resolve("");
  const std::string area = here ? *here : std::string(".");
  // A sync that fails means the disk may not hold what was written: the
  // journal stays, and the next run makes every step again.
  const int fd = ::open(area.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || dos::fault::syncfs(fd) != 0) {
    std::fprintf(out_, "Cannot make sure the changes of the run are on the disk (%s), stopping\n",
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return Finish::kJournalKept;
  }
  ::close(fd);
  if (dos::remove(kJournalName) != 0) {
    std::fprintf(out_, "Cannot remove %s (%s)\n", kJournalName, std::strerror(errno));
    return Finish::kJournalKept;
  }
  if (!dos::sync_directory(area)) {
    // Every change is on the disk; only the journal's removal may not be,
    // and a journal that comes back is finished again without harm.
    std::fprintf(out_, "Cannot make sure the removal of %s is on the disk (%s)\n", kJournalName, std::strerror(errno));
    return Finish::kUnconfirmed;
  }
  return Finish::kDone;
}

}  // namespace sequara
