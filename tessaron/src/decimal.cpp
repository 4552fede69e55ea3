/*
 * Reads decimal numbers with the shared parser, accepting leading blanks and tabs.
 */
#include "tessaron/decimal.h"

#include "common/command_args.h"

namespace tessaron {

std::int32_t parse_decimal(std::string_view text) { return dos::decimal_value(text, dos::LeadingSpace::kBlankAndTab); }

}  // namespace tessaron
