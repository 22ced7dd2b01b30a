#pragma once

#include <string>
#include <string_view>

namespace zelvor {

// Text from outside (nicknames, forum names, pages) made safe to print on a terminal: control
// characters (C0, DEL, C1) could move the cursor or clear the screen, and the bidirectional
// overrides and isolates could show a line in another order than it has. Each is written as an
// escape instead: "\t", "\r", "\n", "\x1b", "\u0085", "\u202e"; so are bytes that are not UTF-8.
// One line stays one line, unless keepLines lets line feeds and tabs through (a page shown
// whole).
std::string TerminalSafe(std::string_view utf8, bool keepLines = false);

}  // namespace zelvor
