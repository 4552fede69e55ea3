// Placeholder bodies until the listing writers are written: the run driver
// creates NODELIST.PRN and NODELIST.TXT, which stay empty.
#include "grimvale/listings.h"

#include "grimvale/run.h"

namespace grimvale {

void listing_header_line(Run&, std::string_view, bool) {}
void listing_comment_line(Run&, std::string_view) {}
void write_prn_line(Run&, const NodeEntry&) {}
void write_txt_line(Run&, const NodeEntry&) {}

}  // namespace grimvale
