/*
 * Looks up settings by node address or by phone prefix, with the earliest entry in list order
 * winning. build_lookup_indexes prepares address indexes, prefix trees and a bit filter once the
 * lists are filled. Address and prefix lookups use their index only while it covers the list's
 * size, and otherwise scan the list. Only sizes are compared, so replacing an entry without
 * changing the count needs a rebuild.
 */
#include "grimvale/settings.h"

#include <algorithm>

#include "common/ascii.h"

namespace grimvale {

namespace {

// The index narrows by net and node only, so the zone is still checked on each candidate.
// Positions must come in list order for this path to pick the same entry as the scan.
template <typename Entry>
const Entry* first_address_match(const std::vector<Entry>& list, const AddressIndex& index, std::int16_t zone,
                                 std::int16_t net, std::int16_t node) {
  if (index.covers(list.size())) {
    const std::vector<std::size_t>* positions = index.find(net, node);
    if (positions == nullptr) return nullptr;
    for (const std::size_t at : *positions) {
      if (address_matches(list[at].address, zone, net, node)) return &list[at];
    }
    return nullptr;
  }
  for (const Entry& entry : list) {
    if (address_matches(entry.address, zone, net, node)) return &entry;
  }
  return nullptr;
}

template <typename Rule>
bool rule_matches(const Settings& settings, const Rule& rule, std::string_view phone) {
  // A country code rule takes its text from the settings at the time of the lookup, but still
  // compares only match_length characters.
  const std::string& match = rule.match_is_country_code ? settings.country_code : rule.match;
  return prefix_matches(phone, match, rule.match_length);
}

template <typename Rule>
const Rule* first_prefix_match(const Settings& settings, const std::vector<Rule>& rules, const PrefixRuleIndex& index,
                               std::string_view phone) {
  if (!index.covers(rules.size())) {
    for (const Rule& rule : rules) {
      if (rule_matches(settings, rule, phone)) return &rule;
    }
    return nullptr;
  }
  std::size_t best = index.first_fixed_match(phone);
  for (const std::size_t at : index.dynamic_rules()) {
    // Dynamic rules are stored in ascending order, so the search can stop at the best rule so far.
    // With a fixed match at 5 and dynamic rules 2 and 7, rule 2 is tested and 7 never is.
    if (at >= best) break;
    if (rule_matches(settings, rules[at], phone)) best = at;
  }
  return best == PrefixRuleIndex::kNone ? nullptr : &rules[best];
}

template <typename Rule>
void build_rule_index(PrefixRuleIndex& index, const std::vector<Rule>& rules) {
  // Sized up front and never grown, so the pointers kept in texts stay valid until build() has
  // run.
  std::vector<std::string> cut_texts(rules.size());
  std::vector<const std::string*> texts(rules.size(), nullptr);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // These rules keep a null text and are tested one by one. The country code may change later,
    // and a match shorter than its length is no plain prefix: "1" with length 3 fits the phone "1"
    // but not "1234".
    if (rules[i].match_is_country_code || rules[i].match.size() < rules[i].match_length) continue;
    cut_texts[i] = rules[i].match.substr(0, rules[i].match_length);
    texts[i] = &cut_texts[i];
  }
  index.build(texts);
}

}  // namespace

bool prefix_matches(std::string_view phone, std::string_view match, std::size_t length) {
  // As a bounded comparison of two texts: both are looked at up to `length`
  // characters or their end, whichever comes first.
  const std::string_view a = phone.substr(0, length);
  const std::string_view b = match.substr(0, length);
  // A phone shorter than the compared prefix fails: "12" does not match "1234" at length 4. A
  // length of 0 matches every phone.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && dos::ascii_lower(a[i]) != dos::ascii_lower(b[i])) return false;
  }
  return true;
}

// Builds a tree with one lower-cased letter per step. Nodes refer to each other by position in
// nodes_, because growing the vector can move them.
void PrefixRuleIndex::build(const std::vector<const std::string*>& texts) {
  nodes_.assign(1, Node{});
  dynamic_.clear();
  for (std::size_t rule = 0; rule < texts.size(); ++rule) {
    if (texts[rule] == nullptr) {
      dynamic_.push_back(rule);
      continue;
    }
    std::size_t at = 0;
    for (const char c : *texts[rule]) {
      const char lower = dos::ascii_lower(c);
      std::size_t next = kNone;
      for (const auto& [letter, child] : nodes_[at].children) {
        if (letter == lower) next = child;
      }
      if (next == kNone) {
        next = nodes_.size();
        nodes_[at].children.emplace_back(lower, next);
        nodes_.emplace_back();
      }
      at = next;
    }
    // Of rules with the same text, the first keeps the place, as in a scan of the list.
    if (nodes_[at].first_rule == kNone) nodes_[at].first_rule = rule;
  }
  built_for_ = texts.size();
}

