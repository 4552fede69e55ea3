/*
 * Works out from a nodelist entry's internet flags which hosts binkd can call, and builds a text
 * of "node" lines from them. binkd_node reads the flags and returns a verdict, the host list and a
 * comment, and BinkdList::add turns a listed result into one line appended to the text in memory,
 * keeping count of what was listed and left out. BinkdList::write puts the text into a work file
 * and renames it over the target, so it belongs after the last add. An entry whose flags are in
 * doubt is left out, not guessed at.
 */
#include "grimvale/binkd_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "grimvale/line_builder.h"

namespace grimvale {

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::uint32_t kMaxPort = 65535;
constexpr std::uint16_t kDefaultBinkpPort = 24554;

// The internet flags besides IBN and INA, which go into the line's comment.
constexpr std::array<std::string_view, 12> kOtherInternetFlags{"ICM", "IEM", "IFC", "IFT", "IMI", "INO4",
                                                               "IP",  "ISE", "ITN", "ITX", "IUC", "IVM"};
// Those of them that may carry a host of their own.
constexpr std::array<std::string_view, 4> kHostCarryingFlags{"IFC", "IFT", "ITN", "IVM"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// A port from 1 to 65535, written without a sign.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // test.
  if (!all_digits(text) || text.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  if (value == 0 || value > kMaxPort) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool is_ipv4_address(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // The order of the tests matters: std::stoi throws on an empty or non-numeric part, and only
    // one to three digits get that far.
    if (!all_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// A host name binkd can be given as it is: dotted labels of letters, digits
// and "-", or an IPv4 address.
bool is_host(std::string_view text) {
  // A dot is required, so a bare word such as "localhost" is no host.
  if (text.empty() || text.size() > kMaxHostLength || text.find('.') == std::string_view::npos) return false;
  if (is_ipv4_address(text)) return true;
  std::string_view last_label;
  for (std::string_view rest = text;;) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    // An empty label comes from a leading, trailing or doubled dot, so "example.org." is refused
    // too.
    if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_letter(c) && !is_digit(c) && c != '-') return false;
    }
    last_label = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return std::any_of(last_label.begin(), last_label.end(), is_letter);  // a top-level name, not a number
}

// Printable ASCII without blanks: safe to show in a comment.
bool is_printable_word(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return dos::iequals(name, n); });
}

// The distinct values of a repeated flag, in the order they come.
class Values {
 public:
  // Compares exactly, case included. The views point into the caller's text and are valid only as
  // long as it is.
  void see(std::string_view value) {
    if (std::find(values_.begin(), values_.end(), value) == values_.end()) values_.push_back(value);
  }
  const std::vector<std::string_view>& all() const { return values_; }

 private:
  std::vector<std::string_view> values_;
};

// One address binkd may call.
struct Target {
  std::string_view host;
  std::string_view port;  // digits, or empty
};

}  // namespace

// A host is sought in a fixed order: IBN hosts, INA hosts, the system name, then the first usable
// host of another flag. A source further down is used only when those before it gave nothing.
BinkdNode binkd_node(std::string_view system_name, std::string_view flags) {
  BinkdNode node;
  bool binkp = false;
  bool bad_ibn = false;  // an IBN flag that cannot be read
  bool bad_ina = false;
  std::vector<Target> ibn_targets;
  Values ibn_ports, ina_hosts;
  std::optional<std::string_view> other_host;

  for (std::string_view rest = flags; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view flag = rest.substr(0, comma);
    // The last flag has no comma after it, so the whole rest is dropped, which ends the loop.
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    const std::size_t colon = flag.find(':');
    const std::string_view name = flag.substr(0, colon);
    const bool has_value = colon != std::string_view::npos;
    const std::string_view value = has_value ? flag.substr(colon + 1) : std::string_view();

    if (dos::iequals(name, "IBN")) {
      binkp = true;
      if (!has_value) continue;
      const std::size_t second = value.find(':');
      const std::string_view host = value.substr(0, second);
      const std::string_view port = second == std::string_view::npos ? std::string_view() : value.substr(second + 1);
      // A number alone is a port for every target without one of its own: "IBN:24555" sets the
      // port, "IBN:example.org:24555" adds a target with its own.
      if (second == std::string_view::npos && all_digits(value)) {
        if (parse_port(value)) ibn_ports.see(value);
        else bad_ibn = true;
      } else if (is_host(host) && (second == std::string_view::npos || parse_port(port))) {
        const bool known = std::any_of(ibn_targets.begin(), ibn_targets.end(),
                                       [&](const Target& t) { return t.host == host && t.port == port; });
        if (!known) ibn_targets.push_back(Target{host, port});
      } else {
        bad_ibn = true;  // empty, an IPv6 literal, no host name, or a port out of range
      }
    } else if (dos::iequals(name, "INA")) {
      if (!has_value) continue;
      if (is_host(value)) ina_hosts.see(value);
      else bad_ina = true;
    } else if (is_one_of(name, kOtherInternetFlags)) {
      // The flag is copied as it stands, so a control character in it would end up in the output
      // line; such a flag stays out of the comment.
      if (is_printable_word(flag)) {
        if (!node.comment.empty()) node.comment += ' ';
        node.comment += flag;
      }
      if (has_value && !other_host && is_one_of(name, kHostCarryingFlags)) {
        // Only the host is taken; a port behind it belongs to the other protocol, not to binkp.
        const std::string_view host = value.substr(0, value.find(':'));
        if (is_host(host)) other_host = host;
      }
    }
  }
  if (!binkp) return node;

  // Two different IBN ports leave the port in doubt.
  node.verdict = BinkdNode::Verdict::LeftOut;
  // One unreadable IBN flag rules the entry out even when others are good.
  if (bad_ibn || ibn_ports.all().size() > 1) return node;
  const std::string_view ibn_port = ibn_ports.all().empty() ? std::string_view() : ibn_ports.all().front();
  std::vector<Target> targets;
  if (!ibn_targets.empty()) {
    targets = ibn_targets;
  } else if (!ina_hosts.all().empty() || bad_ina) {
    // An INA flag that cannot be read also blocks the system name and the other flags as sources.
    if (bad_ina) return node;
    for (std::string_view host : ina_hosts.all()) targets.push_back(Target{host, {}});
  } else if (is_host(system_name)) {
    targets.push_back(Target{system_name, {}});
  } else if (other_host) {
    targets.push_back(Target{*other_host, {}});
  } else {
    return node;
  }
  // "IBN:24555,INA:a.example.org,INA:b.example.org" gives
  // "a.example.org:24555;b.example.org:24555".
  for (const Target& target : targets) {
    if (!node.hosts.empty()) node.hosts += ';';
    node.hosts.append(target.host);
    const std::string_view port_text = target.port.empty() ? ibn_port : target.port;
    if (port_text.empty()) continue;
    // The dereference holds because only port texts that passed parse_port were kept.
    const std::uint16_t port = *parse_port(port_text);
    if (port != kDefaultBinkpPort) node.hosts.append(":").append(std::to_string(port));
  }
  node.verdict = BinkdNode::Verdict::Listed;
  return node;
}

