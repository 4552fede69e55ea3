#include "sequara/run.h"

#include <memory>

#include "common/drives.h"
#include "common/dos_time.h"
#include "msgbase/area_dir.h"
#include "msgbase/message_files.h"
#include "sequara/day_number.h"
#include "sequara/file_changes.h"
#include "sequara/kill_phases.h"
#include "sequara/lastread.h"
#include "sequara/msg_table.h"
#include "sequara/options.h"
#include "sequara/relink.h"

namespace sequara {

namespace {

// The area argument, when it is a path, is held in the area record's path
// field: 201 characters for Opus 1.0x, 125 for Opus 1.1.
constexpr std::size_t kMaxOpus10AreaPath = 201;
constexpr std::size_t kMaxOpus11AreaPath = 125;
constexpr std::size_t kMaxSavedDriveDir = 259;

void print_banner(std::FILE* out) {
  std::fputs("\nSequara 4.16\nMessage renumberer for *.MSG message areas\n", out);
}

void print_usage(std::FILE* out) {
  std::fputs("\n\n", out);
  std::fputs("Usage: SEQUARA [-D days] [-N save1 save2] [-Q] [-K] [-S] [-M] [-O] [-R] dir\n", out);
  std::fputs("Where: -Q = Quiet, -K = Kill received msgs, -S = Kill sent msgs,\n", out);
  std::fputs("       -M = Use Vel 1.00 structures, -O = Use Opus 1.10 file structures,\n", out);
  std::fputs("       directory is SYSTEMxx.BBS/DAT number or the message area path.\n\n", out);
}

bool is_area_number(const std::string& area) { return !area.empty() && area[0] >= '0' && area[0] <= '9'; }

class Renumberer {
 public:
  Renumberer(const Options& options, std::FILE* out) : options_(options), out_(out) {}

  int run() {
    msgbase::AreaPlace place;
    if (!msgbase::take_start(place)) {
      std::fputs("Cannot tell which directory is current, aborting\n", out_);
      return kExitFailed;
    }
    if (!enter(place)) {
      std::fprintf(out_, "Cannot make sense of '%s'\n", options_.area.c_str());
      return kExitFailed;
    }
    const std::string area_dir = dos::current_directory(0).value_or(place.directory);
    report_area(place, area_dir);

    progress("Reading in message data ...\n");
    const msgbase::MessageDirectory directory = msgbase::MessageDirectory::list();
    auto table = std::make_unique<MsgTable>();
    fill_table(*table, directory, out_);
    bool all_done = true;
    if (table->highest() != 0) all_done = work_on(*table, directory, place, area_dir);

    msgbase::leave_area(place, msgbase::LeaveOrder::kStartThenDrive, out_);
    progress("Done!\n");
    return all_done ? kExitDone : kExitFailed;
  }

 private:
  void progress(const char* line) const {
    if (!options_.quiet) std::fputs(line, out_);
  }

  bool enter(msgbase::AreaPlace& place) const {
    const bool opus11 = options_.generation == msgbase::AreaGeneration::kOpus11;
    const std::size_t limit = opus11 ? kMaxOpus11AreaPath : kMaxOpus10AreaPath;
    if (!is_area_number(options_.area) && options_.area.size() > limit) {
      std::fprintf(out_, "The area path is longer than %zu characters\n", limit);
      return false;
    }
    const msgbase::EnterPolicy policy{false, true, kMaxSavedDriveDir};
    return msgbase::enter_area(options_.area, options_.generation, policy, place, out_) == msgbase::kAreaEntered;
  }

  void report_area(const msgbase::AreaPlace& place, const std::string& area_dir) const {
    if (options_.quiet) return;
    if (place.area_number >= 0) {
      if (options_.generation == msgbase::AreaGeneration::kOpus11)
        std::fprintf(out_, "Using Opus 1.1+ SYSTEM%02X.DAT file in '%s' ...\n",
                     static_cast<unsigned>(place.area_number), place.start_dir.c_str());
      else
        std::fprintf(out_, "Using Opus 1.0x SYSTEM%2d.BBS file in '%s' ...\n", place.area_number,
                     place.start_dir.c_str());
    }
    std::fprintf(out_, "Using Directory '%s' ...\n", area_dir.c_str());
  }

