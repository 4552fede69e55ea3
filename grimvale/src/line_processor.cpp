#include "grimvale/line_processor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "grimvale/line_reader.h"
#include "grimvale/listings.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"
#include "grimvale/scan.h"
#include "grimvale/text_lists.h"
#include "grimvale/writer_tasks.h"
#include "grimvale/writer_threads.h"

namespace grimvale {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes of text as one number, the first byte lowest, so that the
// word tests below find the first marked byte as the lowest bit set (the one
// they mark exactly).
std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

std::size_t first_marked_byte(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask) / 8); }

// The place of the first `c` in the text, or its size: eight characters at a
// time, as fields are too short for a library search to pay for its start.
std::size_t find_char(std::string_view text, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    const std::uint64_t x = load_word(text.data() + at) ^ pattern;
    if (const std::uint64_t found = (x - kOnes) & ~x & kHighs; found != 0) return at + first_marked_byte(found);
  }
  while (at < text.size() && text[at] != c) ++at;
  return at;
}

bool starts_with_digit(std::string_view text) { return !text.empty() && is_digit(text.front()); }

// The comma-separated fields of a compacted line, which always ends in LF.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : rest_(without_line_end(line)) {}

  // The next field: up to a comma (taken) or the final LF (left in place).
  std::string_view next() {
    const std::size_t length = find_char(rest_, ',');
    const std::string_view field = rest_.substr(0, length);
    rest_.remove_prefix(length < rest_.size() ? length + 1 : length);
    return field;
  }
  // What is left, without the final LF.
  std::string_view rest_of_line() const { return rest_; }

 private:
  // The line without its final LF: blanks, LF among them, are removed from
  // compacted lines, which then end in the one LF they get.
  static std::string_view without_line_end(std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  }

  std::string_view rest_;
};

struct LineKind {
  LineType type = LineType::Node;
  bool pvt = false;
  bool hold = false;
};

// Classifies the keyword; false for keywords whose lines are dropped.
bool classify(std::string_view keyword, LineKind& kind) {
  if (keyword.empty()) return true;
  if (dos::iequals(keyword, "Zone")) kind.type = LineType::Zone;
  else if (dos::iequals(keyword, "Region")) kind.type = LineType::Region;
  else if (dos::iequals(keyword, "Host")) kind.type = LineType::Host;
  else if (dos::iequals(keyword, "Hub")) kind.type = LineType::Hub;
  else if (dos::iequals(keyword, "Point")) kind.type = LineType::Point;
  else if (dos::iequals(keyword, "Pvt")) kind.pvt = true;
  else if (dos::iequals(keyword, "Hold")) kind.hold = true;
  else return false;
  return true;
}

const char* gate_label(char letter) {
  switch (letter) {
    case 'I': return "IGATE ";
    case 'O': return "OGATE ";
    case 'G': return "GATE ";
    case 'H': return "HUB ";
    default: return "";
  }
}

class FileProcessor {
 public:
  FileProcessor(Run& run, ListContext& context) : run_(run), settings_(run.settings), context_(context) {}
  // `continued`: the piece continues a line longer than one read.
  void process_line(std::string_view raw, bool continued);

 private:
  void handle_comment(std::string_view raw);
  void set_kind(const LineKind& kind, NodeEntry& entry);
  void splice_added_lists();
  void look_up_cost(NodeEntry& entry, std::string_view phone);
  void translate_phone(NodeEntry& entry);
  void call_writers(NodeEntry& entry);
  void add_to_binkd_list(std::string_view raw, const NodeEntry& entry, bool continued);

  Run& run_;
  const Settings& settings_;
  ListContext& context_;
  // Reused from line to line, so their storage is allocated once.
  std::string line_;        // the compacted line
  NodeEntry entry_;         // the entry of the line
  std::string dialled_;     // the dialled number being built
  std::string whole_line_;  // the line compacted without the length cut, for the binkd list
  // For the binkd list: the zone and net numbers as the list wrote them fit
  // an address (0 to 32767), rather than standing for another zone or net.
  bool zone_fits_ = true;
  bool net_fits_ = true;
};

