#include "grimvale/settings.h"

#include "common/ascii.h"

namespace grimvale {

namespace {

template <typename Entry>
const Entry* first_address_match(const std::vector<Entry>& list, std::int16_t zone, std::int16_t net,
                                 std::int16_t node) {
  for (const Entry& entry : list) {
    if (address_matches(entry.address, zone, net, node)) return &entry;
  }
  return nullptr;
}

template <typename Rule>
const Rule* first_prefix_match(const Settings& settings, const std::vector<Rule>& rules, std::string_view phone) {
  for (const Rule& rule : rules) {
    const std::string& match = rule.match_is_country_code ? settings.country_code : rule.match;
    if (prefix_matches(phone, match, rule.match_length)) return &rule;
  }
  return nullptr;
}

}  // namespace

bool prefix_matches(std::string_view phone, std::string_view match, std::size_t length) {
  // As a bounded comparison of two texts: both are looked at up to `length`
  // characters or their end, whichever comes first.
  return dos::iequals(phone.substr(0, length), match.substr(0, length));
}

const GateEntry* find_gate(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.gates, zone, net, node);
}

const PhoneEntry* find_phone(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.phones, zone, net, node);
}

const BaudEntry* find_baud(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.bauds, zone, net, node);
}

const std::string* find_password(const Settings& settings, std::int16_t zone, std::int16_t net,
                                 std::int16_t node) {
  const PasswordEntry* entry = first_address_match(settings.passwords, zone, net, node);
  return entry != nullptr ? &entry->password : nullptr;
}

bool is_listed_cm(const Settings& settings, std::int16_t zone, std::int16_t net, std::int16_t node) {
  return first_address_match(settings.cms, zone, net, node) != nullptr;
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
