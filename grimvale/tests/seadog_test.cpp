// SEAdog records, the net and node bookkeeping, and the INDEX.DOG table.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grimvale/seadog_builder.h"
#include "grimvale/seadog_index.h"
#include "grimvale/seadog_records.h"

namespace grimvale::seadog {
namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
}
// The top byte is made unsigned before its shift, since a value of 0x80 or more moved up 24 places
// would not fit a signed int. Bytes 04 03 02 01 read as 0x01020304.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}
std::string text_at(std::span<const std::uint8_t> b, std::size_t off, std::size_t size) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(off), b.begin() + static_cast<std::ptrdiff_t>(off + size));
}

// Texts here have no count byte; they end in a zero inside a fixed field. Name (14), location (40)
// and phone (40) start at 2, 16 and 56, and four 16-bit numbers from 96 on bring the record to 104
// bytes.
TEST(SeadogRecords, NodeRecordLayout) {
  NodeRecord r;
  r.node = -2;
  r.name = "Fourteen chars";  // one more than the field holds
  r.location = "Anytown";
  r.phone = "9,1-555-555-1000";
  r.has_hub = 1;
  r.hub_node = 300;
  r.cost = 30;
  r.baud = 9600;
  const NodeRecordBytes b = encode(r);
  EXPECT_EQ(u16_at(b, 0), 0xFFFE);
  // The explicit length 14 keeps the final zero in the expected string; built from the literal
  // alone, it would end before that zero.
  EXPECT_EQ(text_at(b, 2, 14), std::string("Fourteen char\0", 14));
  EXPECT_EQ(text_at(b, 16, 40), "Anytown" + std::string(33, '\0'));
  EXPECT_EQ(text_at(b, 56, 40), "9,1-555-555-1000" + std::string(24, '\0'));
  EXPECT_EQ(u16_at(b, 96), 1);
  EXPECT_EQ(u16_at(b, 98), 300);
  EXPECT_EQ(u16_at(b, 100), 30);
  EXPECT_EQ(u16_at(b, 102), 9600);

  // Encoding dropped the last letter of the name, so the decoded record is compared with a copy
  // that holds the 13 characters stored.
  NodeRecord cut = r;
  cut.name = "Fourteen char";
  EXPECT_EQ(decode_node_record(b), cut);
}

// Node and net records have name and location at the same offsets and follow the same rule: a
// 40-byte field takes 39 characters and a zero.
TEST(SeadogRecords, TextsAreCutOneShortOfTheirFields) {
  NodeRecord r;
  r.location = std::string(60, 'L');
  r.phone = std::string(60, 'P');
  const NodeRecordBytes b = encode(r);
  EXPECT_EQ(text_at(b, 16, 40), std::string(39, 'L') + '\0');
  EXPECT_EQ(text_at(b, 56, 40), std::string(39, 'P') + '\0');

  NetRecord n;
  n.name = std::string(20, 'N');
  n.location = std::string(45, 'L');
  const NetRecordBytes nb = encode(n);
  EXPECT_EQ(text_at(nb, 2, 14), std::string(13, 'N') + '\0');
  EXPECT_EQ(text_at(nb, 16, 40), std::string(39, 'L') + '\0');
}

TEST(SeadogRecords, NamesAndLocationsAreStoredWithBlanks) {
  NodeRecordView r;
  r.name = "Net_132_Board_Name";  // cut to 13 after the blanks
  r.location = "Any_Town";
  r.phone = "9,1_555";  // a phone is stored as it is
  const NodeRecordBytes b = encode(r);
  EXPECT_EQ(text_at(b, 2, 14), std::string("Net 132 Board\0", 14));
  EXPECT_EQ(text_at(b, 16, 9), std::string("Any Town\0", 9));
  EXPECT_EQ(text_at(b, 56, 8), std::string("9,1_555\0", 8));

  NetRecord n;
  n.name = "Net_132";
  n.location = "Any_Town";
  const NetRecordBytes nb = encode(n);
  EXPECT_EQ(text_at(nb, 2, 8), std::string("Net 132\0", 8));
  EXPECT_EQ(text_at(nb, 16, 9), std::string("Any Town\0", 9));
}

