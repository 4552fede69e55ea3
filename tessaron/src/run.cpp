/*
 * Drives one run of the program, from arguments to exit status. run prints the banner, calls
 * run_steps and turns a lack of memory into a status of its own. run_steps reads the command line,
 * then the configuration, reports the settings and hands over to work_on_archives. Each check that
 * fails returns before any archive is worked on.
 */
#include "tessaron/run.h"

#include <new>

#include "common/dos_path.h"
#include "tessaron/command_line.h"
#include "tessaron/config.h"
#include "tessaron/identify.h"
#include "tessaron/status.h"
#include "tessaron/unpack.h"

namespace tessaron {

namespace {

constexpr const char* kBanner = "Tessaron 2.1 - FidoNet mail archive unpacker\n";
constexpr const char* kUsage =
    "Tessaron archive [-Cconf] [-D] [-F[n]] [-#] [-Maddr] [-N]\n"
    "                 [-O|R] [-Q] [-I] [filename [filename...]]\n"
    "See the manual page tessaron(1) for more details.\n";

const char* will(bool on) { return on ? "Will" : "Will not"; }

// An empty name stands for the current directory. In bundle mode the name is a directory,
// otherwise a file, hence the two conversions.
std::string shown_archive_name(const RunSettings& settings) {
  if (settings.archive_name.empty()) return "the current directory";
  return settings.bundle_mode ? native_directory(settings.archive_name) : dos::native_path(settings.archive_name);
}

void report_settings(const RunSettings& settings, const Config& config, std::FILE* out) {
  std::fprintf(out, "Archive %s is %s.\n", settings.bundle_mode ? "path" : "name",
               shown_archive_name(settings).c_str());
  std::fprintf(out, "Using configuration file %s.\n", config.file_name.c_str());
  std::fprintf(out, "%s delete archives after extraction.\n", will(settings.delete_after_extraction));
  if (settings.bundle_mode) {
    // A limit of 0 means no limit.
    if (settings.bundle_limit != 0)
      std::fprintf(out, "Will process up to %d mail archives.\n", static_cast<int>(settings.bundle_limit));
    else std::fputs("Will process all mail archives.\n", out);
  }
  std::fprintf(out, "%s show source addresses.\n", will(settings.show_source));
  if (settings.show_source)
    std::fprintf(out, "This node's address is %u/%u.\n", static_cast<unsigned>(settings.my_net),
                 static_cast<unsigned>(settings.my_node));
  std::fprintf(out, "%s sort .ARC format archives.\n", will(!settings.no_sort));
  // Mail-bundle mode never replaces a file: a taken packet name gets a free one.
  std::fprintf(out, "%s automatically overwrite existing files.\n\n",
               will(settings.overwrite && !settings.bundle_mode));
  if (settings.ignore_archiver_errors) std::fputs("Will ignore errors from the archiver(s).\n", out);
}

// `quiet` is an output parameter, so that the caller knows it even when a later step returns early
// or throws.
int run_steps(const std::vector<std::string>& args, const std::string& own_path, bool& quiet, std::FILE* out,
              const ArchiverStarter& starter) {
  if (is_usage_request(args)) {
    std::fputs(kUsage, out);
    // This returns before `quiet` is set, so the exit line still follows the usage text.
    return kStatusDone;
  }
  RunSettings settings = parse_command_line(args);
  quiet = settings.quiet;
  apply_mode_rules(settings);
  Config config;
  if (const int status = load_config(settings, own_path, config, out); status != kStatusDone) return status;
  // The configuration can only turn sorting off: a -N style choice already made in the settings is
  // not undone by it.
  if (config.no_sort) settings.no_sort = true;
  // choose_arc_rule takes the first rule that fits and relies on this order.
  order_arc_rules(config.arc_rules);
  // Bundle mode can do without a name, since it then works on the current directory.
  if (!settings.bundle_mode && !settings.archive_name_given) {
    std::fputs("Error: archive name not specified. Use 'Tessaron ?' for help.\n", out);
    return kStatusFailed;
  }
  if (!settings.quiet) report_settings(settings, config, out);
  // Without any archiver every bundle would be set aside as of no known type:
  // the configuration is the sysop's trouble, so no bundle is touched.
  if (settings.bundle_mode && config.arc_rules.empty() && config.signature_rules.empty()) {
    std::fprintf(out, "Error: configuration file %s names no archiver; no bundle is touched.\n",
                 config.file_name.c_str());
    return kStatusFailed;
  }
  return work_on_archives(settings, config, out, starter);
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& own_path, std::FILE* out,
        const ArchiverStarter& starter) {
  std::fputs(kBanner, out);
  bool quiet = false;
  int status = kStatusDone;
  // Only a failed allocation is caught here; other exceptions pass on to the caller, without the
  // exit line.
  try {
    status = run_steps(args, own_path, quiet, out, starter);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory.\n", out);
    status = kStatusOutOfMemory;
  }
  // Quiet drops this line and the settings report, but not the banner, which is printed before the
  // arguments are read.
  if (!quiet) std::fprintf(out, "\nErrorlevel on exit: %d.\n", status);
  std::fflush(out);
  return status;
}

}  // namespace tessaron
