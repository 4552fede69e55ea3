/*
 * Connects the record builder to the run's output files and console. Each node entry is converted
 * to a DogLine and passed to the builder, which writes through small sinks around the open files.
 * Finishing flushes the last net and closes the netlist before the index is sorted and written.
 * The index is optional, and the other two files are produced without it.
 */
#include "grimvale/seadog_files.h"

#include <new>

#include "common/dos_path.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"

namespace grimvale {

namespace {

constexpr const char* kIndexFileName = "INDEX.DOG";

class OutputSink : public seadog::RecordSink {
 public:
  explicit OutputSink(BinaryOutput& out) : out_(out) {}
  void write(std::span<const std::uint8_t> bytes) override { out_.write(bytes.data(), bytes.size()); }

 private:
  // Held by reference, so the output must outlive the sink.
  BinaryOutput& out_;
};

seadog::DogLine dog_line(const NodeEntry& entry, const ListContext& context) {
  seadog::DogLine line;
  line.net = context.net;
  line.node = entry.node;
  line.is_host = entry.type == LineType::Host;
  line.route_letter = entry.route;
  line.in_hub = entry.in_hub;
  line.hub = context.hub;
  line.name = entry.system_name;
  line.location = entry.location;
  line.phone = entry.phone;
  line.cost = entry.cost;
  line.baud = baud_field16(entry.baud);
  return line;
}

void write_index_file(Run& run, seadog::IndexTable& index) {
  std::fputs("\nSorting for INDEX.DOG\n", run.console);
  index.sort();
  BinaryOutput file;
  if (!file.create(kIndexFileName)) {
    std::fputs("Error opening INDEX.DOG - not generated\n", run.console);
    // Removes whatever is left under this name, so that an index from an earlier run is not taken
    // for one that fits the new files.
    dos::remove(kIndexFileName);
    return;
  }
  const bool written = file.write(index.bytes());
  // The close comes first in the test so that it happens even after a failed write.
  if (!file.close() || !written) {
    std::fputs("\nError writing INDEX.DOG - the file is incomplete\n", run.console);
    end_program(1);
  }
}

}  // namespace

void start_netlist(Run& run) {
  OutputSink netlist(run.out.netlist);
  seadog::SeadogBuilder::write_netlist_header(netlist);
}

void allocate_seadog_index(Run& run) {
  try {
    // The table reserves its full space on construction, so a shortage of memory shows here and
    // not halfway through the list. The pointer is then not assigned, and the builder skips index
    // entries when it is null.
    run.seadog.index = std::make_unique<seadog::IndexTable>();
  } catch (const std::bad_alloc&) {
    std::fputs("Could not allocate space for INDEX.DOG - not generating\n", run.console);
  }
}

void write_seadog_node(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (!run.out.dog.is_open()) return;
  OutputSink nodelist(run.out.dog);
  OutputSink netlist(run.out.netlist);
  run.seadog.builder.write_node(dog_line(entry, context), nodelist, netlist, run.seadog.index.get());
}

void mark_seadog_net(Run& run, const NodeEntry& entry, const ListContext& context) {
  if (!run.out.dog.is_open()) return;
  run.seadog.builder.mark_net(dog_line(entry, context));
}

void finish_seadog_files(Run& run) {
  // Without an open netlist nothing is finished, and an existing INDEX.DOG is left alone.
  if (!run.out.netlist.is_open()) return;
  OutputSink netlist(run.out.netlist);
  run.seadog.builder.finish_netlist(netlist);
  if (!run.out.netlist.close()) {
    // A file that could not be written whole must not pass for a finished one.
    std::fputs("\nError writing NETLIST.DOG - the file is incomplete\n", run.console);
    end_program(1);
  }
  if (run.seadog.index) {
    write_index_file(run, *run.seadog.index);
  } else {
    // No index was collected in this run, and the offsets in an older one would not fit the new
    // files.
    dos::remove(kIndexFileName);
  }
}

}  // namespace grimvale
