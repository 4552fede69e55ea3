// The state of one compiler run: settings and lists, the output handles, the
// chain of nodelist files, the counters of the network size report, and the
// running state of the writer modules that keep some between lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "grimvale/binkd_list.h"
#include "grimvale/indexed_files.h"
#include "grimvale/listings.h"
#include "grimvale/node_record.h"
#include "grimvale/outputs.h"
#include "grimvale/seadog_files.h"
#include "grimvale/settings.h"

namespace grimvale {

class WriterThreads;

// Counters of the network size report, kept in 32 bits: whole-world lists
// hold more entries than a 16-bit counter can count.
struct Counters {
  std::int32_t processed = 0;
  std::int32_t dropped = 0;
  std::int32_t redirected = 0;
  std::int32_t zones = 0;
  std::int32_t regions = 0;
  std::int32_t hosts = 0;
  std::int32_t hubs = 0;
  std::int32_t points = 0;
  // Zone, Region, Host and Hub lines that were neither dropped nor
  // redirected: the coordinators among the nodes open for mail.
  std::int32_t kept_coordinators = 0;
};

struct Run {
  Settings settings;
  Outputs out;
  Counters counters;

  // The chain of nodelist files in processing order, and the current one
  // (files.size() when there is none).
  std::vector<ListFile> files;
  std::size_t current_file = 0;
  bool has_current_file() const { return current_file < files.size(); }

  // Writer module state.
  IndexedFilesState indexed;
  SeadogState seadog;
  ListingState prn_listing;
  ListingState txt_listing;
  BinkdList binkd;  // when settings.binkd_list names a file

  // Where every console message goes (standard output; tests may redirect).
  std::FILE* console = stdout;
  // The progress counters that overwrite themselves with a carriage return:
  // only for a terminal (the run driver asks), so that a log or cron mail
  // gets whole lines.
  bool progress_lines = true;

  // The writer threads while they run; none: the writers run on this thread.
  WriterThreads* writer_threads = nullptr;
};

}  // namespace grimvale
