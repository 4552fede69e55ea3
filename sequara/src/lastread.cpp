/*
 * Translates last-read pointers from old message numbers to new ones and plans the changes to the
 * files that hold them. PointerMap answers for single values, with a different rule for each kind
 * of file. Each update function reads a file, maps a copy of its bytes and lets add_step() record
 * the words that differ. Nothing is written here: the steps go back in a PointerPlan, whose
 * `failed` flag tells the caller that a file could not be handled.
 */
#include "sequara/lastread.h"

#include <algorithm>
#include <string>

#include <cstring>
#include <filesystem>

#include "common/dos_path.h"
#include "common/find.h"
#include "msgbase/lastread_files.h"

namespace sequara {

// To be built once the kills and new numbers are settled, because a message killed later would
// stay in alive_. Table positions follow the message numbers, so alive_ comes out ascending, as
// the binary search below requires.
PointerMap::PointerMap(const MsgTable& table) : table_(table) {
  for (std::size_t i = 0; i < table.count(); ++i)
    if (table.slot_at(i).alive()) alive_.push_back(table.number_at(i));
}

// With 2, 5 and 9 alive, limit 7 gives 5 and limit 1 gives 0, which stands for none.
int PointerMap::last_alive_at_or_below(int limit) const {
  const auto above = std::upper_bound(alive_.begin(), alive_.end(), limit);
  return above == alive_.begin() ? 0 : *(above - 1);
}

// A pointer to a killed message falls back to the nearest living one below it. If 2, 5 and 9 live
// and become 2, 3 and 4, pointer 7 finds 5 and turns into 3. Message 1 counts as nothing read,
// both as old and as new number, so the result is 0 or at least 2; negative values give 0.
std::int16_t PointerMap::sysop(std::int16_t v) const {
  if (v == 0) return 0;
  if (v < 2) return 0;
  const int k = last_alive_at_or_below(std::min<int>(v, table_.highest()));
  if (k < 2) return 0;
  const std::int16_t r = table_[k].new_number;
  return r < 2 ? 0 : r;
}

// Unlike sysop(), this leaves zero and negative values as they are and accepts message 1. A
// pointer above the highest message is brought down to it first.
std::int16_t PointerMap::user_bbs(std::int16_t v) const {
  if (v <= 0) return v;
  const int k = last_alive_at_or_below(std::min<int>(v, table_.highest()));
  return k == 0 ? 0 : table_[k].new_number;
}

std::int16_t PointerMap::user_dat(std::int16_t v) const {
  if (v <= 0) return v;
  // Here a pointer past the end starts again from 0 instead of being brought down: with highest =
  // 9, pointer 12 gives 0, where user_bbs() would give the new number of the last living message.
  if (v > table_.highest()) return 0;
  const int k = last_alive_at_or_below(v);
  return k == 0 ? 0 : table_[k].new_number;
}

namespace {

// Applies the sysop rule to a block's pointers; `report` is told of each
// change (pointer index from 1, old and new value).
template <typename Report>
bool map_block(const PointerMap& map, msgbase::PointerBlock& block, Report report) {
  bool changed = false;
  for (std::size_t i = 0; i < block.count; ++i) {
    const std::int16_t v = block.pointers[i];
    const std::int16_t r = map.sysop(v);
    // Unchanged pointers are neither reported nor counted as a change.
    if (r == v) continue;
    report(static_cast<int>(i + 1), v, r);
    block.pointers[i] = r;
    changed = true;
  }
  return changed;
}

}  // namespace

namespace {

// A pointer step for a file whose bytes changed; none when they did not.
void add_step(PointerPlan& plan, const std::string& directory, const std::string& name,
              const msgbase::FileBytes& before, const msgbase::FileBytes& after) {
  // Comparing the bytes before and after gives each changed word with its old and new value. An
  // empty directory stands for the area itself.
  Step step;
  step.kind = StepKind::kPointers;
  step.directory = directory;
  step.name = name;
  step.changes = msgbase::word_changes(before, after);
  if (!step.changes.empty()) plan.steps.push_back(std::move(step));
}

// The stored name of a file of the current directory (its case as on disk).
std::string stored_name(const std::string& name) {
  const std::string native = dos::resolve(name).value_or(name);
  // Without a slash, find_last_of() returns npos, and adding 1 wraps to 0, so the whole name is
  // kept.
  return native.substr(native.find_last_of('/') + 1);
}

// The user files lie outside the area, so their steps carry a full path; finish_interrupted_run()
// compares it with the directory a later run was started from.
std::string native_current_directory() {
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

}  // namespace

void say_too_large(const std::string& name, std::FILE* out) {
  std::fprintf(out, "'%s' is larger than %llu MiB, more than any pointer or user file holds: mend or move it\n",
               name.c_str(), static_cast<unsigned long long>(msgbase::kMaxPointerFileSize >> 20));
}

std::string pointer_step_path(const Step& step) {
  // Handled first because back() needs a non-empty string. A directory that already ends in a
  // slash gets no second one, so "/" and "USER.BBS" give "/USER.BBS".
  if (step.directory.empty()) return step.name;
  return step.directory + (step.directory.back() == '/' ? "" : "/") + step.name;
}

// All matching names are collected before the first file is read. A file that fails sets
// plan.failed, but the rest are still checked, so a single run reports every problem.
PointerPlan update_sysop_lastread(const PointerMap& map, bool quiet, std::FILE* out) {
  std::vector<std::string> names;
  dos::FindRecord record;
  for (int found = dos::find_first("LASTREA?", 0, record); found == 0; found = dos::find_next(record))
    names.push_back(record.name);
  PointerPlan plan;
  for (const std::string& name : names) {
    const char* file = name.c_str();
    const msgbase::ChangeRead read = msgbase::read_for_change(name);
    if (read.status == msgbase::ChangeReadStatus::kTooLarge) {
      say_too_large(name, out);
      plan.failed = true;
      continue;
    }
    if (read.status != msgbase::ChangeReadStatus::kRead) {
      std::fprintf(out, "Unable to open the LASTREAD file '%s'!\n", file);
      // One that is there but cannot be written stops the run; one gone
      // since the search is skipped.
      if (read.status == msgbase::ChangeReadStatus::kCannotOpen) plan.failed = true;
      continue;
    }
    // A copy, because read.bytes must stay as it was for the comparison in add_step().
    msgbase::FileBytes bytes = read.bytes;
    const bool any = msgbase::map_sysop_pointers(bytes, [&](msgbase::PointerBlock& block) {
      const std::size_t n = block.count;
      if (!quiet) {
        std::fputs("Checking ", out);
        if (n > 1) std::fprintf(out, "%zu ", n);
        std::fprintf(out, "Sysop LASTREAD pointer%s in %s ...\n", n > 1 ? "s" : "", file);
      }
      return map_block(map, block, [&](int i, int v, int r) {
        if (!quiet) std::fprintf(out, "Changed %s lastread #%d from %d to %d ...\n", file, i, v, r);
      });
    });
    if (!any) {
      std::fprintf(out, "It seems that the LASTREAD file '%s' is empty!\n", file);
      continue;
    }
    add_step(plan, "", name, read.bytes, bytes);
  }
  return plan;
}

// Uses the sysop rule for every pointer but, unlike update_sysop_lastread(), does not report
// single changes. A missing file is mentioned without failing the plan; one that is too large or
// cannot be opened does fail it.
PointerPlan update_velmora_lastread(const PointerMap& map, bool quiet, std::FILE* out) {
  PointerPlan plan;
  const msgbase::ChangeRead read = msgbase::read_for_change("LASTREAD.BBS");
  if (read.status == msgbase::ChangeReadStatus::kTooLarge) {
    say_too_large(stored_name("LASTREAD.BBS"), out);
    plan.failed = true;
    return plan;
  }
  if (read.status != msgbase::ChangeReadStatus::kRead) {
    std::fputs("Unable to open the LASTREAD.BBS file!\n", out);
    plan.failed = read.status == msgbase::ChangeReadStatus::kCannotOpen;
    return plan;
  }
  msgbase::FileBytes bytes = read.bytes;
  msgbase::map_pointer_blocks(bytes, [&](msgbase::PointerBlock& block) {
    if (!quiet) std::fputs("Checking Velmora LASTREAD.BBS entries ...\n", out);
    return map_block(map, block, [](int, int, int) {});
  });
  add_step(plan, "", stored_name("LASTREAD.BBS"), read.bytes, bytes);
  return plan;
}

// A missing user list is no failure, since the plan is then simply empty. One that exists but
// cannot be opened or is too large sets plan.failed.
PointerPlan update_opus10_users(const PointerMap& map, int area, std::FILE* out) {
  PointerPlan plan;
  const msgbase::ChangeRead read = msgbase::read_for_change("USER.BBS");
  if (read.status == msgbase::ChangeReadStatus::kTooLarge) {
    say_too_large(stored_name("USER.BBS"), out);
    plan.failed = true;
    return plan;
  }
  if (read.status == msgbase::ChangeReadStatus::kMissing) {
    std::fputs("Cannot find Opus 1.0x user list\n", out);
    return plan;
  }
  if (read.status == msgbase::ChangeReadStatus::kCannotOpen) {
    std::fprintf(out, "Cannot open the Opus 1.0x user list '%s' for writing (%s)!\n", stored_name("USER.BBS").c_str(),
                 std::strerror(read.error));
    plan.failed = true;
    return plan;
  }
  msgbase::FileBytes bytes = read.bytes;
  msgbase::map_user_bbs(bytes, [&](msgbase::UserBbsRecord& user) {
    for (auto& pair : user.pairs) {
      if (pair.area != area) continue;
      pair.lastread = map.user_bbs(pair.lastread);
      // Only the first pair for the area is mapped; a further pair with the same area number keeps
      // its value.
      break;
    }
  });
  add_step(plan, native_current_directory(), stored_name("USER.BBS"), read.bytes, bytes);
  return plan;
}

// Goes the same way as update_opus10_users(), but map_user_dat() picks the area's pointer, so the
// callback sees only the value.
PointerPlan update_opus11_users(const PointerMap& map, int area, std::FILE* out) {
  PointerPlan plan;
  const msgbase::ChangeRead read = msgbase::read_for_change("USER.DAT");
  if (read.status == msgbase::ChangeReadStatus::kTooLarge) {
    say_too_large(stored_name("USER.DAT"), out);
    plan.failed = true;
    return plan;
  }
  if (read.status == msgbase::ChangeReadStatus::kMissing) {
    std::fputs("Cannot find Opus 1.1+ user list\n", out);
    return plan;
  }
  if (read.status == msgbase::ChangeReadStatus::kCannotOpen) {
    std::fprintf(out, "Cannot open the Opus 1.1+ user list '%s' for writing (%s)!\n", stored_name("USER.DAT").c_str(),
                 std::strerror(read.error));
    plan.failed = true;
    return plan;
  }
  msgbase::FileBytes bytes = read.bytes;
  msgbase::map_user_dat(bytes, area, [&](std::int16_t v) { return map.user_dat(v); });
  add_step(plan, native_current_directory(), stored_name("USER.DAT"), read.bytes, bytes);
  return plan;
}

}  // namespace sequara
