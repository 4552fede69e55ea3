/*
 * Reads configuration text line by line into run.settings and run.files, picking the action for a
 * line from a keyword table. One ConfigReader serves the top file and its includes, so they all
 * write to the same settings. Lines take effect in file order: an entry that borrows this system's
 * zone, net or country code gets the value set so far. The dial and cost keywords take over the
 * open file and consume its lines up to "end". read_configuration starts at depth 0 and builds the
 * lookup indexes after the last line.
 */
#include "grimvale/config_reader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "grimvale/program_end.h"
#include "grimvale/run.h"
#include "grimvale/scan.h"

namespace grimvale {

namespace {

// The most characters taken from a file in one read, newline included; the buffer in read_line is
// one byte larger for the terminating zero.
constexpr std::size_t kConfigLineLimit = 126;

// What handle_line does for a keyword, kept apart from its spelling so that several keywords can
// share one action, as seadog and gated share StyleGated.
enum class Action {
  Unsupported,
  FidoPrn,
  FidoTxt,
  NoFidoList,
  Accepted,
  StyleGated,
  StyleComplete,
  Version6,
  Version5,
  TbbsList,
  QuilList,
  QuickBbsList,
  Gate,
  Include,
  Comments,
  NoComments,
  UseZone,
  Report,
  NoReport,
  Dash,
  NoDash,
  NoNodelist,
  Nodelist,
  NoUserList,
  UserList,
  InterList,
  Node,
  Route,
  NoRoute,
  Country,
  MyList,
  PvtList,
  MaxBaud,
  Phone,
  Password,
  Cm,
  Baud,
  Dial,
  Cost,
  BinkdList,
};

// One row of the keyword table. An Unsupported row must have a message, because handle_line passes
// it straight to fputs; a Gate row's letter is stored in the GateEntry and tells igate, ogate,
// gate and hub apart.
struct Keyword {
  std::string_view name;
  Action action;
  const char* message = nullptr;  // for Unsupported
  char letter = 0;                // for Gate
};

// Tried in this order; the first keyword the line begins with wins.
constexpr std::array kKeywords{
    Keyword{"publist", Action::Unsupported, "PUBLIST statement not supported\n"},
    Keyword{"cleanup", Action::Unsupported, "CLEANUP statement not supported\n"},
    Keyword{"ozone", Action::Unsupported, "OZONE statement not supported\n"},
    Keyword{"addr", Action::Unsupported, "ADDR statement not supported\n"},
    Keyword{"points", Action::Unsupported, "POINTS statement not supported\n"},
    Keyword{"index", Action::Unsupported, "INDEX statement not supported\n"},
    Keyword{"sindex", Action::Unsupported, "SINDEX statement not supported\n"},
    Keyword{"fidoprn", Action::FidoPrn},
    Keyword{"fidotxt", Action::FidoTxt},
    Keyword{"nofidolist", Action::NoFidoList},
    Keyword{"noindex", Action::Accepted},
    Keyword{"nopoints", Action::Accepted},
    Keyword{"seadog", Action::StyleGated},
    Keyword{"gated", Action::StyleGated},
    Keyword{"fido", Action::StyleComplete},
    Keyword{"opus", Action::StyleComplete},
    Keyword{"quillon", Action::StyleComplete},
    Keyword{"complete", Action::StyleComplete},
    Keyword{"version7", Action::Accepted},
    Keyword{"newopus", Action::Version6},
    Keyword{"version6", Action::Version6},
    Keyword{"oldopus", Action::Version5},
    Keyword{"version5", Action::Version5},
    Keyword{"tbbslist", Action::TbbsList},
    Keyword{"quillist", Action::QuilList},
    Keyword{"quickbbslist", Action::QuickBbsList},
    Keyword{"igate", Action::Gate, nullptr, 'I'},
    Keyword{"ogate", Action::Gate, nullptr, 'O'},
    Keyword{"gate", Action::Gate, nullptr, 'G'},
    Keyword{"hub", Action::Gate, nullptr, 'H'},
    Keyword{"include", Action::Include},
    Keyword{"comments", Action::Comments},
    Keyword{"nocomments", Action::NoComments},
    Keyword{"usezone", Action::UseZone},
    Keyword{"report", Action::Report},
    Keyword{"noreport", Action::NoReport},
    Keyword{"dash", Action::Dash},
    Keyword{"nodash", Action::NoDash},
    Keyword{"nonodelist", Action::NoNodelist},
    Keyword{"nodelist", Action::Nodelist},
    Keyword{"nouserlist", Action::NoUserList},
    Keyword{"userlist", Action::UserList},
    Keyword{"interlist", Action::InterList},
    Keyword{"node", Action::Node},
    Keyword{"route", Action::Route},
    Keyword{"noroute", Action::NoRoute},
    Keyword{"country", Action::Country},
    Keyword{"mylist", Action::MyList},
    Keyword{"pvtlist", Action::PvtList},
    Keyword{"maxbaud", Action::MaxBaud},
    Keyword{"phone", Action::Phone},
    Keyword{"password", Action::Password},
    Keyword{"cm", Action::Cm},
    Keyword{"baud", Action::Baud},
    Keyword{"dial", Action::Dial},
    Keyword{"cost", Action::Cost},
    Keyword{"binkdlist", Action::BinkdList},
};

// A prefix test that ignores case and asks for no word boundary, so "ending" also begins with
// "end". This is why longer keywords must stand before their own prefixes in the table: with node
// ahead of nodelist, a nodelist line would run as node with "list" as its arguments.
bool begins_with(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && dos::iequals(text.substr(0, start.size()), start);
}

// Cuts at the first semicolon wherever it stands, so no value can contain one; the line's newline
// goes with the comment.
std::string_view strip_comment(std::string_view line) {
  const std::size_t semicolon = line.find(';');
  return semicolon == std::string_view::npos ? line : line.substr(0, semicolon);
}

// Returns a view into the caller's text, valid only while that text is unchanged.
std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

// The characters up to the first "/", blank or end; `at_slash` tells whether
// a "/" ended them (and is taken).
std::string_view take_dial_part(std::string_view& rest, bool& at_slash) {
  std::size_t length = 0;
  while (length < rest.size() && rest[length] != '/' && !is_blank(rest[length])) ++length;
  const std::string_view part = rest.substr(0, length);
  at_slash = length < rest.size() && rest[length] == '/';
  // A slash is consumed but a blank is left in place: "9,/99 x" gives "9," and leaves "99 x",
  // while "9, x" gives "9," and leaves " x".
  rest.remove_prefix(at_slash ? length + 1 : length);
  return part;
}

// The run of non-blank characters at the start of the text.
std::string_view take_nonblank(std::string_view& rest) {
  std::size_t length = 0;
  while (length < rest.size() && !is_blank(rest[length])) ++length;
  const std::string_view part = rest.substr(0, length);
  rest.remove_prefix(length);
  return part;
}

// "%d:%d/%d" then "%d/%d" as formatted input reads them: how many numbers of
// the pattern were read before it stopped matching.
int scan_full_address(Scanner& scanner, ConfigAddress& address) {
  // Numbers read before a mismatch stay in the address. For "100/5" the zone is already 100 when
  // the ":" is missing and 1 is returned, so callers must reset the address before trying the
  // short form.
  if (!scanner.number(address.zone)) return 0;
  if (!scanner.literal(':') || !scanner.number(address.net)) return 1;
  if (!scanner.literal('/') || !scanner.number(address.node)) return 2;
  return 3;
}

// A lone number lands in net with a result of 1; read_address_entry then moves it to node. Text
// after the address is left in the scanner for the caller to read as a value.
int scan_net_node(Scanner& scanner, ConfigAddress& address) {
  if (!scanner.number(address.net)) return 0;
  if (!scanner.literal('/') || !scanner.number(address.node)) return 1;
  return 2;
}

// Lets unique_ptr own a C stream, so the file is closed on each way out of read_file, an exception
// included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Holds references only, so the Run must outlive it; settings_ is a short name for run_.settings,
// not a copy.
class ConfigReader {
 public:
  explicit ConfigReader(Run& run) : run_(run), settings_(run.settings) {}

