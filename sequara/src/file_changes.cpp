#include "sequara/file_changes.h"

#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "common/dos_path.h"
#include "msgbase/msg_header.h"

namespace sequara {

AreaFiles::AreaFiles(const msgbase::MessageDirectory& directory) {
  for (const std::string& name : directory.names()) by_upper_.emplace(dos::to_upper(name), name);
}

const std::string* AreaFiles::find(const std::string& name) const {
  const auto it = by_upper_.find(dos::to_upper(name));
  return it == by_upper_.end() ? nullptr : &it->second;
}

void AreaFiles::forget(const std::string& name) { by_upper_.erase(dos::to_upper(name)); }

void AreaFiles::add(const std::string& name) { by_upper_[dos::to_upper(name)] = name; }

void AreaFiles::keep(const std::string& name) { kept_upper_.insert(dos::to_upper(name)); }

bool AreaFiles::is_kept(const std::string& name) const { return kept_upper_.contains(dos::to_upper(name)); }

namespace {

// Deletes a file; a file that is not there is no failure.
bool delete_file(const std::string& name, AreaFiles& files, std::FILE* out) {
  if (dos::remove(name) == 0 || errno == ENOENT) {
    files.forget(name);
    return true;
  }
  std::fprintf(out, "Error deleting '%s' (%s), continuing\n", name.c_str(), std::strerror(errno));
  return false;
}

// A rename to a name known to be free needs no search for other cases of it.
int rename_file(const std::string& from, const std::string& to, const AreaFiles& files) {
  return files.find(to) == nullptr ? dos::rename_exact(from, to) : dos::rename(from, to);
}

}  // namespace

bool delete_and_rename(MsgTable& table, AreaFiles& files, std::FILE* out) {
  bool all_done = true;
  for (int n = 1; n <= table.highest(); ++n) {
    MsgSlot& slot = table[n];
    if (slot.state == SlotState::kEmpty) continue;
    if (slot.killed()) {
      if (!delete_file(slot.file_name, files, out)) all_done = false;
      continue;
    }
    if (slot.new_number == slot.old_number) continue;
    const std::string old_name = msgbase::reading_name(slot.old_number);
    const std::string new_name = msgbase::reading_name(slot.new_number);
    bool renamed = rename_file(slot.file_name, new_name, files) == 0;
    if (!renamed && !files.is_kept(new_name)) {
      // A file of the new name left over, such as a killed message that could
      // not be deleted: it goes, and the rename is tried once more.
      const std::string* leftover = files.find(new_name);
      if (dos::remove(leftover != nullptr ? *leftover : new_name) == 0) files.forget(new_name);
      renamed = rename_file(slot.file_name, new_name, files) == 0;
    }
    if (!renamed) {
      std::fprintf(out, "Error %d renaming '%s' to '%s', continuing\n", -1, old_name.c_str(), new_name.c_str());
      files.keep(slot.file_name);
      slot.changed = false;  // the header belongs under the new name, which it does not have
      all_done = false;
      continue;
    }
    files.forget(slot.file_name);
    files.add(new_name);
    slot.file_name = new_name;
  }
  return all_done;
}

bool write_changed_headers(const MsgTable& table, std::FILE* out) {
  bool all_written = true;
  for (int n = 1; n <= table.highest(); ++n) {
    const MsgSlot& slot = table[n];
    if (!slot.alive() || !slot.changed) continue;
    const msgbase::HeaderLinks links{slot.reply_to, slot.next_reply, slot.attribute};
    errno = 0;
    switch (msgbase::rewrite_header_links(slot.file_name, links)) {
      case msgbase::RewriteStatus::kWritten: continue;
      case msgbase::RewriteStatus::kCannotOpen:
        std::fprintf(out, "Cannot open '%s' to write its header (%s), its links are as they were\n",
                     slot.file_name.c_str(), std::strerror(errno));
        break;
      case msgbase::RewriteStatus::kCannotRead:
        std::fprintf(out, "Cannot read the header of '%s' again, its links are as they were\n",
                     slot.file_name.c_str());
        break;
      case msgbase::RewriteStatus::kWriteFailed:
        std::fprintf(out, "Error writing the header of '%s' (%s), its links are as they were\n",
                     slot.file_name.c_str(), std::strerror(errno));
        break;
    }
    all_written = false;
  }
  return all_written;
}

}  // namespace sequara
