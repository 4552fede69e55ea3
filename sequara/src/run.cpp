/*
 * Carries out one whole run on a message area: it enters and locks the area, finishes a run that
 * was cut short, and reads the messages into a table. Kills, new numbers and links are first
 * worked out in that table alone. They then become a list of steps, journalled before the first is
 * made: pointer files, then renames and deletes, then header links. Each stage works from what the
 * earlier ones left in the table or on disk, so their order matters. Failures travel up as false
 * and end as kExitFailed.
 */
#include "sequara/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/dos_path.h"
#include "common/dos_time.h"
#include "common/drives.h"
#include "msgbase/area_dir.h"
#include "msgbase/message_files.h"
#include "sequara/day_number.h"
#include "sequara/file_changes.h"
#include "sequara/journal.h"
#include "sequara/kill_phases.h"
#include "sequara/lastread.h"
#include "sequara/msg_table.h"
#include "sequara/options.h"
#include "sequara/recovery.h"
#include "sequara/relink.h"
#include "sequara/run_locks.h"

namespace sequara {

namespace {

// The area argument, when it is a path, is held in the area record's path
// field: 201 characters for Opus 1.0x, 125 for Opus 1.1.
constexpr std::size_t kMaxOpus10AreaPath = 201;
constexpr std::size_t kMaxOpus11AreaPath = 125;
constexpr std::size_t kMaxSavedDriveDir = 259;

void print_banner(std::FILE* out) { std::fputs("\nSequara 4.16\nMessage renumberer for *.MSG message areas\n", out); }

void print_usage(std::FILE* out) {
  std::fputs("\n\n", out);
  std::fputs("Usage: SEQUARA [-D days] [-N save1 save2] [-Q] [-K] [-S] [-M] [-O] [-R] dir\n", out);
  std::fputs("Where: -Q = Quiet, -K = Kill received msgs, -S = Kill sent msgs,\n", out);
  std::fputs("       -M = Use Vel 1.00 structures, -O = Use Opus 1.10 file structures,\n", out);
  std::fputs("       directory is SYSTEMxx.BBS/DAT number or the message area path.\n\n", out);
}

// Only the first character decides: "7" and "7MAIL" both count as numbers here and so skip the
// length limit in enter(), while an empty argument counts as a path.
bool is_area_number(const std::string& area) { return !area.empty() && area[0] >= '0' && area[0] <= '9'; }

// Serves a single run. The options are held by reference, so they must outlive the object.
class Renumberer {
 public:
  Renumberer(const Options& options, std::FILE* out) : options_(options), out_(out) {}

  int run() {
    msgbase::AreaPlace place;
    // Taken before enter() moves to the area, since afterwards the current directory is no longer
    // the one the run was started in.
    start_directory_ = native_current_directory();
    if (!msgbase::take_start(place)) {
      std::fputs("Cannot tell which directory is current, aborting\n", out_);
      return kExitFailed;
    }
    if (!enter(place)) {
      std::fprintf(out_, "Cannot make sense of '%s'\n", options_.area.c_str());
      return kExitFailed;
    }
    // enter() has made the area current, so this asks for its full name; plan_pointers() needs
    // that name to come back after visiting the start directory.
    const std::string area_dir = dos::current_directory(0).value_or(place.directory);
    const bool done = work_in_area(place, area_dir);
    // Done before the result is looked at, so a failed run also goes back to where it started.
    msgbase::leave_area(place, msgbase::LeaveOrder::kStartThenDrive, out_);
    if (!done) return kExitFailed;
    progress("Done!\n");
    return kExitDone;
  }

 private:
  void progress(const char* line) const {
    if (!options_.quiet) std::fputs(line, out_);
  }

  // The limit follows the chosen generation: a path of 150 characters passes for Opus 1.0x (201)
  // but is refused for Opus 1.1 (125). A refusal here is followed by the caller's own message.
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
    // A negative number means the area was given as a path. The number is shown in hex for 1.1 and
    // in decimal for 1.0x: area 10 appears as SYSTEM0A.DAT or SYSTEM10.BBS.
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