const NodeEntry kBlankEntry;

// An address binkd cannot read, which the binkd list leaves out and counts.
constexpr std::int16_t kUnreadableAddress = -1;

void FileProcessor::handle_comment(std::string_view raw) {
  if (settings_.comments) std::fwrite(raw.data(), 1, raw.size(), run_.console);
  if (context_.is_private || raw.size() <= 1 || raw[1] != 'A') return;
  if (run_.writer_threads != nullptr) {
    run_.writer_threads->add_comment(raw.substr(2));
  } else {
    listing_comment_line(run_, raw.substr(2));
  }
}

void FileProcessor::splice_added_lists() {
  if (settings_.my_zone <= 0 || context_.zone != settings_.my_zone || run_.counters.zones == 0) return;
  if (!run_.has_current_file()) return;
  ++run_.current_file;
  bool any = false;
  while (run_.has_current_file()) {
    process_file(run_, false);
    any = true;
  }
  if (any) std::fprintf(run_.console, "\nReturning to finish file '%s'\n", context_.file_name.c_str());
}

// Label, route letter, counters, zone scope and context for the line's kind.
void FileProcessor::set_kind(const LineKind& kind, NodeEntry& entry) {
  entry.type = kind.type;
  entry.pvt = kind.pvt;
  entry.hold = kind.hold;
  const std::int16_t number = entry.number;
  ListContext& c = context_;
  switch (kind.type) {
    case LineType::Node: break;
    case LineType::Zone:
      splice_added_lists();
      ++run_.counters.zones;
      entry.label = settings_.usezone ? "ZONE " : "REGION ";
      entry.route = 'Z';
      if (settings_.gated_style() && settings_.my_zone > 0) {
        c.zone_scope = number == settings_.my_zone ? ZoneScope::OwnZone : ZoneScope::ForeignZoneHead;
      }
      c.zone = c.region = c.net = c.hub = number;
      break;
    case LineType::Region:
      ++run_.counters.regions;
      entry.label = "REGION ";
      c.region = c.net = c.hub = number;
      break;
    case LineType::Host:
      ++run_.counters.hosts;
      entry.label = "HOST ";
      entry.route = 'I';
      c.net = c.hub = number;
      break;
    case LineType::Hub:
      ++run_.counters.hubs;
      entry.label = settings_.gated_style() ? "HUB " : "";
      entry.route = 'H';
      c.hub = number;
      break;
    case LineType::Point:
      ++run_.counters.points;
      entry.label = "POINT ";
      entry.route = 'P';
      break;
  }
  if (kind.type == LineType::Node) return;
  if (kind.type != LineType::Zone && c.zone_scope == ZoneScope::ForeignZoneHead) {
    c.zone_scope = ZoneScope::InsideForeignZone;
  }
  c.last_coordinator = kind.type;
  if (run_.progress_lines &&
      (kind.type == LineType::Zone || kind.type == LineType::Region || kind.type == LineType::Host)) {
    std::fprintf(run_.console, "\rZone %2d, Region %2d, Net %5d", c.zone, c.region, c.net);
  }
}

void FileProcessor::look_up_cost(NodeEntry& entry, std::string_view phone) {
  if (const CostRule* rule = find_cost_rule(settings_, phone)) {
    entry.cost = rule->cost;
    entry.cost_found = true;
  }
}

void FileProcessor::translate_phone(NodeEntry& entry) {
  if (const DialRule* rule = find_dial_rule(settings_, entry.phone)) {
    const std::string_view rest =
        std::string_view(entry.phone).substr(std::min(rule->match_length, entry.phone.size()));
    dialled_.assign(rule->prefix).append(rest).append(rule->suffix);
  } else if (!entry.phone_overridden && !begins_with_country_code(settings_, entry.phone)) {
    dialled_.assign(settings_.international_prefix).append(entry.phone).append(settings_.international_suffix);
  } else {
    return;
  }
  entry.phone.assign(dialled_);  // cut at kFieldLimit
}

