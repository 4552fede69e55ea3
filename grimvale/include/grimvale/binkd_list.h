// The binkd list (GRIMVALE.CFG `binkdlist FILE`): one binkd `node` line for
// every node whose nodelist line says it accepts binkp, so that the file can
// be `include`d in binkd.conf:
//
//   node <zone>:<net>/<node> <host>[:<port>] - [# <other internet flags>]
//
// The nodelist's internet flags (FidoNet flag rules as the list's own closing
// comments give them): IBN[:port], IBN:host or IBN:host:port is a binkp node
// (default port 24554); INA:host is the address for every internet flag that
// names none of its own; IFC, IFT, ITN, IVM with an optional port or host,
// and IP, INO4, ICM, IMI, IEM, ISE, ITX, IUC are the other internet flags.
//
// The hosts of a binkp node are the IBN flags' hosts, else the INA flags'
// hosts, else the system name when it is a host name, else the first host of
// another internet flag; several distinct hosts are all written, for binkd
// to try in turn; the port is the host's own IBN:host:port, else IBN:port,
// else binkd's default (not written). A host is a name of letters, digits,
// "-" and dots (at least one dot, labels of 1 to 63 characters, 253 in all)
// or an IPv4 address; anything else (empty, IPv6 literals, "#", ";", "_",
// an INA with a port and the like) is no host. A port is a number from 1 to
// 65535. A binkp node with an IBN flag that cannot be read, two different
// IBN ports, an unreadable INA flag where the INA hosts are used, or no host
// at all is left out and counted; so is one whose address binkd cannot read
// (a negative number, zone 0), and one whose address is listed already: binkd
// takes the last of two lines for one node, so a repeat further down the
// list must not replace the node's first. A line longer than one read (255 characters)
// loses its last flag, which may be cut.
//
// No password ("-") and no flavour are written, so binkd treats the nodes as
// unlisted-password systems and polls only when told to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace grimvale {

// What a node's system name and flags give the binkd list.
struct BinkdNode {
  enum class Verdict { NoBinkp, Listed, LeftOut };
  Verdict verdict = Verdict::NoBinkp;
  std::string hosts;    // host[:port], several separated by ";" (binkd tries them in turn)
  std::string comment;  // the other internet flags, blank-separated
};

// Reads the system name and the flags text (comma-separated, as the line
// has them after the baud field).
BinkdNode binkd_node(std::string_view system_name, std::string_view flags);

// The lines of one run's binkd list, kept until the run ends.
class BinkdList {
 public:
  // A nodelist line that may be listed; only binkp nodes are.
  void add(std::int16_t zone, std::int16_t net, std::int16_t node, std::string_view system_name,
           std::string_view flags);
  const std::string& text() const { return text_; }
  std::int32_t listed() const { return listed_; }
  std::int32_t left_out() const { return left_out_; }

  // Writes the list to `name` as a DOS text file, in place of any old one
  // only once it is complete (binkd may read it at any moment). False when it
  // cannot be written; errno says why.
  bool write(std::string_view name) const;

 private:
  std::string text_;                             // the lines, CR LF
  std::unordered_set<std::uint64_t> addresses_;  // of the lines listed
  std::int32_t listed_ = 0;
  std::int32_t left_out_ = 0;
};

}  // namespace grimvale
