// The compiler's settings and configuration lists, filled once from the
// configuration file (and the command line) before any output is opened, and
// only read afterwards. Also the lookups the writers use over these lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grimvale/baud_rate.h"

namespace grimvale {

constexpr std::size_t kCountryCodeLimit = 9;
constexpr std::size_t kConfigTextLimit = 29;  // phone, password, dial and cost texts

// Listing style: `seadog`/`gated` or `fido`/`opus`/`quillon`/`complete`.
enum class ListStyle { NotSet, Gated, Complete };

// What FIDOUSER.$$1 collects: nothing, every zone (`interlist`), or this
// system's zone only (`userlist`).
enum class UserListMode : int { Off = 0, AllZones = 1, OwnZone = 2 };

// An address in a configuration entry. Zone -1 means any zone (written
// without a zone before the system's own zone was known).
struct ConfigAddress {
  std::int16_t zone = -1;
  std::int16_t net = 0;
  std::int16_t node = 0;
  friend bool operator==(const ConfigAddress&, const ConfigAddress&) = default;
};

struct GateEntry {
  ConfigAddress address;
  char letter = 'G';  // I, O, G or H
  friend bool operator==(const GateEntry&, const GateEntry&) = default;
};

struct PhoneEntry {
  ConfigAddress address;
  std::string phone;
  friend bool operator==(const PhoneEntry&, const PhoneEntry&) = default;
};

struct PasswordEntry {
  ConfigAddress address;
  std::string password;  // "!" and the password, all lower case
  friend bool operator==(const PasswordEntry&, const PasswordEntry&) = default;
};

struct CmEntry {
  ConfigAddress address;
  friend bool operator==(const CmEntry&, const CmEntry&) = default;
};

struct BaudEntry {
  ConfigAddress address;
  BaudRate baud = 0;  // read wide
  friend bool operator==(const BaudEntry&, const BaudEntry&) = default;
};

// A rule matches a phone whose first `match_length` characters equal the
// match text, case ignored. The catch-all rule that ends a dial or cost section
// takes its match text from the country code setting at lookup time (its
// length stays as it was when the section ended).
struct DialRule {
  std::string match;
  std::size_t match_length = 0;
  bool match_is_country_code = false;
  std::string prefix;
  std::string suffix;
  friend bool operator==(const DialRule&, const DialRule&) = default;
};

struct CostRule {
  std::string match;
  std::size_t match_length = 0;
  bool match_is_country_code = false;
  std::int16_t cost = 0;
  std::int16_t second_cost = 0;  // read and kept; no output uses it
  friend bool operator==(const CostRule&, const CostRule&) = default;
};

// Positions of the entries of one per-node list by net and node, so a lookup
// looks only at the entries that can match. Valid for the list as it was
// when built; a list that has grown since is searched entry by entry.
class AddressIndex {
 public:
  template <typename Entry>
  void build(const std::vector<Entry>& list) {
    positions_.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      positions_[key(list[i].address.net, list[i].address.node)].push_back(i);
    }
    built_for_ = list.size();
  }
  bool covers(std::size_t list_size) const { return built_for_ == list_size; }
  // Positions in list order of the entries with this net and node, or nullptr.
  const std::vector<std::size_t>* find(std::int16_t net, std::int16_t node) const {
    const auto found = positions_.find(key(net, node));
    return found == positions_.end() ? nullptr : &found->second;
  }

 private:
  static std::uint32_t key(std::int16_t net, std::int16_t node) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
  }
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> positions_;
  std::size_t built_for_ = static_cast<std::size_t>(-1);
};

// First-match lookup of prefix rules without trying each rule: a tree of
// the rules' lower-cased match texts, where each node knows the earliest rule
// whose text ends there. Rules that take their text from the country code
// (the catch-alls) are tried one by one, as that text may change. Valid for
// the rule list as it was when built.
class PrefixRuleIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // `texts[i]` is rule i's match text cut to its match length, or nothing
  // for a rule matched through the country code.
  void build(const std::vector<const std::string*>& texts);
  bool covers(std::size_t rule_count) const { return built_for_ == rule_count; }
  // The earliest rule whose fixed text begins the phone, or kNone.
  std::size_t first_fixed_match(std::string_view phone) const;
  // The rules tried one by one, in list order.
  const std::vector<std::size_t>& dynamic_rules() const { return dynamic_; }

 private:
  struct Node {
    std::vector<std::pair<char, std::size_t>> children;  // lower-cased character, node
    std::size_t first_rule = kNone;
  };
  std::vector<Node> nodes_;
  std::vector<std::size_t> dynamic_;
  std::size_t built_for_ = kNone;
};

