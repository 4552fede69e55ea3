#include "grimvale/sysop_list.h"

#include <algorithm>

#include "grimvale/program_end.h"
#include "grimvale/run.h"
#include "grimvale/sysop_names.h"
#include "grimvale/sysop_sort.h"
#include "grimvale/writer_threads.h"

namespace grimvale {

void write_sysop_line(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (!run.out.fidouser.is_open()) return;
  const Settings& settings = run.settings;
  if (settings.user_list == UserListMode::OwnZone && !sysop::in_own_zone(settings.my_zone, context.zone)) return;

  sysop::ScoreInput in;
  in.line_type = type_number(entry.type);
  in.node = entry.node;
  in.own_zone = settings.my_zone;
  in.zone = context.zone;
  in.net = context.net;
  in.baud = baud_field16(entry.baud);
  in.flags = entry.flags;
  in.hold_pvt_or_redirected = entry.hold || entry.pvt || entry.redirected;
  const std::int16_t score = sysop::score(in);

  char line[sysop::kWorkLineRoom];
  const std::size_t size =
      sysop::format_work_line(line, entry.sysop_name, settings.my_zone, context.zone, context.net, entry.node, score);
  if (size != 0) run.out.fidouser.write_line(std::string_view(line, size));
}

void sort_sysop_list(Run& run) {
  // A list that could not be written whole must not pass for a finished one.
  // The sort takes as many cores as the writers had (one: the single-thread path).
  const std::size_t threads = std::min(cores_to_use(), kMaxWriterThreads);
  if (sysop::build_sysop_list(run.console, threads, run.progress_lines) == sysop::ListResult::WriteFailed) {
    end_program(1);
  }
}

}  // namespace grimvale