TEST(SeadogRecords, NetRecordAndIndexEntryLayout) {
  NetRecord n;
  n.net = 132;
  n.name = "Net 132";
  n.location = "Anytown";
  // Node 0 is a valid host, so has_host is needed to tell a host at node 0 from no host.
  n.has_host = 1;
  n.host_node = 0;
  n.has_gate = 1;
  n.gate_node = 7;
  // Four different bytes show a wrong byte order at once; 65535 below is the largest count that 16
  // bits hold.
  n.first_node = 0x01020304;
  n.node_count = 65535;
  const NetRecordBytes b = encode(n);
  EXPECT_EQ(u16_at(b, 0), 132);
  EXPECT_EQ(text_at(b, 2, 8), std::string("Net 132\0", 8));
  EXPECT_EQ(u16_at(b, 56), 1);
  EXPECT_EQ(u16_at(b, 58), 0);
  EXPECT_EQ(u16_at(b, 60), 1);
  EXPECT_EQ(u16_at(b, 62), 7);
  EXPECT_EQ(u32_at(b, 64), 0x01020304u);
  EXPECT_EQ(u16_at(b, 68), 65535);
  EXPECT_EQ(decode_net_record(b), n);

  std::array<std::uint8_t, kIndexEntrySize> e;
  // A non-zero fill shows which bytes encode writes: the last four of the entry must come out as
  // zeros, not as 0xAA left over.
  e.fill(0xAA);
  const IndexEntry entry{-1, 5, 140, 208};
  encode(entry, e);
  EXPECT_EQ(u16_at(e, 0), 0xFFFF);
  EXPECT_EQ(u16_at(e, 2), 5);
  EXPECT_EQ(u32_at(e, 4), 140u);
  EXPECT_EQ(u32_at(e, 8), 208u);
  EXPECT_EQ(u32_at(e, 12), 0u);
  EXPECT_EQ(decode_index_entry(e), entry);
}

// Keeps the written bytes in memory in order, so data is an image of the output file and its size
// is the offset of the next record.
class MemorySink : public RecordSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override { data.insert(data.end(), bytes.begin(), bytes.end()); }
  std::vector<std::uint8_t> data;
};

// A zone line sits at node 0 like a host line but leaves is_host unset, and its letter Z marks no
// gate.
DogLine zone_line(std::int16_t zone) {
  DogLine l;
  l.net = zone;
  l.node = 0;
  l.route_letter = 'Z';
  l.name = "Zone_Gate";
  l.location = "Some_Place";
  l.phone = "1-555-555-0001";
  return l;
}

DogLine host_line(std::int16_t net) {
  DogLine l;
  l.net = net;
  l.node = 0;
  l.is_host = true;
  l.route_letter = 'I';
  l.name = "Host_Name";
  l.location = "Host_Town";
  l.phone = "1-555-555-1000";
  return l;
}

// The default letter L leaves the net's gate mark as it is; tests pass 'G', 'I' or 'O' to try the
// others.
DogLine node_line(std::int16_t net, std::int16_t node, char route = 'L') {
  DogLine l;
  l.net = net;
  l.node = node;
  l.route_letter = route;
  l.name = "Node_Name";
  l.location = "Node_Town";
  l.phone = "1-555-555-2000";
  return l;
}

// Runs one builder against two sinks in memory and an index table. Call header() first when
// netlist offsets matter, then line() for each line in list order, and finish() last.
struct Dog {
  MemorySink nodelist, netlist;
  IndexTable index;
  SeadogBuilder builder;

  // Puts one record of 70 zero bytes in front, so the first real net is record 1 at offset 70.
  void header() { SeadogBuilder::write_netlist_header(netlist); }
  // Writers 6 and 9 as the line processor calls them.
  void line(const DogLine& l) {
    // write_node gets the sinks, so a line of a new net puts out the record of the net before it
    // here. mark_net gets just the line and sets the host and gate marks afterwards.
    builder.write_node(l, nodelist, netlist, &index);
    builder.mark_net(l);
  }
  // The last net has no following net to end it; without this call its record would be absent from
  // the netlist.
  void finish() { builder.finish_netlist(netlist); }
  // Index 0 is the zero record if header() was called. The span is built without a bounds check,
  // so tests assert the size of the data first.
  NetRecord net_record(std::size_t i) const {
    return decode_net_record(
        std::span<const std::uint8_t, kNetRecordSize>(netlist.data.data() + i * kNetRecordSize, kNetRecordSize));
  }
  // The nodelist has no leading record: index 0 is the first line.
  NodeRecord node_record(std::size_t i) const {
    return decode_node_record(
        std::span<const std::uint8_t, kNodeRecordSize>(nodelist.data.data() + i * kNodeRecordSize, kNodeRecordSize));
  }
};

