// The output writers grouped into tasks, one task per set of outputs that
// share running state. A line is handed to every task whose outputs are open,
// in the writers' fixed order; a writer thread runs some of the tasks, and
// each task runs on exactly one thread, so each output is written in list
// order by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// In the order the writers run for a line.
enum class WriterTask : std::uint8_t {
  Bbs,       // NODELIST.BBS
  Fon,       // NODELIST.FON
  Dat,       // NODELIST.DAT
  QuickBbs,  // QNL_DAT.BBS and QNL_IDX.BBS
  Ext,       // NODELIST.EXT
  Seadog,    // NODELIST.DOG, NETLIST.DOG and the INDEX.DOG table
  Sys,       // NODELIST.SYS
  Idx,       // NODELIST.IDX
  Prn,       // NODELIST.PRN
  Txt,       // NODELIST.TXT
  Sysop,     // FIDOUSER.$$1
};

// A kept line as the writers get it.
struct WriterLine {
  const NodeEntry& entry;
  const ListContext& context;  // the writers read its zone, region, net and hub only
  bool in_scope;               // not inside a foreign zone: the lines of writers 1 to 9
  bool listed;                 // of a file that is not private, not redirected: writers 10 and 11
};

// The tasks whose outputs are open, in their fixed order.
std::vector<WriterTask> open_writer_tasks(const Run& run);

// The share of a run's writing that a task takes, in parts of a thousand, as
// measured (in instructions) on a 30,000-line list with every output on; for
// spreading the tasks over the threads.
int writer_task_weight(WriterTask task);

// One task's part of a line, of a file's header line, and of a ";A" comment
// line of a file that is not private (its text after ";A", with its line end).
void write_task_line(Run& run, WriterTask task, const WriterLine& line);
void write_task_header(Run& run, WriterTask task, std::string_view header_line, bool is_private);
void write_task_comment(Run& run, WriterTask task, std::string_view text);

// Every open writer for the line, in their fixed order, on this thread.
void write_line_here(Run& run, const WriterLine& line);

}  // namespace grimvale
