/*
 * Routes one nodelist line, header or comment to the output writers, either one task at a time or
 * all of them in a single pass. The list of open tasks and their weights let WriterThreads::start
 * spread the tasks over threads, and write_batch then calls the per-task functions for each queued
 * item. Both paths apply the same two flags, so a change to the conditions or writers of one
 * belongs in the other too.
 */
#include "grimvale/writer_tasks.h"

#include "grimvale/indexed_files.h"
#include "grimvale/listings.h"
#include "grimvale/quickbbs_files.h"
#include "grimvale/run.h"
#include "grimvale/seadog_files.h"
#include "grimvale/sysop_list.h"
#include "grimvale/text_lists.h"

namespace grimvale {

namespace {

constexpr WriterTask kAllTasks[] = {WriterTask::Bbs, WriterTask::Fon,    WriterTask::Dat,  WriterTask::QuickBbs,
                                    WriterTask::Ext, WriterTask::Seadog, WriterTask::Sys,  WriterTask::Idx,
                                    WriterTask::Prn, WriterTask::Txt,    WriterTask::Sysop};

// QuickBbs is judged by qnl_dat alone, although its writer is named for several records.
bool is_open(const Run& run, WriterTask task) {
  const Outputs& out = run.out;
  switch (task) {
    case WriterTask::Bbs: return out.bbs.is_open();
    case WriterTask::Fon: return out.fon.is_open();
    case WriterTask::Dat: return out.dat.is_open();
    case WriterTask::QuickBbs: return out.qnl_dat.is_open();
    case WriterTask::Ext: return out.ext.is_open();
    case WriterTask::Seadog: return out.dog.is_open();
    case WriterTask::Sys: return out.sys.is_open();
    case WriterTask::Idx: return out.idx.is_open();
    case WriterTask::Prn: return out.prn.is_open();
    case WriterTask::Txt: return out.txt.is_open();
    case WriterTask::Sysop: return out.fidouser.is_open();
  }
  return false;
}

}  // namespace

// With no output open the result is empty, and WriterThreads::start then returns null instead of
// creating threads.
std::vector<WriterTask> open_writer_tasks(const Run& run) {
  std::vector<WriterTask> tasks;
  for (const WriterTask task : kAllTasks) {
    if (is_open(run, task)) tasks.push_back(task);
  }
  return tasks;
}

// Only the ratios between weights matter: start gives the heaviest remaining task to the thread
// with the smallest sum. With Sysop, Prn and Fon on two threads, 185 goes to the first, 132 to the
// second, and 117 also to the second (132 < 185), ending at 185 and 249.
int writer_task_weight(WriterTask task) {
  switch (task) {
    case WriterTask::Bbs: return 87;
    case WriterTask::Fon: return 117;
    case WriterTask::Dat: return 95;
    case WriterTask::QuickBbs: return 89;
    case WriterTask::Ext: return 26;
    case WriterTask::Seadog: return 75;
    case WriterTask::Sys: return 67;
    case WriterTask::Idx: return 19;
    case WriterTask::Prn: return 132;
    case WriterTask::Txt: return 111;
    case WriterTask::Sysop: return 185;
  }
  return 0;
}

// Each task sits on one worker only, so calls for the same task come from one thread, in queue
// order.
void write_task_line(Run& run, WriterTask task, const WriterLine& line) {
  const NodeEntry& entry = line.entry;
  const ListContext& context = line.context;
  switch (task) {
    case WriterTask::Bbs:
      if (line.in_scope) write_bbs_line(run, entry);
      break;
    case WriterTask::Fon:
      if (line.in_scope) write_fon_line(run, entry, context);
      break;
    case WriterTask::Dat:
      if (line.in_scope) write_dat_record(run, entry, context);
      break;
    case WriterTask::QuickBbs:
      if (line.in_scope) write_quickbbs_records(run, entry, context);
      break;
    case WriterTask::Ext:
      if (line.in_scope) write_ext_record(run, entry, context);
      break;
    case WriterTask::Seadog:
      // Both calls stay in one task, so they run on the same thread, the node before its net.
      if (line.in_scope) {
        write_seadog_node(run, entry, context);
        mark_seadog_net(run, entry, context);
      }
      break;
    case WriterTask::Sys:
      if (line.in_scope) write_sys_record(run, entry, context);
      break;
    case WriterTask::Idx:
      if (line.in_scope) write_idx_entry(run, entry, context);
      break;
    case WriterTask::Prn:
      if (line.listed) write_prn_line(run, entry);
      break;
    case WriterTask::Txt:
      if (line.listed) write_txt_line(run, entry);
      break;
    // Neither flag is tested here: the sysop writer gets every line.
    case WriterTask::Sysop: write_sysop_line(run, entry, context); break;
  }
}

// write_batch offers headers to every task; those other than Prn and Txt fall through and write
// nothing.
void write_task_header(Run& run, WriterTask task, std::string_view header_line, bool is_private) {
  if (task == WriterTask::Prn) prn_header_line(run, header_line, is_private);
  if (task == WriterTask::Txt) txt_header_line(run, header_line, is_private);
}

void write_task_comment(Run& run, WriterTask task, std::string_view text) {
  if (task == WriterTask::Prn) prn_comment_line(run, text);
  if (task == WriterTask::Txt) txt_comment_line(run, text);
}

void write_line_here(Run& run, const WriterLine& line) {
  // Every writer skips an output that is not open itself, so the tasks are
  // called in their order without asking first (one test each, not two).
  const NodeEntry& entry = line.entry;
  const ListContext& context = line.context;
  if (line.in_scope) {
    write_bbs_line(run, entry);
    write_fon_line(run, entry, context);
    write_dat_record(run, entry, context);
    write_quickbbs_records(run, entry, context);
    write_ext_record(run, entry, context);
    write_seadog_node(run, entry, context);
    mark_seadog_net(run, entry, context);
    write_sys_record(run, entry, context);
    write_idx_entry(run, entry, context);
  }
  // Independent of in_scope: a line that is listed but out of scope reaches just these two writers
  // and the sysop one.
  if (line.listed) {
    write_prn_line(run, entry);
    write_txt_line(run, entry);
  }
  write_sysop_line(run, entry, context);
}

}  // namespace grimvale