  // Everything done inside the area; false for a run that ends with 1.
  bool work_in_area(const msgbase::AreaPlace& place, const std::string& area_dir) {
    // The lock comes before the clean-up and the recovery, as both may touch files that another
    // run in this area is still using.
    if (!locks_.lock_area(area_dir)) return false;
    report_area(place, area_dir);
    remove_left_over_temporary_files();
    // Recovery has to end before the directory is listed below, or the table would be built from
    // names and links that are about to change.
    switch (finish_interrupted_run(locks_, start_directory_, out_)) {
      case Recovery::kStopped: return false;
      case Recovery::kPassedOver: passed_over_ = true; break;
      case Recovery::kNothingToDo:
      case Recovery::kFinished: break;
    }

    progress("Reading in message data ...\n");
    const msgbase::MessageDirectory directory = msgbase::MessageDirectory::list();
    MsgTable table;
    FillResult filled = fill_table(table, directory, out_);
    // Sorted so that the example name printed below is the lowest one, whatever order the
    // directory gives.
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

  // The steps on a table with messages; false when the run must end with 1.
  bool work_on(MsgTable& table, const msgbase::MessageDirectory& directory, const msgbase::AreaPlace& place,
               const std::string& area_dir) {
    progress("Processing message data ...\n");
    // With messages 1, 2, 4 and 6 chained 2-4-6 and 4 killed, renumber() turns 6 into 3; relink()
    // then follows 2's next link over 4 to 6 and writes 3, and 6's reply link over 4 to 2. Without
    // renumbering, links are still led over the killed messages.
    kill(table);
    if (options_.renumber) {
      progress("Renumbering remaining message(s) ...\n");
      renumber(table);
    }
    progress("Updating 1.MSG High Water Mark ...\n");
    // The mark is kept in the reply link of 1.MSG. It needs the new numbers, so it follows
    // renumber(); relink() leaves the reply link of new number 1 alone, so the mark survives it.
    // If 1.MSG was killed, the message that becomes number 1 takes the mark.
    move_high_water_mark(table, std::as_const(table)[1].reply_to);
    progress("Relinking remaining message(s) ...\n");
    relink(table);

    Journal journal;
    const AreaId area = area_id_of(".");
    journal.area_inode = area.inode;
    journal.area_birth = area.birth;
    if (!plan_pointers(table, place, area_dir, journal.steps)) {
      std::fputs(kNothingChanged, out_);
      return false;
    }
    // Steps before this index change pointer files, those from it on change messages; pointers go
    // first so that they are never ahead of the messages.
    const std::size_t pointer_steps = journal.steps.size();
    // With neither renumbering nor kill phases no file changes its name or goes away, and only
    // header links may need writing.
    const bool move_files = options_.renumber || !options_.phases.empty();
    auto messages = message_steps(table, move_files, names_in_lower_case(directory));
    // Checked while the plan is still only in memory, so a refusal leaves the message files as
    // they were.
    if (!check_message_steps(messages, table, directory, out_)) {
      std::fputs(kNothingChanged, out_);
      return false;
    }
    journal.steps.insert(journal.steps.end(), std::make_move_iterator(messages.begin()),
                         std::make_move_iterator(messages.end()));
    // The journal must be on disk before the first step is made, as a run stopped part way is
    // finished from it. An empty plan writes none.
    if (!journal.steps.empty() && !write_journal(journal)) {
      std::fprintf(out_, "Cannot write the journal %s (%s)\n", kJournalName, std::strerror(errno));
      std::fputs(kNothingChanged, out_);
      return false;
    }

    StepRunner runner(directory, journal.steps, out_);
    // Makes the steps from `from` up to but not including `to`, stopping at the first failure. A
    // step passed over does not stop the rest, but is remembered for the exit status.
    auto make = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        const auto outcome = runner.run(journal.steps[i]);
        if (outcome == StepRunner::Outcome::kFailed) return false;
        if (outcome == StepRunner::Outcome::kPassedOver) passed_over_ = true;
      }
      return true;
    };
    // With 2 pointer steps, 5 renames or deletes and 3 headers this ends at 7, giving the ranges
    // 0-2, 2-7 and 7-10. Without header steps it ends at the list's size and the last range is
    // empty. The split relies on header steps coming last.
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
    if (!journal.steps.empty()) {
      const StepRunner::Finish finished = runner.finish();
      if (finished == StepRunner::Finish::kJournalKept) std::fputs(kRunAgain, out_);
      if (finished != StepRunner::Finish::kDone) return false;
    }
    // A step or an earlier journal passed over makes the run end as failed, even though everything
    // else was done.
    return !passed_over_;
  }

  // Phases run in the order the options hold them, each on a table where the earlier ones have
  // already killed messages.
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
    // Built from the table's final state, so this may only be called after killing and
    // renumbering.
    const PointerMap map(table);
    bool all_there = true;
    // A failed plan does not stop the others, so one run can report on several pointer files; the
    // caller drops all the steps when false comes back.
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
    if (locks_.lock_other(native_current_directory()))
      take(opus11 ? update_opus11_users(map, place.area_number, out_)
                  : update_opus10_users(map, place.area_number, out_));
    else all_there = false;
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
  std::string start_directory_;  // native, for the user file of a journal
  bool passed_over_ = false;
  // Declared after out_, which it is built from; members are initialised in order of declaration.
  // It lives as long as the object, so the locks outlast leaving the area.
  RunLocks locks_{out_};
};

}  // namespace

// Complaints about the arguments are printed even when quiet, and a request for help shows the
// banner despite -Q and ends with kExitFailed without touching an area.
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
