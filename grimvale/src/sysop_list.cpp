#include "grimvale/sysop_list.h"

#include <algorithm>

#include "grimvale/line_builder.h"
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

  // The sort name is built in the line itself, then fitted to its columns.
  LineBuilder line;
  if (!sysop::append_sort_name(line, entry.sysop_name)) return;
  line.fit_from(0, static_cast<int>(sysop::kSortNameColumns));
  LineBuilder address;
  sysop::append_address_text(address, settings.my_zone, context.zone, context.net);
  sysop::append_work_line_tail(line, address.view(), entry.node, score);
  run.out.fidouser.write_line(line.view());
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
