#include "grimvale/settings.h"

#include "common/ascii.h"

namespace grimvale {

namespace {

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
const Rule* first_prefix_match(const Settings& settings, const std::vector<Rule>& rules, std::string_view phone) {
  const char first = phone.empty() ? '\0' : dos::ascii_lower(phone.front());
  for (const Rule& rule : rules) {
    const std::string& match = rule.match_is_country_code ? settings.country_code : rule.match;
    // Most rules differ from the number in its first character.
    if (rule.match_length > 0 && !match.empty() && dos::ascii_lower(match.front()) != first) continue;
    if (prefix_matches(phone, match, rule.match_length)) return &rule;
  }
  return nullptr;
}

}  // namespace

bool prefix_matches(std::string_view phone, std::string_view match, std::size_t length) {
  // As a bounded comparison of two texts: both are looked at up to `length`
  // characters or their end, whichever comes first.
  const std::string_view a = phone.substr(0, length);
  const std::string_view b = match.substr(0, length);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && dos::ascii_lower(a[i]) != dos::ascii_lower(b[i])) return false;
  }
  return true;
}

void Settings::build_lookup_indexes() {
  gate_index.build(gates);
  phone_index.build(phones);
  password_index.build(passwords);
  cm_index.build(cms);
  baud_index.build(bauds);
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

const std::string* find_password(const Settings& settings, std::int16_t zone, std::int16_t net,
                                 std::int16_t node) {
  const PasswordEntry* entry = first_address_match(settings.passwords, settings.password_index, zone, net, node);
  return entry != nullptr ? &entry->password : nullptr;
}

bool is_listed_cm(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.cms, settings.cm_index, zone, net, node) != nullptr;
}

const DialRule* find_dial_rule(const Settings& settings, std::string_view phone) {
  return first_prefix_match(settings, settings.dial_rules, phone);
}

const CostRule* find_cost_rule(const Settings& settings, std::string_view phone) {
  return first_prefix_match(settings, settings.cost_rules, phone);
}

bool begins_with_country_code(const Settings& settings, std::string_view phone) {
  return prefix_matches(phone, settings.country_code, settings.country_code.size());
}

}  // namespace grimvale
