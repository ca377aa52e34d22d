/*
 * Builds the text that redraws a block; writing it out is left to the caller.
 */
#include "redraw.h"

namespace vantorctl {

std::string redrawText(const std::vector<std::string>& lines, int drawn)
{
    const std::string clearLine = "\x1b[2K";
    std::string text;
    if (drawn > 0)
        text += "\x1b[" + std::to_string(drawn) + "A\r";
    for (const std::string& line : lines)
        text += clearLine + line + "\n";
    // With 2 lines over 4 drawn, two blank lines follow.
    for (int extra = static_cast<int>(lines.size()); extra < drawn; ++extra)
        text += clearLine + "\n";
    return text;
}

} // namespace vantorctl
