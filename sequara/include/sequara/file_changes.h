// The only steps that change message files: deleting the killed messages and
// renaming the renumbered ones, then writing the changed headers in place.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "msgbase/message_files.h"
#include "sequara/msg_table.h"

namespace sequara {

// The message files of the area by their upper-case names, kept up to date as
// files are deleted and renamed, so that a new name can be known to be free
// without searching the directory again.
class AreaFiles {
 public:
  explicit AreaFiles(const msgbase::MessageDirectory& directory);

  // The stored name of the file a name (any case) opens, or nothing.
  const std::string* find(const std::string& name) const;
  void forget(const std::string& name);
  void add(const std::string& name);

  // A message that could not be renamed keeps its old name: that file is a
  // living message, never a leftover to make room for another.
  void keep(const std::string& name);
  bool is_kept(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::string> by_upper_;
  std::unordered_set<std::string> kept_upper_;
};

// In ascending order of the old numbers: deletes the file of every killed
// slot, renames the file of every alive slot whose number changes to
// "%d.MSG" with the new number (deleting a leftover file of that name and
// trying again when the first rename fails; a message that kept its name is
// no leftover). A rename that fails twice is reported, the message keeps its
// old name and its header is not written.
// Gives false when a file could not be deleted or renamed.
bool delete_and_rename(MsgTable& table, AreaFiles& files, std::FILE* out);

// Rewrites, in place, the header of every slot marked changed (under its new
// name): reply link, attribute and next link. A header that cannot be
// written (the file cannot be opened for writing or read, or the write fails)
// is reported and left as it was. Gives false when a header was not written.
bool write_changed_headers(const MsgTable& table, std::FILE* out);

}  // namespace sequara
