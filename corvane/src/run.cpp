/*
 * Carries out one run from argument list to exit status. Once the options are parsed, the list
 * file opened and the area table loaded, one Linker takes the command-line texts and then those of
 * the list, one area at a time. For each it notes the start directory, enters the area, locks it,
 * links the messages in memory, writes them back and returns. The area is worked on as the current
 * directory, so it must be left before the next relative text is resolved. Unknown or busy areas
 * are passed over, but a lost start directory ends the run.
 */
#include "corvane/run.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "common/dir_lock.h"
#include "common/dos_path.h"
#include "corvane/area_list.h"
#include "corvane/area_lookup.h"
#include "corvane/area_table.h"
#include "corvane/limits.h"
#include "corvane/link_table.h"
#include "corvane/options.h"
#include "msgbase/area_dir.h"
#include "msgbase/message_files.h"

namespace corvane {

namespace {

void print_banner(std::FILE* out) {
  std::fputs("\nCorvane 1.0c\n", out);
  std::fputs("Reply-chain linker for *.MSG message areas\n\n", out);
}

void print_usage(std::FILE* out) {
  std::fputs("\nUsage: Corvane [-o] [-q] dir [dir] [dir] ...\n", out);
  std::fputs("       Corvane -f areas.lst [-o] [-q] [+areas.bbs]\n\n", out);
  std::fputs("       Switches must be given in the order shown\n", out);
  std::fputs("       Switches f, o and q can follow '/' or '-'\n", out);
  std::fputs("       f = process echomail areas named in the areas.lst specified\n", out);
  std::fputs("       o = Opus 1.1 operation\n", out);
  std::fputs("       q = quiet operation\n", out);
  std::fputs("       dir is a directory path, a SYSTEMxx.BBS/DAT number, or msg area name\n", out);
  std::fputs("       areas.lst is a list of echomail areas to process\n", out);
  std::fputs("       areas.bbs is the areas.bbs file to read to find the echomail areas\n", out);
}

class Linker {
 public:
  Linker(const Options& options, const AreaTable& table, std::FILE* out)
      : options_(options), table_(table), out_(out) {}

  // Works on one area; gives an exit status when the run must end.
  std::optional<int> process(const std::string& text) {
    if (text.size() > kMaxAreaText) {
      std::fprintf(out_, "Area text '%s' is longer than %zu characters, skipping it\n", text.c_str(), kMaxAreaText);
      return std::nullopt;
    }
    // The start is noted before anything changes directory, because leave needs it to find the way
    // back.
    msgbase::AreaPlace place;
    if (!msgbase::take_start(place)) {
      std::fputs("Cannot tell the current directory - exiting\n", out_);
      return kExitStartDirLost;
    }
    const auto directory = resolve_area_argument(text, table_, options_.generation, out_);
    if (!directory) return std::nullopt;
    const msgbase::EnterPolicy policy{true, true, kMaxSavedDriveDir};
    if (msgbase::enter_area(*directory, options_.generation, policy, place, out_) != msgbase::kAreaEntered) {
      std::fprintf(out_, "Cannot make sense of '%s'\n", directory->c_str());
      // A failed entry goes back through leave as well, so the next area text is still resolved
      // from the start directory.
      return leave(place, false);
    }
    if (!options_.quiet) std::fprintf(out_, "Corvane using directory '%s'\n", place.directory.c_str());
    // One run at a time per area, sequara's included.
    const dos::DirectoryLock lock(dos::resolve("").value_or("."));
    if (!lock.held()) {
      if (lock.outcome() == dos::DirectoryLock::Outcome::Busy)
        std::fprintf(out_, "Another run is working on '%s' now; skipping it\n", place.directory.c_str());
      else
        std::fprintf(out_, "Cannot lock '%s' (%s); skipping it\n", place.directory.c_str(),
                     std::strerror(lock.error()));
      skipped_ = true;
      return leave(place, !options_.quiet);
    }
    // Tested under the lock, so the journal of a sequara run that is still working is not taken
    // for that of an interrupted one.
    if (holds_sequara_journal()) {
      std::fprintf(out_, "'%s' holds SEQUARA.JNL of an interrupted sequara run: run sequara on it first; skipping it\n",
                   place.directory.c_str());
      skipped_ = true;
      return leave(place, !options_.quiet);
    }
    if (!options_.quiet) std::fputs("Reading in message data...\n", out_);
    const msgbase::MessageDirectory messages = msgbase::MessageDirectory::list();
    msgbase::report_not_regular(messages, out_);
    LinkTable links = build_link_table(messages, out_);
    link_table(links);
    if (!options_.quiet) std::fputs("Relinking reply chains...\n", out_);
    write_back(links, messages);
    return leave(place, !options_.quiet);
  }

  bool skipped() const { return skipped_; }

 private:
  // An entry of that name, whatever it is: the area is sequara's until a run
  // of it has finished the plan.
  static bool holds_sequara_journal() {
    const auto native = dos::resolve(msgbase::kSequaraJournalName);
    struct stat info {};
    // lstat does not follow links, so even a dangling symbolic link of this name counts as a
    // journal.
    return native && ::lstat(native->c_str(), &info) == 0;
  }

  // An empty result tells run to go on with the next area; a status ends the run at once.
  std::optional<int> leave(const msgbase::AreaPlace& place, bool end_line) {
    const msgbase::LeaveResult back = msgbase::leave_area(place, msgbase::LeaveOrder::kDriveThenStart, out_);
    if (!back.start_regained) return kExitStartDirLost;
    if (end_line) std::fputs("\n", out_);
    return std::nullopt;
  }

  const Options& options_;
  const AreaTable& table_;
  std::FILE* out_;
  bool skipped_ = false;
};

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out) {
  const Options options = parse_options(args);
  AreaListFile list;
  // Opened before the banner, so a list that cannot be opened gives its own message and nothing
  // else.
  if (options.list_file && !list.open(*options.list_file)) {
    std::fprintf(out, "Cannot open '%s'- exiting\n", options.list_file->c_str());
    return kExitNoListFile;
  }
  if (!options.quiet) print_banner(out);

  AreaTable table;
  switch (load_area_table(options.area_file, table, out)) {
    case AreaTableStatus::kLoaded: break;
    // The run goes on with an empty table: area numbers and directory paths work without one, and
    // only tags are lost.
    case AreaTableStatus::kCannotOpen: std::fputs("Could not process AREAS file\n", out); break;
    case AreaTableStatus::kOutOfMemory:
      std::fputs("Out of memory compiling areas file - aborting\n", out);
      return kExitOutOfMemory;
  }

  if (options.area_texts.empty() && !list.is_open()) {
    print_usage(out);
    return kExitUsage;
  }
  // Needs the loaded table, so the check for stray switches cannot come sooner. A tag or directory
  // called '-o' is a legitimate area.
  const auto names_an_area = [&table](const std::string& text) {
    return table.find_tag(text) != nullptr || msgbase::is_directory(text);
  };
  if (const auto stray = misplaced_switch(options, names_an_area)) {
    std::fprintf(out, "Switch '%s' is out of order\n", stray->c_str());
    print_usage(out);
    return kExitUsage;
  }

  Linker linker(options, table, out);
  for (const std::string& text : options.area_texts)
    if (const auto status = linker.process(text)) return *status;
  std::string text;
  while (list.next(text))
    if (const auto status = linker.process(text)) return *status;

  if (!options.quiet) std::fputs("Done!\n", out);
  // Only busy or journalled areas set the skipped status; unknown names and over-long texts leave
  // it at kExitDone.
  return linker.skipped() ? kExitAreaSkipped : kExitDone;
}

}  // namespace corvane