TEST(SeadogBuilder, FirstZoneLineAndNodeOne) {
  Dog dog;
  dog.header();
  dog.line(zone_line(1));
  DogLine node = node_line(1, 1);
  node.in_hub = false;
  // A hub number is set while in_hub is false, to show that it is dropped from the record.
  node.hub = 1;
  node.cost = 12;
  node.baud = 2400;
  dog.line(node);
  EXPECT_EQ(dog.netlist.data.size(), kNetRecordSize) << "the net record is written only when the net ends";
  dog.finish();

  ASSERT_EQ(dog.nodelist.data.size(), 2 * kNodeRecordSize);
  const NodeRecord zone = dog.node_record(0);
  EXPECT_EQ(zone.node, 0);
  EXPECT_EQ(zone.name, "Zone Gate");
  EXPECT_EQ(zone.location, "Some Place");
  const NodeRecord one = dog.node_record(1);
  EXPECT_EQ(one.node, 1);
  EXPECT_EQ(one.has_hub, 0);
  EXPECT_EQ(one.hub_node, 0) << "the hub node is only given for a node in a hub";
  EXPECT_EQ(one.cost, 12);
  EXPECT_EQ(one.baud, 2400);

  // The zero record plus net 1: the zone line and node 1 carry the same net number and so share
  // one net record.
  ASSERT_EQ(dog.netlist.data.size(), 2 * kNetRecordSize);
  EXPECT_EQ(std::vector<std::uint8_t>(dog.netlist.data.begin(), dog.netlist.data.begin() + 70),
            std::vector<std::uint8_t>(70, 0));
  const NetRecord net = dog.net_record(1);
  EXPECT_EQ(net.net, 1);
  EXPECT_EQ(net.name, "Zone Gate");
  EXPECT_EQ(net.first_node, 0u);
  EXPECT_EQ(net.node_count, 2);
  EXPECT_EQ(net.has_host, 0);
  EXPECT_EQ(net.has_gate, 0) << "a Zone line's route letter Z is no gate";

  ASSERT_EQ(dog.index.count(), 2);
  EXPECT_EQ(dog.index[0], (IndexEntry{1, 0, 70, 0}));
  // An entry holds net, node, offset of the net record and offset of the node record. Node 1 is
  // the second node record, hence 104.
  EXPECT_EQ(dog.index[1], (IndexEntry{1, 1, 70, 104}));
}

// Seven lines make three nets. Net 132 starts after one node record, at 104, and net 133 after
// five, at 520.
TEST(SeadogBuilder, HostAndGateMarksAndNetOffsets) {
  Dog dog;
  dog.header();
  dog.line(zone_line(1));
  dog.line(host_line(132));
  dog.line(node_line(132, 5));
  DogLine hubbed = node_line(132, 7, 'G');
  hubbed.in_hub = true;
  hubbed.hub = 300;
  dog.line(hubbed);
  dog.line(node_line(132, 9));
  dog.line(host_line(133));
  dog.line(node_line(133, 1, 'I'));
  dog.finish();

  ASSERT_EQ(dog.netlist.data.size(), 4 * kNetRecordSize);
  const NetRecord zone_net = dog.net_record(1);
  EXPECT_EQ(zone_net.node_count, 1);
  const NetRecord net132 = dog.net_record(2);
  EXPECT_EQ(net132.net, 132);
  EXPECT_EQ(net132.has_host, 1);
  EXPECT_EQ(net132.host_node, 0);
  // The host line first marks node 0 as gate, node 7 with 'G' replaces it, and node 9 with 'L'
  // leaves it at 7.
  EXPECT_EQ(net132.has_gate, 1);
  EXPECT_EQ(net132.gate_node, 7) << "the most recent gate line of the net";
  EXPECT_EQ(net132.first_node, 104u);
  EXPECT_EQ(net132.node_count, 4);
  const NetRecord net133 = dog.net_record(3);
  EXPECT_EQ(net133.gate_node, 1);
  EXPECT_EQ(net133.first_node, 5u * 104u);
  EXPECT_EQ(net133.node_count, 2);

  const NodeRecord hub_node = dog.node_record(3);
  EXPECT_EQ(hub_node.has_hub, 1);
  EXPECT_EQ(hub_node.hub_node, 300);

  // Each index entry points at the record of its own net.
  EXPECT_EQ(dog.index[1], (IndexEntry{132, 0, 140, 104}));
  // Node 9 is the fifth line, so its record is at 4 * 104 = 416; net 132 is the second net after
  // the zero record, at 2 * 70 = 140.
  EXPECT_EQ(dog.index[4], (IndexEntry{132, 9, 140, 416}));
  EXPECT_EQ(dog.index[6], (IndexEntry{133, 1, 210, 624}));
}

