#include "grimvale/text_lists.h"

#include <algorithm>

#include "common/ascii.h"
#include "grimvale/line_builder.h"
#include "grimvale/run.h"

namespace grimvale {

void apply_text_list_changes(const Run& run, NodeEntry& entry) {
  if (run.out.bbs.is_open() && run.settings.nodash) entry.phone.erase('-');
  if (run.out.fon.is_open()) entry.flags.upper_in_place();
}

void write_bbs_line(Run& run, const NodeEntry& entry) {
  TextOutput& out = run.out.bbs;
  if (!out.is_open()) return;
  // "%s%d %d %d %s %s %s\n": label, number, cost, baud, name, phone, location.
  LineBuilder line;
  line.text(entry.label).number(entry.number).character(' ').number(entry.cost).character(' ');
  line.number(entry.baud).character(' ').text(entry.system_name).character(' ').text(entry.phone);
  line.character(' ').text(entry.location).character('\n');
  out.write_line(line.view());
}

void write_fon_line(Run& run, const NodeEntry& entry, const ListContext& context) {
  TextOutput& out = run.out.fon;
  if (!out.is_open()) return;
  // "%4d %4d %3s %3s %3s %4d %c %s\n": net, node, phone groups, baud, route
  // letter, flags or "-".
  LineBuilder line;
  line.number(context.net, 4).character(' ').number(entry.node, 4).character(' ');
  line.right(entry.country_part, 3).character(' ').right(entry.area_part, 3).character(' ');
  line.right(entry.exchange_part, 3).character(' ').number(entry.baud, 4).character(' ');
  line.character(entry.route).character(' ').text(entry.flags.empty() ? std::string_view("-") : entry.flags.view());
  line.character('\n');
  out.write_line(line.view());
}

}  // namespace grimvale
