// Names from the network as tessaron's lines show them. Cron mails these
// lines, so a bundle or member name must not be able to end a line, forge
// one, move the cursor or switch a terminal's mode: every line that names
// something from the network shows it through printable().
#pragma once

#include <string>
#include <string_view>

namespace tessaron {

// The text with printable ASCII and well-formed UTF-8 characters as they are,
// and every other byte as \xNN (upper-case hex): control characters (C0, DEL,
// C1), the characters that change the direction or the lines of the text,
// and bytes that are no valid UTF-8 (a stray, overlong or cut-short sequence,
// a surrogate, a value past U+10FFFF).
std::string printable(std::string_view text);

}  // namespace tessaron
