#include "sequara/lastread.h"

#include <algorithm>
#include <string>

#include "common/find.h"
#include "msgbase/lastread_files.h"

namespace sequara {

PointerMap::PointerMap(const MsgTable& table) : table_(table), last_alive_(static_cast<std::size_t>(table.highest()) + 1, 0) {
  std::int16_t last = 0;
  for (int k = 1; k <= table.highest(); ++k) {
    if (table[k].alive()) last = static_cast<std::int16_t>(k);
    last_alive_[static_cast<std::size_t>(k)] = last;
  }
}

int PointerMap::last_alive_at_or_below(int limit) const {
  return limit < 1 ? 0 : last_alive_[static_cast<std::size_t>(limit)];
}

std::int16_t PointerMap::sysop(std::int16_t v) const {
  if (v == 0) return 0;
  if (v < 2) return 0;
  const int k = last_alive_at_or_below(std::min<int>(v, table_.highest()));
  if (k < 2) return 0;
  const std::int16_t r = table_[k].new_number;
  return r < 2 ? 0 : r;
}

std::int16_t PointerMap::user_bbs(std::int16_t v) const {
  if (v <= 0) return v;
  const int k = last_alive_at_or_below(std::min<int>(v, table_.highest()));
  return k == 0 ? 0 : table_[k].new_number;
}

std::int16_t PointerMap::user_dat(std::int16_t v) const {
  if (v <= 0) return v;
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
    if (r == v) continue;
    report(static_cast<int>(i + 1), v, r);
    block.pointers[i] = r;
    changed = true;
  }
  return changed;
}

}  // namespace

PointerUpdateResult update_sysop_lastread(const PointerMap& map, bool quiet, std::FILE* out) {
  // The names first: the search is not to run while the files are written.
  std::vector<std::string> names;
  dos::FindRecord record;
  for (int found = dos::find_first("LASTREA?", 0, record); found == 0; found = dos::find_next(record))
    names.push_back(record.name);
  PointerUpdateResult result;
  for (const std::string& name : names) {
    const char* file = name.c_str();
    const auto status = msgbase::update_sysop_pointer_file(name, [&](msgbase::PointerBlock& block) {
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
    switch (status) {
      case msgbase::PointerFileStatus::kCannotOpen:
      case msgbase::PointerFileStatus::kCannotWrite:
        std::fprintf(out, "Unable to open the LASTREAD file '%s'!\n", file);
        break;
      case msgbase::PointerFileStatus::kEmpty:
        std::fprintf(out, "It seems that the LASTREAD file '%s' is empty!\n", file);
        break;
      case msgbase::PointerFileStatus::kWriteFailed:
        std::fprintf(out, "Error writing the LASTREAD file '%s', its pointers are as they were!\n", file);
        result.write_failed = true;
        break;
      case msgbase::PointerFileStatus::kDone: break;
    }
  }
  return result;
}

PointerUpdateResult update_velmora_lastread(const PointerMap& map, bool quiet, std::FILE* out) {
  PointerUpdateResult result;
  const auto status = msgbase::update_pointer_blocks("LASTREAD.BBS", [&](msgbase::PointerBlock& block) {
    if (!quiet) std::fputs("Checking Velmora LASTREAD.BBS entries ...\n", out);
    return map_block(map, block, [](int, int, int) {});
  });
  switch (status) {
    case msgbase::PointerFileStatus::kCannotOpen:
    case msgbase::PointerFileStatus::kCannotWrite:
      std::fputs("Unable to open the LASTREAD.BBS file!\n", out);
      break;
    case msgbase::PointerFileStatus::kWriteFailed:
      std::fputs("Error writing the LASTREAD.BBS file, its later entries are as they were!\n", out);
      result.write_failed = true;
      break;
    case msgbase::PointerFileStatus::kEmpty:
    case msgbase::PointerFileStatus::kDone: break;
  }
  return result;
}

PointerUpdateResult update_opus10_users(const PointerMap& map, int area, std::FILE* out) {
  PointerUpdateResult result;
  const auto status = msgbase::update_user_bbs("USER.BBS", [&](msgbase::UserBbsRecord& user) {
    for (auto& pair : user.pairs) {
      if (pair.area != area) continue;
      pair.lastread = map.user_bbs(pair.lastread);
      break;
    }
  });
  if (status == msgbase::PointerFileStatus::kCannotOpen) std::fputs("Cannot find Opus 1.0x user list\n", out);
  if (status == msgbase::PointerFileStatus::kWriteFailed) {
    std::fputs("Error writing the Opus 1.0x user list, later users' pointers are as they were!\n", out);
    result.write_failed = true;
  }
  return result;
}

PointerUpdateResult update_opus11_users(const PointerMap& map, int area, std::FILE* out) {
  PointerUpdateResult result;
  const auto status =
      msgbase::update_user_dat("USER.DAT", area, [&](std::int16_t v) { return map.user_dat(v); });
  switch (status) {
    case msgbase::PointerFileStatus::kCannotOpen: std::fputs("Cannot find Opus 1.1+ user list\n", out); break;
    case msgbase::PointerFileStatus::kCannotWrite:
      std::fputs("Cannot write the Opus 1.1+ user list, its pointers are as they were!\n", out);
      result.write_failed = true;
      break;
    case msgbase::PointerFileStatus::kWriteFailed:
      std::fputs("Error writing the Opus 1.1+ user list, later users' pointers are as they were!\n", out);
      result.write_failed = true;
      break;
    case msgbase::PointerFileStatus::kEmpty:
    case msgbase::PointerFileStatus::kDone: break;
  }
  return result;
}

}  // namespace sequara