void FileProcessor::process_line(std::string_view raw, bool continued) {
  compact_line(raw, line_);
  if (line_.front() == ';') {
    handle_comment(raw);
    return;
  }
  ++run_.counters.processed;

  NodeEntry& entry = entry_;
  entry = kBlankEntry;  // copy assignment keeps the strings' storage
  FieldReader fields(line_);
  const std::string_view keyword = fields.next();
  entry.number = leading_number16(fields.next());
  LineKind kind;
  if (!classify(keyword, kind)) {
    ++run_.counters.dropped;
    return;
  }
  set_kind(kind, entry);
  const bool coordinator = is_coordinator_or_point(entry.type);
  const bool node_is_zero =
      entry.type == LineType::Zone || entry.type == LineType::Region || entry.type == LineType::Host;
  entry.node = node_is_zero ? 0 : entry.number;
  if (!settings_.binkd_list.empty()) add_to_binkd_list(raw, entry, continued);
  // Most lines have no entry in any per-node list: one test instead of five lookups.
  const bool may_be_listed = settings_.may_have_entry(context_.net, entry.node);

  // Gates.
  if (entry.label.empty() && may_be_listed) {
    if (const GateEntry* gate = find_gate(settings_, context_.zone, context_.net, entry.node)) {
      entry.route = gate->letter;
      entry.label = gate_label(gate->letter);
    }
  }

  // Names and phone; the first cost lookup uses the published number.
  entry.system_name = fields.next().substr(0, kFieldLimit);
  entry.location = fields.next().substr(0, kFieldLimit);
  entry.sysop_name = fields.next().substr(0, kFieldLimit);
  const std::string_view phone = fields.next().substr(0, kFieldLimit);
  entry.phone.assign(phone);
  entry.published_phone = phone.substr(0, kShortTextLimit);
  look_up_cost(entry, entry.published_phone);
  if (!entry.cost_found && begins_with_country_code(settings_, entry.published_phone)) {
    entry.cost = 0;
    entry.cost_found = true;
  }
  const PhoneEntry* listed_phone =
      may_be_listed ? find_phone(settings_, context_.zone, context_.net, entry.node) : nullptr;
  if (listed_phone != nullptr) {
    entry.phone.assign(listed_phone->phone);
    entry.phone_overridden = true;
  }

  // Coordinators without a number to dial are dropped.
  if (coordinator) {
    if (!starts_with_digit(entry.phone) && !entry.phone_overridden) {
      ++run_.counters.dropped;
      return;
    }
    assign_cut(context_.coordinator_phone, entry.phone, kShortTextLimit);
  }

  // Unreachable nodes go through their coordinator, or are dropped.
  if ((!starts_with_digit(entry.phone) || entry.hold) && !entry.phone_overridden) {
    if (type_number(context_.last_coordinator) < type_number(LineType::Host)) {
      ++run_.counters.dropped;
      return;
    }
    entry.phone.assign(context_.coordinator_phone);
    entry.redirected = true;
    ++run_.counters.redirected;
  }

  // The second lookup with the same number as the first would find what it found: nothing.
  if (!entry.cost_found && entry.phone != entry.published_phone) look_up_cost(entry, entry.phone);
  entry.undialled_phone = entry.phone;
  translate_phone(entry);
  if (!entry.cost_found) {
    look_up_cost(entry, entry.phone);
    if (!entry.cost_found) entry.cost = settings_.default_cost;
  }

  entry.baud = leading_number_wide(fields.next());
  const BaudEntry* listed_baud =
      may_be_listed ? find_baud(settings_, context_.zone, context_.net, entry.node) : nullptr;
  if (listed_baud != nullptr) entry.baud = listed_baud->baud;
  entry.baud = limited_baud(entry.baud, settings_.baud_limit);

  entry.flags.assign(fields.rest_of_line());
  if (coordinator) {
    assign_cut(context_.coordinator_flags, entry.flags, kShortTextLimit);
    context_.coordinator_baud = entry.baud;
    context_.coordinator_cost = entry.cost;
  }
  if (entry.redirected) {
    entry.flags.assign(context_.coordinator_flags);
    entry.baud = context_.coordinator_baud;
    entry.cost = context_.coordinator_cost;
  }

  entry.zone = context_.zone;
  entry.region = context_.region;
  entry.net = context_.net;
  entry.hub = context_.hub;
  if (context_.last_coordinator == LineType::Hub) {
    entry.in_hub = true;
    entry.hub_number = context_.hub;
  }
  if (may_be_listed) {
    entry.password = find_password(settings_, context_.zone, context_.net, entry.node);
    entry.cm_listed = is_listed_cm(settings_, context_.zone, context_.net, entry.node);
  }
  if (coordinator && entry.type != LineType::Point && !entry.redirected) ++run_.counters.kept_coordinators;
  call_writers(entry);
}