  // The steps on a table with messages; false when a file change failed.
  bool work_on(MsgTable& table, const msgbase::MessageDirectory& directory, const msgbase::AreaPlace& place,
               const std::string& area_dir) {
    progress("Processing message data ...\n");
    kill(table);
    if (options_.renumber) {
      progress("Renumbering remaining message(s) ...\n");
      renumber(table);
    }
    progress("Updating 1.MSG High Water Mark ...\n");
    move_high_water_mark(table, table[1].reply_to);
    progress("Relinking remaining message(s) ...\n");
    relink(table);

    bool all_done = update_pointers(table, place, area_dir);
    if (!back_in_area_) {
      // The message files are not where the run now stands: deleting,
      // renaming or writing headers here would change other files.
      std::fputs("The message files are left as they were\n", out_);
      return false;
    }

    AreaFiles files(directory);
    if (options_.renumber || !options_.phases.empty()) {
      if (!options_.quiet)
        std::fprintf(out_, "Renaming %smessage(s) ...\n", options_.phases.empty() ? "" : "and deleting ");
      if (!delete_and_rename(table, files, out_)) all_done = false;
    }
    progress("Writing new message header links ...\n");
    if (!write_changed_headers(table, out_)) all_done = false;
    return all_done;
  }

  void kill(MsgTable& table) const {
    for (const KillPhase phase : options_.phases) {
      switch (phase) {
        case KillPhase::kCount: kill_by_count(table, options_.save1, options_.save2, options_.quiet, out_); break;
        case KillPhase::kAge: kill_by_age(table, options_.days, today_day_number(dos::local_now())); break;
        case KillPhase::kReceived: kill_by_attribute(table, msgbase::kAttrReceived, options_.quiet, out_); break;
        case KillPhase::kSent: kill_by_attribute(table, msgbase::kAttrSent, options_.quiet, out_); break;
      }
    }
  }

  bool update_pointers(const MsgTable& table, const msgbase::AreaPlace& place, const std::string& area_dir) {
    const PointerMap map(table);
    bool all_done = !update_sysop_lastread(map, options_.quiet, out_).write_failed;
    if (options_.velmora_lastread && update_velmora_lastread(map, options_.quiet, out_).write_failed)
      all_done = false;
    if (place.area_number < 0) return all_done;
    const bool opus11 = options_.generation == msgbase::AreaGeneration::kOpus11;
    if (!options_.quiet) std::fprintf(out_, "Updating Opus %s user lastread pointers ...\n", opus11 ? "1.1+" : "1.0x");
    if (msgbase::change_dir_saving(place.start_dir, nullptr) != 0)
      std::fprintf(out_, "Cannot seem to change directories back to %s\n", place.start_dir.c_str());
    const auto users = opus11 ? update_opus11_users(map, place.area_number, out_)
                              : update_opus10_users(map, place.area_number, out_);
    if (users.write_failed) all_done = false;
    if (msgbase::change_dir_saving(area_dir, nullptr) != 0) {
      std::fprintf(out_, "Cannot seem to change directories back to %s\n", area_dir.c_str());
      back_in_area_ = false;
    }
    return all_done;
  }

  const Options& options_;
  std::FILE* out_;
  bool back_in_area_ = true;
};

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out) {
  const Options options = parse_options(args);
  for (const std::string& complaint : options.complaints) std::fputs(complaint.c_str(), out);
  if (!options.quiet || options.help) print_banner(out);
  if (options.help) {
    print_usage(out);
    return kExitFailed;
  }
  return Renumberer(options, out).run();
}

}  // namespace sequara