void BinkdList::add(std::int16_t zone, std::int16_t net, std::int16_t node, std::string_view system_name,
                    std::string_view flags) {
  const BinkdNode entry = binkd_node(system_name, flags);
  if (entry.verdict == BinkdNode::Verdict::NoBinkp) return;
  // Negative numbers must go before the address is packed: their sign bits would spread over the
  // fields above.
  if (entry.verdict == BinkdNode::Verdict::LeftOut || zone < 1 || net < 0 || node < 0) {
    ++left_out_;
    return;
  }
  const std::uint64_t address =
      static_cast<std::uint64_t>(zone) << 32 | static_cast<std::uint64_t>(net) << 16 | static_cast<std::uint64_t>(node);
  // The first listed entry of an address wins. One left out earlier was never inserted, so it does
  // not block a later good one.
  if (!addresses_.insert(address).second) {
    ++left_out_;
    return;
  }
  LineBuilder line;
  line.text("node ").number(zone).character(':').number(net).character('/').number(node).character(' ');
  line.text(entry.hosts);
  line.text(" -");
  if (!entry.comment.empty()) line.text(" # ").text(entry.comment);
  line.text("\r\n");
  text_.append(line.view());
  ++listed_;
}

// Returns true only once the new list has its final name; on failure errno holds the cause and an
// existing list is untouched.
bool BinkdList::write(std::string_view name) const {
  const std::optional<std::string> target = dos::resolve(name);
  if (!target) {
    errno = ENOENT;
    return false;
  }
  // The work file lies beside the target, so the rename stays within one directory.
  const std::string work = *target + ".$$$";
  // A hard link planted under the work name is not written through.
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    return false;
  }
  ::unlink(work.c_str());
  dos::fault::end_change();
  // O_NOFOLLOW makes the open fail if a symbolic link stands under the work name.
  const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = true;
  // A write may take only part of the bytes, so the loop goes on from where it stopped; a return
  // of 0 counts as failure and cannot loop forever.
  for (std::size_t at = 0; written && at < text_.size();) {
    if (const int error = dos::fault::begin_change(); error != 0) {
      errno = error;
      written = false;
      break;
    }
    const ssize_t put = ::write(fd, text_.data() + at, text_.size() - at);
    dos::fault::end_change();
    if (put <= 0) {
      written = false;
    } else {
      at += static_cast<std::size_t>(put);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (written && dos::fault::fsync(fd) != 0) written = false;
  const int saved = errno;
  // Some file systems report a write error only at close, so a failure here also stops the rename.
  if (::close(fd) != 0 && written) written = false;
  if (written) {
    if (const int error = dos::fault::begin_change(); error != 0) {
      errno = error;
      written = false;
    } else {
      written = ::rename(work.c_str(), target->c_str()) == 0;
      dos::fault::end_change();
    }
  }
  if (!written) {
    // The cause is taken before the unlink, which can change errno itself.
    const int cause = errno != 0 ? errno : saved;
    ::unlink(work.c_str());
    errno = cause;
  }
  return written;
}

}  // namespace grimvale
