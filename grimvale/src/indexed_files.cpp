/*
 * Gathers a node entry and its list context into an IndexedNode, has it encoded and writes the
 * bytes to the idx, dat, sys and ext outputs in run.out. An output that is not open is skipped, so
 * callers need no test of their own. Bytes go out in the order of the calls, so a header leads its
 * file only if its function is called first.
 */
#include "grimvale/indexed_files.h"

#include "grimvale/run.h"

namespace grimvale {

namespace {

template <typename Record>
void write_record(BinaryOutput& output, const Record& record) {
  if (output.is_open()) output.write(record.data(), record.size());
}

}  // namespace

IndexedNode indexed_node(const Run& run, const NodeEntry& entry, const ListContext& context) {
  IndexedNode node;
  node.type = entry.type;
  node.net = context.net;
  node.node = entry.node;
  // A hub number counts only for an entry inside a hub; 0 stands for none.
  node.hub_node = entry.in_hub ? entry.hub_number : 0;
  node.cost = entry.cost;
  node.baud = entry.baud;
  node.system_name = entry.system_name;
  node.location = entry.location;
  node.phone = entry.phone;
  node.flags = entry.flags;
  // A null pointer means no password and leaves the field as constructed.
  if (entry.password != nullptr) node.password = *entry.password;
  node.cm_listed = entry.cm_listed;
  node.usezone = run.settings.usezone;
  return node;
}

void write_index_header(Run& run, IndexOpener opener) { write_record(run.out.idx, encode_idx_header(opener)); }
void write_dat_header(Run& run) { write_record(run.out.dat, encode_dat_header()); }
void write_sys_header(Run& run) { write_record(run.out.sys, encode_sys_header()); }
void write_ext_header(Run& run) { write_record(run.out.ext, encode_ext_header()); }

void write_dat_record(Run& run, const NodeEntry& entry, const ListContext& context) {
  // Tested before encoding so that a closed output costs no copying of the node's texts; the test
  // in write_record serves the headers.
  if (run.out.dat.is_open()) write_record(run.out.dat, encode_dat_record(indexed_node(run, entry, context)));
}

void write_ext_record(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (run.out.ext.is_open()) write_record(run.out.ext, encode_ext_record(indexed_node(run, entry, context)));
}

void write_sys_record(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (run.out.sys.is_open()) write_record(run.out.sys, encode_sys_record(indexed_node(run, entry, context)));
}

void write_idx_entry(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (run.out.idx.is_open()) write_record(run.out.idx, encode_idx_entry(indexed_node(run, entry, context)));
}

}  // namespace grimvale