  // Calls itself through handle_line for include lines, with depth one higher each time; the top
  // file has depth 0.
  void read_file(const std::string& name, const std::optional<std::string>& first_added,
                 const std::optional<std::string>& second_added, int depth);

 private:
  // The file being read, passed down so that the section readers go on from the same position. The
  // stream is borrowed from the FileHandle in read_file and must not be closed here; name and
  // line_number serve the console messages.
  struct OpenFile {
    std::FILE* stream;
    std::string name;  // upper case
    int line_number = 0;
  };

  bool read_line(OpenFile& file, std::string& line);
  void handle_line(OpenFile& file, std::string_view line, int depth);
  void add_list_file(std::string_view name, bool is_private);

  void read_address_entry(std::string_view args, char letter, bool is_cm);
  template <typename Entry, typename Fill>
  void read_valued_entry(std::string_view args, std::vector<Entry>& list, Fill fill);
  void read_dial_section(OpenFile& file, std::string_view dial_text);
  void read_cost_section(OpenFile& file, std::string_view cost_text);

  Run& run_;
  Settings& settings_;
};

// Delivers at most 126 characters with the newline kept. A longer line comes back in pieces, each
// counted in line_number and each handled as a line of its own. A zero byte inside the text ends
// the piece early because the length comes from strlen.
bool ConfigReader::read_line(OpenFile& file, std::string& line) {
  char buffer[kConfigLineLimit + 1];
  if (std::fgets(buffer, sizeof buffer, file.stream) == nullptr) return false;
  ++file.line_number;
  line.assign(buffer, std::strlen(buffer));
  return true;
}

void ConfigReader::read_file(const std::string& name, const std::optional<std::string>& first_added,
                             const std::optional<std::string>& second_added, int depth) {
  FileHandle stream(dos::fopen(name, "r"));
  // A file that cannot be opened is passed over without a message and changes no setting; reading
  // goes on after the include line that named it.
  if (!stream) return;
  OpenFile file{stream.get(), dos::to_upper(name)};
  std::fprintf(run_.console, "Processing Configuration File '%s'\n", file.name.c_str());
  // The added lists go in ahead of those the file itself names, first before second, and both
  // count as private. Includes pass nullopt, or each nested file would add them again.
  if (first_added) add_list_file(*first_added, true);
  if (second_added) add_list_file(*second_added, true);
  std::string line;
  while (read_line(file, line)) handle_line(file, line, depth);
}

// Appends without looking for duplicates, so a list named twice is entered twice.
void ConfigReader::add_list_file(std::string_view name, bool is_private) {
  run_.files.push_back(ListFile{dos::to_upper(name), is_private});
}

// Handles one line, though dial and cost read further lines from the same file and include runs a
// whole other file before returning.
void ConfigReader::handle_line(OpenFile& file, std::string_view raw, int depth) {
  const std::string_view line = skip_blanks(strip_comment(raw));
  if (line.empty()) return;
  const Keyword* keyword = nullptr;
  for (const Keyword& candidate : kKeywords) {
    if (begins_with(line, candidate.name)) {
      keyword = &candidate;
      break;
    }
  }
  if (keyword == nullptr) {
    // The view has no terminating zero of its own, so its length goes along as the precision.
    std::fprintf(run_.console, "Cannot decipher line:\n%.*s", static_cast<int>(line.size()), line.data());
    return;
  }
  // Starts right behind the keyword, so a separating blank is still in front and each case has to
  // skip it or leave that to its scanner.
  const std::string_view args = line.substr(keyword->name.size());
  std::string word;
  switch (keyword->action) {
    case Action::Unsupported: std::fputs(keyword->message, run_.console); break;
    case Action::FidoPrn: settings_.fidoprn = true; break;
    case Action::FidoTxt: settings_.fidotxt = true; break;
    case Action::NoFidoList: settings_.fidoprn = settings_.fidotxt = false; break;
    // Recognised so that the line does not end up as "Cannot decipher", but it changes nothing.
    case Action::Accepted: break;
    case Action::StyleGated: settings_.style = ListStyle::Gated; break;
    case Action::StyleComplete: settings_.style = ListStyle::Complete; break;
    case Action::Version6: settings_.version6 = true; break;
    case Action::Version5: settings_.version5 = true; break;
    case Action::TbbsList: settings_.tbbslist = true; break;
    case Action::QuilList: settings_.quillist = true; break;
    case Action::QuickBbsList: settings_.quickbbslist = true; break;
    case Action::Gate: read_address_entry(args, keyword->letter, false); break;
    case Action::Cm: read_address_entry(args, 0, true); break;
    case Action::Include: {
      std::string_view rest = skip_blanks(args);
      const std::string include_name(take_nonblank(rest));
      // Tested before the file is opened, so a file that includes itself is caught here instead of
      // recursing and holding one more stream open at each level.
      if (depth + 1 > kMaxIncludeDepth) {
        std::fprintf(run_.console, "Include files nested more than %d deep at line %d of '%s' - Exiting\n",
                     kMaxIncludeDepth, file.line_number, file.name.c_str());
        end_program(1);
      }
      // The outer stream stays open meanwhile, and its reading resumes at the line after the
      // include.
      read_file(include_name, std::nullopt, std::nullopt, depth + 1);
      std::fprintf(run_.console, "Continuing Processing on File '%s'\n", file.name.c_str());
      break;
    }
    case Action::Comments: settings_.comments = true; break;
    case Action::NoComments: settings_.comments = false; break;
    case Action::UseZone: settings_.usezone = true; break;
    case Action::Report: settings_.report = true; break;
    case Action::NoReport: settings_.report = false; break;
    // The setting is stored the other way round: dash clears nodash.
    case Action::Dash: settings_.nodash = false; break;
    case Action::NoDash: settings_.nodash = true; break;
    case Action::NoNodelist: settings_.nodelist_bbs = false; break;
    case Action::Nodelist: settings_.nodelist_bbs = true; break;
    // nouserlist, userlist and interlist set one shared mode, so the last of them in the file
    // wins.
    case Action::NoUserList: settings_.user_list = UserListMode::Off; break;
    case Action::UserList: settings_.user_list = UserListMode::OwnZone; break;
    case Action::InterList: settings_.user_list = UserListMode::AllZones; break;
    case Action::Node: {
      ConfigAddress address{settings_.my_zone, settings_.my_net, settings_.my_node};
      Scanner full(args);
      // Only a complete address such as "2:5020/10" sets the zone; anything less takes the short
      // form below.
      if (scan_full_address(full, address) == 3) {
        settings_.my_zone = address.zone;
        settings_.my_net = address.net;
        settings_.my_node = address.node;
      } else {
        // Without a full address the zone becomes -1. Net and node start again from their old
        // values because the failed scan may have overwritten its copy.
        settings_.my_zone = -1;
        address.net = settings_.my_net;
        address.node = settings_.my_node;
        Scanner short_form(args);
        // The result is ignored on purpose of the partial form: "node 5020" sets the net to 5020
        // and keeps the old node number.
        scan_net_node(short_form, address);
        settings_.my_net = address.net;
        settings_.my_node = address.node;
      }
      break;
    }
    case Action::Route: settings_.nodelist_fon = true; break;
    case Action::NoRoute: settings_.nodelist_fon = false; break;
    case Action::Country: {
      Scanner scanner(args);
      // Must come before the dial and cost sections, which take the code's text or length at the
      // moment they are read.
      if (scanner.word(word)) settings_.country_code = cut(word, kCountryCodeLimit);
      break;
    }
    case Action::MyList: {
      // The test for empty is needed because substr(1) throws on an empty view.
      Scanner scanner(args.empty() ? args : args.substr(1));  // the character after the keyword is skipped
      if (scanner.word(word)) add_list_file(word, false);
      break;
    }
    case Action::PvtList: {
      Scanner scanner(args);
      if (scanner.word(word)) add_list_file(word, true);
      break;
    }
    case Action::BinkdList: {
      // A path for binkd's include: kept as written, not upper-cased.
      Scanner scanner(args);
      if (scanner.word(word)) settings_.binkd_list = word;
      break;
    }
    case Action::MaxBaud: settings_.baud_limit = leading_number_wide(args); break;
    case Action::Phone:
      // The fill function reads the value behind the address and returns false when there is none;
      // read_valued_entry then adds nothing for that attempt.
      read_valued_entry(args, settings_.phones, [](Scanner& scanner, PhoneEntry& entry) {
        std::string phone;
        if (!scanner.word(phone)) return false;
        entry.phone = cut(phone, kConfigTextLimit);
        return true;
      });
      break;
    case Action::Password:
      read_valued_entry(args, settings_.passwords, [](Scanner& scanner, PasswordEntry& entry) {
        std::string password;
        if (!scanner.word(password)) return false;
        // Stored in lower case behind a "!" mark, so "SECRET" becomes "!secret". The mark counts
        // towards the length limit, and password_without_mark is what takes such a mark off again.
        entry.password = cut(dos::to_lower("!" + password), kConfigTextLimit);
        return true;
      });
      break;
    case Action::Baud:
      read_valued_entry(args, settings_.bauds,
                        [](Scanner& scanner, BaudEntry& entry) { return scanner.wide_number(entry.baud); });
      break;
    case Action::Dial: read_dial_section(file, args); break;
    case Action::Cost: read_cost_section(file, args); break;
  }
}

// igate, ogate, gate, hub and cm: zone:net/node, net/node or node. A line
// without any number adds nothing.
void ConfigReader::read_address_entry(std::string_view args, char letter, bool is_cm) {
  ConfigAddress address;
  Scanner full(args);
  if (scan_full_address(full, address) != 3) {
    // Starts afresh because the failed scan has put the first number in the zone: for "100/5" it
    // holds 100, which is really the net.
    address = ConfigAddress{settings_.my_zone, 0, 0};
    Scanner short_form(args);
    const int read = scan_net_node(short_form, address);
    if (read == 0) return;
    if (read == 1) {
      // A lone number is a node in this system's net: "hub 50" was read as net 50 and becomes node
      // 50. The node has to be copied before the net is overwritten.
      address.node = address.net;
      address.net = settings_.my_net;
    }
  }
  if (is_cm) {
    settings_.cms.push_back(CmEntry{address});
  } else {
    settings_.gates.push_back(GateEntry{address, letter});
  }
}

// phone, password and baud: zone:net/node value or net/node value (the zone is
// then this system's). A line whose address or value cannot be read whole
// adds nothing.
template <typename Entry, typename Fill>
void ConfigReader::read_valued_entry(std::string_view args, std::vector<Entry>& list, Fill fill) {
  Entry entry;
  Scanner full(args);
  // The fill function runs only after a complete address and carries on with the same scanner, so
  // it starts right behind the node number.
  if (scan_full_address(full, entry.address) == 3 && fill(full, entry)) {
    list.push_back(entry);
    return;
  }
  // Clears what the first attempt left in the entry. For "100/5 value" that attempt put 100 in the
  // zone, while the second reads net 100, node 5 and then the value. A full address without a
  // value fails here too: "2:5020/10" gives only 2 before the missing slash, and the line is
  // dropped.
  entry = Entry{};
  entry.address.zone = settings_.my_zone;
  Scanner short_form(args);
  if (scan_net_node(short_form, entry.address) == 2 && fill(short_form, entry)) list.push_back(entry);
}

void ConfigReader::read_dial_section(OpenFile& file, std::string_view dial_text) {
  const std::string kept(dial_text);  // the line buffer is reused below
  std::string line;
  while (read_line(file, line)) {
    std::string_view rest = skip_blanks(strip_comment(line));
    if (rest.empty()) continue;
    // Tested after leading blanks are skipped, so an indented "end" closes this section, unlike in
    // the cost section.
    if (begins_with(rest, "end")) break;
    DialRule rule;
    // A line "1-408- 9,/99" gives match "1-408-" with length 6, prefix "9," and suffix "99". The
    // length is taken after the cut, so it agrees with the stored text.
    rule.match = cut(take_nonblank(rest), kConfigTextLimit);
    rule.match_length = rule.match.size();
    rest = skip_blanks(rest);
    bool at_slash = false;
    rule.prefix = cut(take_dial_part(rest, at_slash), kConfigTextLimit);
    // The suffix must touch the slash: in "9,/ 99" the blank makes it empty.
    if (at_slash) rule.suffix = cut(take_nonblank(rest), kConfigTextLimit);
    settings_.dial_rules.push_back(rule);
  }

  // The closing rule carries a flag in place of a match text and is pushed after the rules of the
  // section. Its length and prefix are fixed now, so a later country line does not change them.
  DialRule catch_all;
  catch_all.match_is_country_code = true;
  catch_all.match_length = settings_.country_code.size();
  std::string_view rest = skip_blanks(kept);
  bool at_slash = false;
  catch_all.prefix = cut(std::string(take_dial_part(rest, at_slash)) + settings_.country_code, kConfigTextLimit);
  if (at_slash) catch_all.suffix = cut(take_nonblank(rest), kConfigTextLimit);
  settings_.dial_rules.push_back(catch_all);

  rest = skip_blanks(rest);
  // This call sets at_slash anew, so the slash of the first pair does not count for the second.
  // Both international settings are replaced by each dial section, becoming empty when the text is
  // missing, whereas dial_rules keeps growing.
  settings_.international_prefix = cut(take_dial_part(rest, at_slash), kConfigTextLimit);
  settings_.international_suffix = at_slash ? cut(take_nonblank(rest), kConfigTextLimit) : std::string();
}

// Adds a rule for each line up to "end" or the end of the file, then a closing rule for the own
// country. The first number of the cost line is also the cost of rules that give none.
void ConfigReader::read_cost_section(OpenFile& file, std::string_view cost_text) {
  // The cost line: the cost of this system's own country, then the default.
  const std::string kept(cost_text);
  const auto read_cost_line = [&](std::int16_t& own_country_cost) {
    Scanner scanner(kept);
    // The default is tried only once the first number was read, so a cost line without numbers
    // leaves default_cost as it was.
    if (scanner.number(own_country_cost)) scanner.number(settings_.default_cost);
  };
  // Stays 0 when the cost line has no number, and has to be read before the rules that borrow it.
  std::int16_t own_country_cost = 0;
  read_cost_line(own_country_cost);

  std::string line;
  while (read_line(file, line)) {
    const std::string_view uncommented = strip_comment(line);
    if (begins_with(uncommented, "end")) break;  // only in the first column
    std::string_view rest = skip_blanks(uncommented);
    if (rest.empty()) continue;
    CostRule rule;
    rule.match = cut(take_nonblank(rest), kConfigTextLimit);
    rule.match_length = rule.match.size();
    Scanner scanner(rest);
    // With an own country cost of 3, "1-800-" costs 3, "1-800- 7" costs 7 with a second cost of 0,
    // and "1-800- 7 5" costs 7 with a second cost of 5.
    if (!scanner.number(rule.cost)) {
      rule.cost = own_country_cost;
    } else if (!scanner.number(rule.second_cost)) {
      rule.second_cost = 0;
    }
    settings_.cost_rules.push_back(rule);
  }

  read_cost_line(own_country_cost);
  CostRule catch_all;
  catch_all.match_is_country_code = true;
  catch_all.match_length = settings_.country_code.size();
  catch_all.cost = own_country_cost;
  settings_.cost_rules.push_back(catch_all);
}

}  // namespace

void read_configuration(Run& run, const std::string& file_name, const std::optional<std::string>& first_added,
                        const std::optional<std::string>& second_added) {
  ConfigReader(run).read_file(file_name, first_added, second_added, 0);
  // Done once, after the includes have returned, when the lists are complete; it also runs when
  // the file could not be opened.
  run.settings.build_lookup_indexes();
}

}  // namespace grimvale
