#include "sequara/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "common/dir_lock.h"
#include "common/dos_path.h"
#include "common/drives.h"
#include "common/dos_time.h"
#include "msgbase/area_dir.h"
#include "msgbase/message_files.h"
#include "sequara/day_number.h"
#include "sequara/file_changes.h"
#include "sequara/journal.h"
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

constexpr const char* kNothingChanged = "Nothing in the area has been changed\n";
constexpr const char* kRunAgain = "The rest of the run is kept in SEQUARA.JNL: run sequara again on this area to finish it\n";

// The current directory as an absolute native path.
std::string native_current_directory() {
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

std::uint64_t inode_of_current_directory() {
  struct stat info {};
  const auto here = dos::resolve("");
  return ::stat(here ? here->c_str() : ".", &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// One run at a time on a directory; says so when another run holds it.
std::optional<dos::DirectoryLock> lock_directory(const std::string& directory, const std::string& shown,
                                                 std::FILE* out) {
  dos::DirectoryLock lock(directory);
  if (lock.held()) return lock;
  if (lock.outcome() == dos::DirectoryLock::Outcome::Busy)
    std::fprintf(out, "Another run is working on '%s' now; try again later\n", shown.c_str());
  else
    std::fprintf(out, "Cannot lock '%s' for this run (%s)\n", shown.c_str(), std::strerror(lock.error()));
  return std::nullopt;
}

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
    const bool done = work_in_area(place, area_dir);
    msgbase::leave_area(place, msgbase::LeaveOrder::kStartThenDrive, out_);
    if (!done) return kExitFailed;
    progress("Done!\n");
    return kExitDone;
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

  // Locks a directory other than the area's (where a user file is) for the
  // rest of the run, once. The directory is a native path.
  bool lock_other(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
      std::fprintf(out_, "Cannot lock '%s' for this run (%s)\n", directory.c_str(), std::strerror(errno));
      return false;
    }
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (id == area_id_ || (other_lock_ && id == other_id_)) return true;
    // Locked from inside, so the name is not read as a DOS path.
    const std::string back = native_current_directory();
    if (::chdir(directory.c_str()) != 0) {
      std::fprintf(out_, "Cannot lock '%s' for this run (%s)\n", directory.c_str(), std::strerror(errno));
      return false;
    }
    auto lock = lock_directory(".", directory, out_);
    if (::chdir(back.c_str()) != 0 || !lock) return false;
    other_lock_ = std::move(*lock);
    other_id_ = id;
    return true;
  }

  // Everything done inside the area; false for a run that ends with 1.
  bool work_in_area(const msgbase::AreaPlace& place, const std::string& area_dir) {
    const auto area_lock = lock_directory(".", area_dir, out_);
    if (!area_lock) return false;
    struct stat info {};
    if (::stat(".", &info) == 0) area_id_ = {info.st_dev, info.st_ino};
    report_area(place, area_dir);
    remove_left_over_temporary_files();
    if (!finish_interrupted_run()) return false;

    progress("Reading in message data ...\n");
    const msgbase::MessageDirectory directory = msgbase::MessageDirectory::list();
    MsgTable table;
    FillResult filled = fill_table(table, directory, out_);
    std::sort(filled.not_plain.begin(), filled.not_plain.end());
    msgbase::report_not_regular(directory, out_);
    if (filled.above_limit > 0)
      std::fprintf(out_, "Left alone %d message%s numbered above %d\n", filled.above_limit,
                   filled.above_limit == 1 ? "" : "s", kMaxMessages);
    if (!filled.not_plain.empty())
      std::fprintf(out_, "Left alone %zu file%s not named by a plain message number, such as '%s'\n",
                   filled.not_plain.size(), filled.not_plain.size() == 1 ? "" : "s", filled.not_plain.front().c_str());
    if (!filled.unreadable.empty()) {
      // A message that cannot be read is never deleted as if it were killed,
      // and the links around it cannot be known.
      std::fputs(kNothingChanged, out_);
      return false;
    }
    if (table.highest() == 0) return true;
    return work_on(table, directory, place, area_dir);
  }

  // A run stopped while it wrote its journal or a pointer file leaves that
  // file under its temporary name; under the lock it is this program's own.
  static void remove_left_over_temporary_files() {
    for (const char* name : {kJournalTempName, kPointerTempName}) {
      struct stat info {};
      if (::lstat(name, &info) == 0 && S_ISREG(info.st_mode)) dos::remove(name);
    }
  }

  // A journal left by a stopped run: its plan is made to the end first.
  bool finish_interrupted_run() {
    Journal journal;
    switch (read_journal(journal)) {
      case JournalFound::kNone: return true;
      case JournalFound::kNotAFile:
        std::fprintf(out_, "'%s' in the area is no journal file; move it away\n", kJournalName);
        std::fputs(kNothingChanged, out_);
        return false;
      case JournalFound::kDamaged: set_journal_aside("is damaged"); return false;
      case JournalFound::kJournal: break;
    }
    if (journal.area_inode != inode_of_current_directory()) {
      set_journal_aside("belongs to another area");
      return false;
    }
    std::fprintf(out_, "Finishing the interrupted run recorded in %s ...\n", kJournalName);
    for (const Step& step : journal.steps)
      if (step.kind == StepKind::kPointers && !step.directory.empty() && !lock_other(step.directory)) {
        std::fputs(kNothingChanged, out_);
        return false;
      }
    StepRunner runner(msgbase::MessageDirectory::list(), journal.steps, out_);
    for (const Step& step : journal.steps) {
      const auto outcome = runner.run(step);
      if (outcome == StepRunner::Outcome::kFailed) {
        std::fputs(kRunAgain, out_);
        return false;
      }
      if (outcome == StepRunner::Outcome::kPassedOver) passed_over_ = true;
    }
    if (!runner.finish()) {
      std::fputs(kRunAgain, out_);
      return false;
    }
    std::fputs("The interrupted run is finished\n", out_);
    return true;
  }

  // A journal that cannot be used is kept under another name for the sysop
  // to look at; nothing else is changed.
  void set_journal_aside(const char* why) {
    const std::string stored = dos::resolve(kJournalName).value_or(kJournalName);
    std::string aside = kJournalAsideName;
    for (int n = 1; n < 100 && dos::rename_exact(stored, aside) != 0; ++n) {
      if (errno != EEXIST) break;
      aside = std::string("SEQUARA.B") + (n < 10 ? "0" : "") + std::to_string(n);
    }
    if (dos::exists(aside) && !dos::exists(kJournalName))
      std::fprintf(out_, "The journal %s %s; it is kept as %s\n", kJournalName, why, aside.c_str());
    else
      std::fprintf(out_, "The journal %s %s, and cannot be set aside (%s)\n", kJournalName, why, std::strerror(errno));
    std::fputs(kNothingChanged, out_);
  }

  // The steps on a table with messages; false when the run must end with 1.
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

    Journal journal;
    journal.area_inode = inode_of_current_directory();
    if (!plan_pointers(table, place, area_dir, journal.steps)) {
      std::fputs(kNothingChanged, out_);
      return false;
    }
    const std::size_t pointer_steps = journal.steps.size();
    const bool move_files = options_.renumber || !options_.phases.empty();
    auto messages = message_steps(table, move_files, names_in_lower_case(directory));
    if (!check_message_steps(messages, table, directory, out_)) {
      std::fputs(kNothingChanged, out_);
      return false;
    }
    journal.steps.insert(journal.steps.end(), std::make_move_iterator(messages.begin()),
                         std::make_move_iterator(messages.end()));
    if (!journal.steps.empty() && !write_journal(journal)) {
      std::fprintf(out_, "Cannot write the journal %s (%s)\n", kJournalName, std::strerror(errno));
      std::fputs(kNothingChanged, out_);
      return false;
    }

    StepRunner runner(directory, journal.steps, out_);
    auto make = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        const auto outcome = runner.run(journal.steps[i]);
        if (outcome == StepRunner::Outcome::kFailed) return false;
        if (outcome == StepRunner::Outcome::kPassedOver) passed_over_ = true;
      }
      return true;
    };
    std::size_t first_header = pointer_steps;
    while (first_header < journal.steps.size() && journal.steps[first_header].kind != StepKind::kHeader) ++first_header;
    bool made = make(0, pointer_steps);
    if (made && move_files) {
      if (!options_.quiet)
        std::fprintf(out_, "Renaming %smessage(s) ...\n", options_.phases.empty() ? "" : "and deleting ");
      made = make(pointer_steps, first_header);
    }
    if (made) {
      progress("Writing new message header links ...\n");
      made = make(first_header, journal.steps.size());
    }
    if (!made) {
      std::fputs(kRunAgain, out_);
      return false;
    }
    if (!journal.steps.empty() && !runner.finish()) {
      std::fputs(kRunAgain, out_);
      return false;
    }
    return !passed_over_;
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

  // Works out the changes of every pointer file; false when one that is
  // there cannot be changed, or the area cannot be returned to.
  bool plan_pointers(const MsgTable& table, const msgbase::AreaPlace& place, const std::string& area_dir,
                     std::vector<Step>& steps) {
    const PointerMap map(table);
    bool all_there = true;
    auto take = [&](PointerPlan plan) {
      if (plan.failed) all_there = false;
      steps.insert(steps.end(), std::make_move_iterator(plan.steps.begin()), std::make_move_iterator(plan.steps.end()));
    };
    take(update_sysop_lastread(map, options_.quiet, out_));
    if (options_.velmora_lastread) take(update_velmora_lastread(map, options_.quiet, out_));
    if (place.area_number < 0) return all_there;
    const bool opus11 = options_.generation == msgbase::AreaGeneration::kOpus11;
    if (!options_.quiet) std::fprintf(out_, "Updating Opus %s user lastread pointers ...\n", opus11 ? "1.1+" : "1.0x");
    if (msgbase::change_dir_saving(place.start_dir, nullptr) != 0)
      std::fprintf(out_, "Cannot seem to change directories back to %s\n", place.start_dir.c_str());
    // The user file serves every area: one run at a time changes it.
    if (lock_other(native_current_directory()))
      take(opus11 ? update_opus11_users(map, place.area_number, out_)
                  : update_opus10_users(map, place.area_number, out_));
    else
      all_there = false;
    if (msgbase::change_dir_saving(area_dir, nullptr) != 0) {
      // The message files are not where the run now stands: changing
      // anything here would change other files.
      std::fprintf(out_, "Cannot seem to change directories back to %s\n", area_dir.c_str());
      return false;
    }
    return all_there;
  }

  const Options& options_;
  std::FILE* out_;
  bool passed_over_ = false;
  std::optional<dos::DirectoryLock> other_lock_;
  std::pair<dev_t, ino_t> area_id_{};
  std::pair<dev_t, ino_t> other_id_{};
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
