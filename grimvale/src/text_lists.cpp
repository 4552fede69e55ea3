#include "grimvale/text_lists.h"

#include <algorithm>

#include "common/ascii.h"
#include "grimvale/run.h"

namespace grimvale {

void write_bbs_line(Run& run, NodeEntry& entry) {
  std::FILE* out = run.out.bbs.stream();
  if (out == nullptr) return;
  if (run.settings.nodash) std::erase(entry.phone, '-');
  std::fprintf(out, "%s%d %d %d %s %s %s\n", entry.label.c_str(), entry.number, entry.cost, entry.baud,
               entry.system_name.c_str(), entry.phone.c_str(), entry.location.c_str());
}

void write_fon_line(Run& run, NodeEntry& entry, const ListContext& context) {
  std::FILE* out = run.out.fon.stream();
  if (out == nullptr) return;
  dos::upper_in_place(entry.flags);
  std::fprintf(out, "%4d %4d %3s %3s %3s %4d %c %s\n", context.net, entry.node, entry.country_part.c_str(),
               entry.area_part.c_str(), entry.exchange_part.c_str(), entry.baud, entry.route,
               entry.flags.empty() ? "-" : entry.flags.c_str());
}

}  // namespace grimvale
