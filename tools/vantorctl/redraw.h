// The escape sequences that redraw a block of lines in place on a terminal.
// Pure function.
#pragma once

#include <string>
#include <vector>

namespace vantorctl {

// Redraws `lines` over a block of `drawn` lines that the cursor has just
// left below: up to its first line, each line cleared and written, lines
// left over from a longer block cleared.
std::string redrawText(const std::vector<std::string>& lines, int drawn);

} // namespace vantorctl