struct Settings {
  // Outputs.
  bool nodelist_bbs = true;                    // nodelist / nonodelist
  bool nodelist_fon = true;                    // route / noroute
  UserListMode user_list = UserListMode::Off;  // nouserlist / interlist / userlist
  bool version6 = false;                       // NODELIST.DAT: version6 / newopus
  bool version5 = false;                       // NODELIST.SYS: version5 / oldopus
  bool quillist = false;                       // NODELIST.EXT
  bool tbbslist = false;                       // NODELIST.DOG, NETLIST.DOG, INDEX.DOG
  bool quickbbslist = false;                   // QNL_DAT.BBS, QNL_IDX.BBS
  bool fidoprn = false;                        // NODELIST.PRN (nofidolist turns both listings off)
  bool fidotxt = false;                        // NODELIST.TXT
  bool report = true;                          // report / noreport
  std::string binkd_list;                      // binkdlist: the file of binkd node lines; empty: none

  // How lines are compiled.
  ListStyle style = ListStyle::NotSet;
  bool usezone = false;
  bool comments = false;  // copy comment lines to the console
  bool nodash = false;    // nodash / dash

  // This system.
  std::int16_t my_zone = -1;  // -1: unknown
  std::int16_t my_net = 0;
  std::int16_t my_node = 0;

  std::string country_code = "1";
  BaudRate baud_limit = 9600;     // maxbaud, then /b, read wide
  std::int16_t default_cost = 0;  // second number of the cost line
  std::string international_prefix;
  std::string international_suffix;

  std::vector<GateEntry> gates;
  std::vector<PhoneEntry> phones;
  std::vector<PasswordEntry> passwords;
  std::vector<CmEntry> cms;
  std::vector<BaudEntry> bauds;
  std::vector<DialRule> dial_rules;
  std::vector<CostRule> cost_rules;

  AddressIndex gate_index, phone_index, password_index, cm_index, baud_index;
  PrefixRuleIndex dial_index, cost_index;

  bool gated_style() const { return style == ListStyle::Gated; }
  // Indexes the per-node lists and the rules once they are complete.
  void build_lookup_indexes();
  // False when no per-node list (gate, phone, password, cm, baud) holds an
  // entry for this net and node, so a line's lookups can all be skipped;
  // true when one may (or the lists have grown since they were indexed).
  bool may_have_entry(std::int16_t net, std::int16_t node) const;

 private:
  static constexpr std::size_t kFilterBits = 1 << 16;
  static std::size_t filter_bit(std::int16_t net, std::int16_t node);
  std::size_t entry_count() const;
  std::vector<std::uint64_t> entry_filter_;  // a bit per hashed net and node of any entry
  std::size_t filter_built_for_ = static_cast<std::size_t>(-1);
};

// Address match of a configuration entry against a line: the entry's zone is
// the context's zone or -1, its net is the context's net, its node the line's.
inline bool address_matches(const ConfigAddress& entry, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return (entry.zone == zone || entry.zone == -1) && entry.net == net && entry.node == node;
}

// Prefix match of a phone number: its first `length` characters equal the
// match text's, letters compared without regard to case. An empty match text
// matches every number.
bool prefix_matches(std::string_view phone, std::string_view match, std::size_t length);

// The first entry matching by address, or nullptr.
const GateEntry* find_gate(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node);
const PhoneEntry* find_phone(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node);
const BaudEntry* find_baud(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node);
// The password lookup of the indexed and QuickBBS files: the first matching
// entry's text ("!" and the password), or nullptr.
const std::string* find_password(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node);
// The CM lookup: true when any CM entry matches.
bool is_listed_cm(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node);

// The first dial or cost rule matching the phone, or nullptr.
const DialRule* find_dial_rule(const Settings& settings, std::string_view phone);
const CostRule* find_cost_rule(const Settings& settings, std::string_view phone);

// True when the phone begins with the country code.
bool begins_with_country_code(const Settings& settings, std::string_view phone);

}  // namespace grimvale