// The binkd list reads the node's own line whole, before a redirect or a
// drop for want of a phone: internet nodes have no phone. Points, Hold lines
// and the lines the other outputs leave out of their zones are not listed.
// Nor is the rest of a line longer than one read, which is no line of its
// own, nor a line whose zone, net or node number is out of range and so
// would name another node's address: each is left out and counted.
void FileProcessor::add_to_binkd_list(std::string_view raw, const NodeEntry& entry, bool continued) {
  whole_line_.clear();
  for (char c : raw) {
    if (!is_blank(c)) whole_line_ += c;
  }
  whole_line_ += '\n';
  FieldReader fields(whole_line_);
  fields.next();  // keyword
  const std::int32_t written_number = leading_number_wide(fields.next());
  // The rest of a long line that reads as a Zone, Region or Host line
  // leaves the nodes after it out too, as do such lines out of range.
  const bool number_fits = !continued && written_number >= 0 && written_number <= INT16_MAX;
  if (entry.type == LineType::Zone) zone_fits_ = net_fits_ = number_fits;
  if (entry.type == LineType::Region || entry.type == LineType::Host) net_fits_ = number_fits;
  if (entry.type == LineType::Point || entry.hold || context_.zone_scope == ZoneScope::InsideForeignZone) return;
  const bool address_fits = zone_fits_ && net_fits_ && number_fits;
  const std::string_view system_name = fields.next();
  for (int skipped = 0; skipped < 4; ++skipped) fields.next();  // location, sysop, phone, baud
  std::string_view flags = fields.rest_of_line();
  // A line longer than one read lost its end: its last flag may be cut.
  if (raw.size() == kLineReadLimit && raw.back() != '\n') {
    const std::size_t comma = flags.rfind(',');
    flags = comma == std::string_view::npos ? std::string_view() : flags.substr(0, comma);
  }
  if (!address_fits) {
    run_.binkd.add(kUnreadableAddress, kUnreadableAddress, kUnreadableAddress, system_name, flags);
  } else {
    run_.binkd.add(context_.zone, context_.net, entry.node, system_name, flags);
  }
}

// The writers in their fixed order, each only while its output is open: here,
// or on the writer threads.
void FileProcessor::call_writers(NodeEntry& entry) {
  const bool in_scope = context_.zone_scope != ZoneScope::InsideForeignZone;
  const bool listed = !context_.is_private && !entry.redirected;
  if (in_scope) apply_text_list_changes(run_, entry);
  if (run_.writer_threads != nullptr) {
    run_.writer_threads->add_line(entry, line_, context_, in_scope, listed);
  } else {
    write_line_here(run_, WriterLine{entry, context_, in_scope, listed});
  }
}

}  // namespace

