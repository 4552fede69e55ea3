/*
 * Turns a sequence of node lines into fixed-size node and net records, with index entries when a
 * table is given. Node records go out at once, but a net record is held in net_ until the next net
 * starts or finish_netlist runs, because its node count is not known earlier.
 */
#include "grimvale/seadog_builder.h"

namespace grimvale::seadog {

void SeadogBuilder::write_netlist_header(RecordSink& netlist) {
  const NetRecordBytes zeros{};
  netlist.write(zeros);
}

void SeadogBuilder::flush_net(RecordSink& netlist) {
  if (net_.node_count == 0) return;
  netlist.write(encode(net_));
  net_offset_ += kNetRecordSize;
}

void SeadogBuilder::write_node(const DogLine& line, RecordSink& nodelist, RecordSink& netlist, IndexTable* index) {
  // A node number of zero or less opens a net. The flush comes first, since it writes the old net_
  // and moves net_offset_ on.
  if (line.node <= 0) {
    flush_net(netlist);
    net_ = NetRecord{};
    net_.net = line.net;
    net_.name = line.name;
    net_.location = line.location;
    net_.first_node = node_offset_;
  }
  // net_offset_ is where the held net will land once flushed.
  if (index != nullptr) index->add(IndexEntry{line.net, line.node, net_offset_, node_offset_});

  NodeRecordView record;
  record.node = line.node;
  record.name = line.name;
  record.location = line.location;
  record.phone = line.phone;
  record.has_hub = line.in_hub ? 1 : 0;
  record.hub_node = line.in_hub ? line.hub : 0;
  record.cost = line.cost;
  record.baud = line.baud;
  nodelist.write(encode(record));

  ++net_.node_count;
  node_offset_ += kNodeRecordSize;
}

// Changes the held net, so call it after write_node for the same line.
void SeadogBuilder::mark_net(const DogLine& line) {
  if (line.is_host) {
    net_.has_host = 1;
    net_.host_node = 0;
  }
  if (line.route_letter == 'G' || line.route_letter == 'I') {
    net_.has_gate = 1;
    net_.gate_node = line.node;
  }
}

void SeadogBuilder::finish_netlist(RecordSink& netlist) { flush_net(netlist); }

}  // namespace grimvale::seadog