std::size_t PrefixRuleIndex::first_fixed_match(std::string_view phone) const {
  std::size_t at = 0;
  // A rule with an empty text sits at the root and matches every phone, even an empty one.
  std::size_t best = nodes_.empty() ? kNone : nodes_[0].first_rule;
  for (const char c : phone) {
    if (nodes_.empty()) break;
    const char lower = dos::ascii_lower(c);
    std::size_t next = kNone;
    for (const auto& [letter, child] : nodes_[at].children) {
      if (letter == lower) {
        next = child;
        break;
      }
    }
    if (next == kNone) break;
    at = next;
    // The lowest rule number wins, not the longest prefix. With "1" as rule 3 and "12" as rule 0,
    // the phone "123" goes from 3 to 0.
    best = std::min(best, nodes_[at].first_rule);
  }
  return best;
}

void Settings::build_lookup_indexes() {
  gate_index.build(gates);
  phone_index.build(phones);
  password_index.build(passwords);
  cm_index.build(cms);
  baud_index.build(bauds);
  build_rule_index(dial_index, dial_rules);
  build_rule_index(cost_index, cost_rules);
  // Clears all bits, so a rebuild forgets entries that have since been removed.
  entry_filter_.assign(kFilterBits / 64, 0);
  const auto mark = [this](const auto& list) {
    for (const auto& entry : list) {
      const std::size_t bit = filter_bit(entry.address.net, entry.address.node);
      entry_filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  };
  mark(gates);
  mark(phones);
  mark(passwords);
  mark(cms);
  mark(bauds);
  filter_built_for_ = entry_count();
}

std::size_t Settings::filter_bit(std::int16_t net, std::int16_t node) {
  // Going through 16 unsigned bits keeps a negative node from spreading its sign over the net: net
  // 2 with node -1 gives 0x0002FFFF.
  const std::uint32_t key =
      static_cast<std::uint32_t>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
  // The result runs from 0 to 65535, so kFilterBits must be at least 65536.
  return (key * 0x9E3779B1u) >> 16;  // the high 16 bits of a multiplicative hash
}

std::size_t Settings::entry_count() const {
  return gates.size() + phones.size() + passwords.size() + cms.size() + bauds.size();
}

// True may be a false alarm, since the zone is ignored and different addresses can share a bit.
// False means that no entry had this net and node when the filter was built.
bool Settings::may_have_entry(std::int16_t net, std::int16_t node) const {
  // With a stale filter the answer is true, which sends the caller to the real lookup instead of
  // hiding an entry.
  if (filter_built_for_ != entry_count()) return true;
  const std::size_t bit = filter_bit(net, node);
  return (entry_filter_[bit / 64] >> (bit % 64) & 1u) != 0;
}

const GateEntry* find_gate(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.gates, settings.gate_index, zone, net, node);
}

const PhoneEntry* find_phone(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.phones, settings.phone_index, zone, net, node);
}

const BaudEntry* find_baud(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.bauds, settings.baud_index, zone, net, node);
}

// The pointer leads into settings.passwords and is valid only while that list is unchanged. Null
// means no entry, which differs from an entry with an empty password.
const std::string* find_password(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  const PasswordEntry* entry = first_address_match(settings.passwords, settings.password_index, zone, net, node);
  return entry != nullptr ? &entry->password : nullptr;
}

bool is_listed_cm(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.cms, settings.cm_index, zone, net, node) != nullptr;
}

const DialRule* find_dial_rule(const Settings& settings, std::string_view phone) {
  return first_prefix_match(settings, settings.dial_rules, settings.dial_index, phone);
}

const CostRule* find_cost_rule(const Settings& settings, std::string_view phone) {
  return first_prefix_match(settings, settings.cost_rules, settings.cost_index, phone);
}

// An empty country code makes this true for every phone.
bool begins_with_country_code(const Settings& settings, std::string_view phone) {
  return prefix_matches(phone, settings.country_code, settings.country_code.size());
}

}  // namespace grimvale