void compact_line(std::string_view raw, std::string& line) {
  // Every blank is <= ' '; sixteen (or, near the end, eight) characters
  // with none of those at or below it are copied at once, the others looked
  // at one by one.
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // Marks the bytes of a word at or below ' ' (the first exactly).
  const auto low_bytes = [](std::uint64_t word) { return (word - kOnes * 0x21) & ~word & kHighs; };
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' && is_blank(c); };
  constexpr std::size_t kRoom = kCompactLineLimit - 1;
  line.resize(kCompactLineLimit + 16);  // the slack takes the last word's spill
  char* const out = line.data();
  std::size_t size = 0;
  const char* at = raw.data();
  const char* const end = at + raw.size();
  while (at < end && size < kRoom) {
    if (end - at >= 16) {
      Bytes16 bytes;
      std::memcpy(&bytes, at, 16);
      // 0xFF in each byte at or below ' ', as two words, the first byte lowest.
      const auto low = bytes <= ' ';
      std::uint64_t low_words[2];
      std::memcpy(low_words, &low, 16);
      if constexpr (std::endian::native == std::endian::big) {
        low_words[0] = __builtin_bswap64(low_words[0]);
        low_words[1] = __builtin_bswap64(low_words[1]);
      }
      // The word goes out whole; as much of it counts as comes before its
      // first byte at or below ' ' (and as the line has room for), which is
      // then looked at alone.
      std::memcpy(out + size, at, 16);
      std::size_t plain = low_words[0] != 0   ? first_marked_byte(low_words[0])
                          : low_words[1] != 0 ? 8 + first_marked_byte(low_words[1])
                                              : 16;
      plain = std::min(plain, kRoom - size);
      size += plain;
      at += plain;
      if (plain == 16 || size == kRoom) continue;
    } else if (end - at >= 8) {
      // The same for the last eight or more characters, in one word.
      const std::uint64_t low = low_bytes(load_word(at));
      std::memcpy(out + size, at, 8);
      const std::size_t plain = std::min(low == 0 ? 8 : first_marked_byte(low), kRoom - size);
      size += plain;
      at += plain;
      if (plain == 8 || size == kRoom) continue;
    }
    const char c = *at++;
    if (!blank(c)) out[size++] = c;
  }
  out[size++] = '\n';
  line.resize(size);
}

std::string compact_line(std::string_view raw) {
  std::string line;
  compact_line(raw, line);
  return line;
}

void process_file(Run& run, bool header) {
  const ListFile file = run.files[run.current_file];
  FileHandle in(dos::fopen(file.name, "rb"));  // read as DOS text by the line reader
  if (!in) {
    std::fprintf(run.console, "\rCould not open Nodelist File '%s' - Exiting\n", file.name.c_str());
    end_program(1);
  }
  LineReader reader(in.get(), kLineReadLimit, true);
  std::string_view line;
  if (header) {
    std::fprintf(run.console, "\nProcessing Nodelist File '%s'\n", file.name.c_str());
    if (!reader.next(line)) line = {};
    if (run.writer_threads != nullptr) {
      run.writer_threads->add_header(line, file.is_private);
    } else {
      listing_header_line(run, line, file.is_private);
    }
  } else {
    std::fprintf(run.console, "\nAdding Nodelist File '%s' to Zone %d\n", file.name.c_str(), run.settings.my_zone);
  }

  ListContext context;
  const std::int16_t start = run.settings.my_zone > 0 ? run.settings.my_zone : 1;
  context.zone = context.region = context.net = context.hub = start;
  context.file_name = cut(file.name, kFileNameLimit);
  context.is_private = file.is_private;

  FileProcessor processor(run, context);
  bool continued = false;  // the piece continues a line longer than one read
  while (reader.next(line)) {
    processor.process_line(line, continued);
    continued = reader.cut_short();
  }
  in.reset();
  if (run.has_current_file()) ++run.current_file;
}

}  // namespace grimvale