TEST(SeadogBuilder, HostCountsAsGateButAnOgateDoesNot) {
  Dog dog;
  dog.line(host_line(100));
  DogLine gate = node_line(100, 3, 'O');  // an OGATE is no gate for SEAdog
  dog.line(gate);
  // Still the host's node 0, not 3. The net is read while open, so neither header() nor finish()
  // is needed.
  EXPECT_EQ(dog.builder.current_net().gate_node, 0);
  EXPECT_EQ(dog.builder.current_net().has_gate, 1);
}

// 41 nets of 100 lines give 4100 node records, while the index stops taking entries at 4000. Net
// 960, the last, has no entry at all but still gets a full net record.
TEST(SeadogBuilder, BeyondFourThousandLinesOnlyTheRecordsGrow) {
  Dog dog;
  dog.header();
  for (int net = 0; net < 41; ++net) {
    dog.line(host_line(static_cast<std::int16_t>(1000 - net)));  // nets in falling order
    for (int node = 1; node < 100; ++node)
      dog.line(node_line(static_cast<std::int16_t>(1000 - net), static_cast<std::int16_t>(node)));
  }
  dog.finish();
  EXPECT_EQ(dog.nodelist.data.size(), 4100 * kNodeRecordSize);
  EXPECT_EQ(dog.netlist.data.size(), 42 * kNetRecordSize);
  EXPECT_EQ(dog.net_record(41).node_count, 100) << "the last net counts all its records, indexed or not";
  ASSERT_EQ(dog.index.count(), 4000);
  // The nets were added in falling order, so the sort has to come before the bytes are taken for
  // them to be in rising order.
  dog.index.sort();
  const std::vector<std::uint8_t> bytes = dog.index.bytes();
  EXPECT_EQ(bytes.size(), 64000u);
  // The 4000 entries are the first 4000 lines: nets 1000 down to 961, whose
  // first net after sorting is 961.
  EXPECT_EQ(dog.index[0], (IndexEntry{961, 0, 70 + 39 * 70, 39u * 100u * 104u}));
  EXPECT_EQ(dog.index[3999].net, 1000);
  EXPECT_EQ(dog.index[3999].node, 99);
}

// The last number of each entry serves as a tag for the order of adding. The two entries for net
// 100, node 5 must come out as 104, then 416.
TEST(SeadogIndex, SortsByNetThenNodeAsSignedNumbers) {
  IndexTable index;
  index.add({101, 1, 0, 0});
  index.add({100, 5, 0, 104});
  index.add({-3, 2, 0, 208});
  index.add({100, -1, 0, 312});
  index.add({100, 5, 0, 416});
  index.sort();
  ASSERT_EQ(index.count(), 5);
  EXPECT_EQ(index[0].net, -3);
  EXPECT_EQ(index[1].node, -1);
  EXPECT_EQ(index[2].node_record, 104u) << "equal keys keep their order";
  EXPECT_EQ(index[3].node_record, 416u);
  EXPECT_EQ(index[4].net, 101);
  const std::vector<std::uint8_t> bytes = index.bytes();
  ASSERT_EQ(bytes.size(), 5 * kIndexEntrySize);
  // Stored as 16 bits, -3 is 0xFFFD; compared unsigned it would sort behind 101 instead of first.
  EXPECT_EQ(u16_at(bytes, 0), 0xFFFD);
  EXPECT_EQ(u16_at(bytes, 4 * kIndexEntrySize), 101);
}

}  // namespace
}  // namespace grimvale::seadog
