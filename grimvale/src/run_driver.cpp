/*
 * Runs the compiler from arguments to exit status. Difference files are applied first, then the
 * list is chosen, the configuration read and the outputs opened. Each list file is then processed,
 * with writer threads where there are any, before the outputs are closed and checked. Run carries
 * the settings, outputs and counters through all of this. An early end travels as an exception to
 * run_grimvale(), which turns it into the status.
 */
#include "grimvale/run_driver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "grimvale/command_line.h"
#include "grimvale/config_reader.h"
#include "grimvale/indexed_files.h"
#include "grimvale/line_processor.h"
#include "grimvale/nodediff.h"
#include "grimvale/nodelist_choice.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"
#include "grimvale/seadog_files.h"
#include "grimvale/sysop_list.h"
#include "grimvale/writer_tasks.h"
#include "grimvale/writer_threads.h"

namespace grimvale {

namespace {

void print_banner() {
  std::fputs(
      "Grimvale Nodelist Compiler, version 1.33-OS/2\n"
      "Compiles the FidoNet nodelist into the lists mailers and BBS programs read\n"
      "A Velmora BBS utility\n"
      "\n",
      stderr);
}

// Opens one of the indexed data files and, when it is the first, the shared
// index; writes their header records.
void open_indexed_file(Run& run, BinaryOutput& data, const char* data_name, IndexOpener opener,
                       void (*write_data_header)(Run&)) {
  // The data file comes first, so a failure here leaves the shared index untouched.
  if (!data.create(data_name)) {
    std::fprintf(run.console, "Error opening %s - not generated\n", data_name);
    return;
  }
  // Whichever of the DAT, SYS and EXT files gets this far first creates the index, and opener
  // records which one it was. If the first fails, the next one takes over that part.
  const bool opens_index = !run.out.idx.is_open();
  if (opens_index && !run.out.idx.create("NODELIST.IDX")) {
    std::fprintf(run.console, "Error opening NODELIST.IDX - %s not generated\n", data_name);
    data.close();
    return;
  }
  if (opens_index) write_index_header(run, opener);
  write_data_header(run);
}

// Closes a text output; false when anything written to it was lost.
bool close_checked(TextOutput& output) { return output.close(); }

}  // namespace

// Settings must be complete by now. Only a failure to open NODELIST.BBS ends the program; any
// other output that cannot be opened is left out and the run goes on.
void open_outputs(Run& run) {
  const Settings& s = run.settings;
  Outputs& out = run.out;
  std::FILE* console = run.console;

  if (s.nodelist_bbs && !out.bbs.open("NODELIST.BBS")) {
    std::fputs("Error opening output file\n", console);
    end_program(1);
  }
  if (s.nodelist_fon && !out.fon.open("NODELIST.FON")) {
    std::fputs("Error opening NODELIST.FON - not generated\n", console);
  }
  if (s.user_list != UserListMode::Off) {
    // Remembered separately because the file is already closed when run_grimvale() decides whether
    // to sort it.
    out.fidouser_opened = out.fidouser.open("FIDOUSER.$$1");
    if (!out.fidouser_opened) std::fputs("Error opening FIDOUSER.$$1 - not generated\n", console);
  }
  if (s.version6) open_indexed_file(run, out.dat, "NODELIST.DAT", IndexOpener::Dat, write_dat_header);
  if (s.version5) open_indexed_file(run, out.sys, "NODELIST.SYS", IndexOpener::Sys, write_sys_header);
  if (s.quillist) open_indexed_file(run, out.ext, "NODELIST.EXT", IndexOpener::Ext, write_ext_header);
  if (s.tbbslist) {
    if (!out.dog.create("NODELIST.DOG")) {
      std::fputs("Error opening NODELIST.DOG - not generated\n", console);
    } else if (!out.netlist.create("NETLIST.DOG")) {
      std::fputs("Error opening NETLIST.DOG - NODELIST.DOG not generated\n", console);
      // The two files are made as a pair, so the first is given up when the second cannot be
      // created.
      out.dog.close();
    } else {
      start_netlist(run);
    }
    allocate_seadog_index(run);
  }
  if (s.quickbbslist) {
    if (!out.qnl_dat.create("QNL_DAT.BBS")) {
      std::fputs("Error opening QNL_DAT.BBS - not generated\n", console);
    } else if (!out.qnl_idx.create("QNL_IDX.BBS")) {
      std::fputs("Error opening QNL_IDX.BBS - QNL_DAT.BBS not generated\n", console);
      out.qnl_dat.close();
    }
  }
  if (s.fidoprn && out.prn.open("NODELIST.PRN")) run.prn_listing.line_count = 100;
  if (s.fidotxt && out.txt.open("NODELIST.TXT")) run.txt_listing.line_count = 100;
}

void close_outputs(Run& run) {
  Outputs& out = run.out;
  struct Closed {
    const char* name;
    bool written;
  };
  // Building the array closes every output in it before any message is printed, so one failure
  // does not keep the others from being flushed. An output whose open failed closes as written and
  // is not reported again. NETLIST.DOG is absent because finish_seadog_files() still needs it
  // open.
  const Closed closed[] = {
      {"NODELIST.BBS", close_checked(out.bbs)},
      {"NODELIST.FON", close_checked(out.fon)},
      {"FIDOUSER.$$1", close_checked(out.fidouser)},
      {"NODELIST.DAT", out.dat.close()},
      {"NODELIST.SYS", out.sys.close()},
      {"NODELIST.IDX", out.idx.close()},
      {"NODELIST.EXT", out.ext.close()},
      {"NODELIST.PRN", close_checked(out.prn)},
      {"NODELIST.TXT", close_checked(out.txt)},
      {"NODELIST.DOG", out.dog.close()},
      {"QNL_IDX.BBS", out.qnl_idx.close()},
      {"QNL_DAT.BBS", out.qnl_dat.close()},
  };
  // A file that could not be written whole must not pass for a finished one.
  bool all_written = true;
  for (const Closed& file : closed) {
    if (!file.written) {
      std::fprintf(run.console, "\nError writing %s - the file is incomplete\n", file.name);
      all_written = false;
    }
  }
  const std::string& binkd_list = run.settings.binkd_list;
  if (!binkd_list.empty() && !run.binkd.write(binkd_list)) {
    std::fprintf(run.console, "\nError writing %s (%s) - the binkd list was not replaced\n", binkd_list.c_str(),
                 std::strerror(errno));
    all_written = false;
  }
  // Comes last, so that every incomplete file has been named before the program ends.
  if (!all_written) end_program(1);
}

void print_network_report(const Run& run) {
  const Counters& c = run.counters;
  std::FILE* out = run.console;
  // With 100 processed, 5 dropped and 10 redirected, 85 are open for mail; if 8 of those are kept
  // coordinators, 77 independent nodes are reported.
  const std::int32_t open_for_mail = c.processed - c.dropped - c.redirected;
  std::fputs("Network Size Report:\n\n", out);
  std::fprintf(out, "Total Nodes Processed        = %d\n", c.processed);
  std::fprintf(out, "Nodes Deleted (Down)         = %d\n", c.dropped);
  std::fprintf(out, "Nodes ReDirected to Host/Hub = %d\n", c.redirected);
  std::fputs("---------------------------------------\n", out);
  std::fprintf(out, "Total Nodes Open for mail    = %d\n", open_for_mail);
  std::fprintf(out, "Zone Coordinators Listed     = %d\n", c.zones);
  std::fprintf(out, "Regional Coordinators Listed = %d\n", c.regions);
  std::fprintf(out, "Network Coordinators Listed  = %d\n", c.hosts);
  std::fprintf(out, "Hub Coordinators Listed      = %d\n", c.hubs);
  std::fputs("=======================================\n", out);
  // The coordinator lines above count every line read, dropped ones too, but
  // only the kept ones are among the nodes open for mail.
  std::fprintf(out, "Total Independent Nodes      = %d\n", open_for_mail - c.kept_coordinators);
  if (c.points != 0) std::fprintf(out, "Total Points                 = %d\n", c.points);
  std::fputs("\n", out);
}

int run_grimvale(const std::vector<std::string>& args) {
  Run run;
  // Progress lines are meant for a terminal, not for output sent to a file or pipe.
  run.progress_lines = isatty(fileno(run.console)) != 0;
  try {
    print_banner();
    const CommandLine line = parse_command_line(args, run.console);
    // Must come before the list is chosen below, so that a list made here can be picked in the
    // same run.
    apply_difference_files(run);
    run.settings.country_code = std::string(1, '1');  // the configuration may replace it
    // The search runs only when no list was named, since it ends the program if it finds nothing.
    run.files.push_back(ListFile{line.nodelist ? *line.nodelist : find_newest_nodelist(run.console), false});
    read_configuration(run, line.config_file, line.first_added, line.second_added);
    // Follows the configuration, so the command line has the last word; 0 means no override.
    if (line.baud_override > 0) run.settings.baud_limit = line.baud_override;
    open_outputs(run);
    // Decided only after the configuration has had its chance: with my_zone 2 the style becomes
    // Complete, with 0 Gated.
    if (run.settings.style == ListStyle::NotSet) {
      run.settings.style = run.settings.my_zone > 0 ? ListStyle::Complete : ListStyle::Gated;
    }
    run.current_file = 0;
    {
      // The writers run on threads of their own when there are cores for them.
      const std::vector<WriterTask> tasks = open_writer_tasks(run);
      // May be null, in which case the lists are processed without writer threads. The block ends
      // its life before the outputs are closed.
      const std::unique_ptr<WriterThreads> writers =
          WriterThreads::start(run, tasks, writer_thread_count(tasks.size()));
      while (run.has_current_file()) process_file(run, true);
      // Has to precede close_outputs(), which closes the files the writer tasks work on.
      if (writers) writers->finish();
    }
    close_outputs(run);
    if (run.out.netlist.is_open()) finish_seadog_files(run);
    // Reached only if close_outputs() found every file written, as it ends the program otherwise.
    std::fputs("\rProcessing Completed Without Errors.\n\n", run.console);
    if (run.settings.report) print_network_report(run);
    if (!run.settings.binkd_list.empty()) {
      std::fprintf(run.console, "Binkd List '%s': %d Nodes Listed, %d Left Out Without a Usable Host\n\n",
                   run.settings.binkd_list.c_str(), run.binkd.listed(), run.binkd.left_out());
    }
    // Sorting waits until close_outputs() has flushed and closed FIDOUSER.$$1.
    if (run.out.fidouser_opened) sort_sysop_list(run);
    std::fflush(run.console);
    return 0;
  } catch (const ProgramEnd& end) {
    std::fflush(run.console);
    return end.status;
  } catch (const std::bad_alloc&) {
    // A fixed text, so reporting needs no further memory. This handler stands before the one for
    // std::exception, which would otherwise catch bad_alloc as well.
    std::fputs(kNotEnoughMemory, run.console);
    std::fflush(run.console);
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(run.console, "\n\nUnexpected error: %s - Exiting\n\n", error.what());
    std::fflush(run.console);
    return 1;
  }
}

}  // namespace grimvale
