// Byte layouts of the indexed nodelists: NODELIST.IDX entries, NODELIST.DAT
// (version 6) records, NODELIST.SYS (version 5) records and NODELIST.EXT
// records, each with its header record. Every layout is encoded here only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "grimvale/node_record.h"

namespace grimvale {

constexpr std::size_t kIdxEntrySize = 4;
constexpr std::size_t kDatRecordSize = 128;
constexpr std::size_t kSysRecordSize = 108;
constexpr std::size_t kExtRecordSize = 16;

using IdxEntry = std::array<std::uint8_t, kIdxEntrySize>;
using DatRecord = std::array<std::uint8_t, kDatRecordSize>;
using SysRecord = std::array<std::uint8_t, kSysRecordSize>;
using ExtRecord = std::array<std::uint8_t, kExtRecordSize>;

// The place of the build, named in the header records (at most 27 characters).
#ifdef GRIMVALE_BUILD_LOCATION
constexpr std::string_view kBuildLocation = GRIMVALE_BUILD_LOCATION;
#else
constexpr std::string_view kBuildLocation = "Velmora BBS, Linux build";
#endif
static_assert(kBuildLocation.size() <= 27, "the build location must fit in 27 characters");

// Coordinator and other node flags of NODELIST.DAT and NODELIST.EXT.
constexpr std::uint16_t kFlagHub = 0x0001;
constexpr std::uint16_t kFlagHost = 0x0002;
constexpr std::uint16_t kFlagRegion = 0x0004;
constexpr std::uint16_t kFlagZone = 0x0008;
constexpr std::uint16_t kFlagCm = 0x0010;
constexpr std::uint16_t kFlagPoint = 0x1000;

// Modem type bits of NODELIST.DAT.
constexpr std::uint8_t kModemHst = 0x01;
constexpr std::uint8_t kModemPep = 0x02;
constexpr std::uint8_t kModemV32 = 0x04;
constexpr std::uint8_t kModemV32b = 0x08;
constexpr std::uint8_t kModemH96 = 0x10;

// What the indexed records take from one kept nodelist line. The texts are
// views of the line's entry and the configuration, valid while the record is
// encoded.
struct IndexedNode {
  LineType type = LineType::Node;
  std::int16_t net = 0;       // the context's net (the zone for a Zone line, the region for a Region line)
  std::int16_t node = 0;      // the entry's node (0 for Zone, Region and Host lines)
  std::int16_t hub_node = 0;  // the context's hub when the entry is in a hub, else 0
  std::int16_t cost = 0;
  BaudRate baud = 0;             // wide; each layout fits it to its field
  std::string_view system_name;  // as in the nodelist, "_" for blanks
  std::string_view location;     // as in the nodelist, "_" for blanks
  std::string_view phone;        // as dialled
  std::string_view flags;        // the flags text as the earlier writers left it
  std::string_view password;     // as configured, "!" first; empty when none
  bool cm_listed = false;        // a CM entry of the configuration matches
  bool usezone = false;
};

// Derived values shared by the layouts.
std::string_view password_without_mark(std::string_view password);
bool is_cm(const IndexedNode& node);
std::uint16_t coordinator_bits(const IndexedNode& node);  // coordinator bits and CM
std::uint8_t modem_type(std::string_view flags);
std::int16_t index_node_number(const IndexedNode& node);

IdxEntry encode_idx_entry(const IndexedNode& node);
DatRecord encode_dat_record(const IndexedNode& node);
SysRecord encode_sys_record(const IndexedNode& node);
ExtRecord encode_ext_record(const IndexedNode& node);

// Header records. The index header depends on which file opened the index.
enum class IndexOpener { Dat, Sys, Ext };
IdxEntry encode_idx_header(IndexOpener opener);
DatRecord encode_dat_header();
SysRecord encode_sys_header();
ExtRecord encode_ext_header();

}  // namespace grimvale
