/*
 * Shows a block of lines again and again, in place on a live terminal and one after another
 * elsewhere. On a terminal the cursor stays hidden for as long as the object lives.
 */
#include "screen.h"

#include "redraw.h"

#include "vantor/platform/programs/terminal_output.h"

#include <algorithm>
#include <cstdio>

namespace vantorctl {

namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

} // namespace

LiveBlock::LiveBlock() : inPlace_(vantor::platform::programs::liveTerminalOnStandardOutput())
{
    if (inPlace_)
        vantor::platform::programs::writeToTerminal(kHideCursor);
}

LiveBlock::~LiveBlock()
{
    if (inPlace_)
        vantor::platform::programs::writeToTerminal(kShowCursor);
    std::fflush(stdout);
}

void LiveBlock::show(const std::vector<std::string>& lines)
{
    if (inPlace_) {
        vantor::platform::programs::writeToTerminal(redrawText(lines, drawn_));
        // Keeps the tallest height so far: 5 lines and then 3 leave 5 for the next redraw.
        drawn_ = std::max(drawn_, static_cast<int>(lines.size()));
    } else {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

} // namespace vantorctl
