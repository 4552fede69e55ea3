// The journal of a run: its whole plan, written to SEQUARA.JNL in the area
// before the first change, so that a run stopped anywhere is finished exactly
// by the next one. Every step can be done again without harm: each names the
// file it changes by name and inode, and a step whose change is already made,
// or whose file is gone, does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msgbase/lastread_files.h"
#include "msgbase/message_files.h"

namespace sequara {

constexpr const char* kJournalName = msgbase::kSequaraJournalName;
constexpr const char* kJournalTempName = "SEQUARA.JN$";
constexpr const char* kJournalAsideName = "SEQUARA.BAD";
// The temporary name a pointer file is written under before it replaces the old one.
constexpr const char* kPointerTempName = "SEQUARA.$$$";

// No plan is bigger (every message of an area renamed and rewritten takes
// about 2 MB; the rest is one word change of 8 bytes per pointer that moves):
// a run with a bigger plan changes nothing, and a bigger file of the
// journal's name is damage, never read into memory.
constexpr std::size_t kMaxJournalSize = std::size_t{64} << 20;

enum class StepKind : std::uint8_t {
  kPointers = 1,  // change words of a pointer file (rewritten whole)
  kDelete = 2,    // delete a killed message
  kRename = 3,    // give a message its new number
  kHeader = 4,    // write a message's links and attribute
};

struct Step {
  StepKind kind = StepKind::kDelete;
  std::string directory;    // pointer files: "" for the area, else the native directory
  std::string name;         // the file (for a rename, its old name)
  std::string new_name;     // rename only
  std::uint64_t inode = 0;  // messages: the file the step is meant for, by its inode
  std::uint64_t birth = 0;  // and the time it was made (ns, 0 when the file system does not say)
  std::int16_t reply_to = 0;
  std::uint16_t attribute = 0;  // as read; kept in the record, never written back
  std::int16_t next_reply = 0;
  std::vector<msgbase::WordChange> changes;  // pointer files

  bool operator==(const Step&) const = default;
};

struct Journal {
  std::uint64_t area_inode = 0;  // the area directory the plan is for:
  std::uint64_t area_birth = 0;  // its inode and when it was made (ns, 0 when unknown)
  std::vector<Step> steps;       // in the order they are made

  bool operator==(const Journal&) const = default;
};

// The journal's bytes: a magic text, the area, the steps, and a CRC-32 of
// everything before it.
std::vector<std::uint8_t> encode_journal(const Journal& journal);
// Nothing when the bytes are not a whole journal (truncated, damaged, not one).
std::optional<Journal> decode_journal(std::span<const std::uint8_t> bytes);

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// A journal is read from a directory that others may write to, so its steps
// are held to what a run of this program plans: plain message names of the
// area, the sysop's pointer files of the area, the user file elsewhere, and
// word changes only where those files hold pointers. The first name of the
// plan outside that; nothing when every step keeps to it.
std::optional<std::string> name_outside_the_plan(const Journal& journal);

// Writes the journal under its temporary name, syncs it, renames it to
// SEQUARA.JNL (never over another file) and syncs the directory. False with
// errno set when that fails; the temporary file is then removed.
bool write_journal(const Journal& journal);

enum class JournalFound {
  kNone,      // no entry of the journal's name
  kJournal,   // a whole journal (read into the argument)
  kDamaged,   // a file that is no whole journal
  kNotAFile,  // a directory or other entry of that name
};

JournalFound read_journal(Journal& journal);

}  // namespace sequara
