/*
 * Lays out one refresh as lines of text, trying the full axis table first and the compact one when
 * the result is too tall. Either table passes through screenOf, which adds the heading, status, Y
 * blocks and queued writes around it and wraps the result. Image values are read behind a check of
 * live(), and a dash or a shorter line stands in for them otherwise.
 */
#include "watch_screen.h"

#include <cstdio>

namespace vantorctl {

namespace {

// Raw registers shown after the position, from offset 2 of the block.
constexpr int kFirstRawOffset = 2;
// A row takes 23 characters up to the position and 7 for each register, so six end at column 65; a
// ninth would pass 80 and make the rows wrap.
constexpr int kRawShown = 6;
// Registers of each Y block shown on a line.
constexpr int kYShown = 8;
// Axis columns of the compact layout.
constexpr int kCompactColumns = 3;
constexpr const char* kNoData = "-";

// The parameters widen a caller's int to the long long that %lld needs. A format with one
// placeholder ignores `b`.
std::string formatted(const char* format, long long a, long long b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Text wider than the column comes back whole: the row shifts, but no digit is lost.
std::string padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool live(const WatchFrame& frame) { return frame.link.kind == LinkKind::Live; }

std::vector<std::string> axisLines(const WatchFrame& frame)
{
    std::string columns = "AXIS  ADDR     POSITION";
    for (int offset = kFirstRawOffset; offset < kFirstRawOffset + kRawShown; ++offset)
        columns += padded("+" + std::to_string(offset), 7);
    std::vector<std::string> lines = {columns};
    for (int axis = 0; axis < frame.axes; ++axis) {
        // frame.axes must not exceed the layout's axis blocks, since the index is not checked.
        const ImageBlock& block = frame.layout.axes[static_cast<std::size_t>(axis)];
        std::string line = formatted("%4lld  %4lld", axis, block.address);
        if (!live(frame)) {
            // 13 is the width of the position field below, so the dash ends under the heading's
            // last letter.
            lines.push_back(line + padded(kNoData, 13));
            continue;
        }
        line += formatted("  %11lld", axisPosition(frame.main, frame.layout.axes, axis));
        for (int offset = kFirstRawOffset; offset < kFirstRawOffset + kRawShown; ++offset)
            line += formatted("  %5lld", imageRegister(frame.main, frame.layout.axes, axis, offset));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> compactAxisLines(const WatchFrame& frame)
{
    // Rounded up so that a partly filled row counts: 30 axes give 10 rows, 4 axes give 2.
    const int rows = (frame.axes + kCompactColumns - 1) / kCompactColumns;
    std::string columns;
    for (int column = 0; column < kCompactColumns && column < frame.axes; ++column)
        columns += std::string(column ? "    " : "") + "AX  ADDR     POSITION";
    std::vector<std::string> lines = {columns};
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < kCompactColumns; ++column) {
            // Axes run down the columns: with 10 rows, row 2 shows axes 2, 12 and 22.
            const int axis = column * rows + row;
            if (axis >= frame.axes)
                break;
            const ImageBlock& block = frame.layout.axes[static_cast<std::size_t>(axis)];
            const std::string position =
                live(frame) ? std::to_string(axisPosition(frame.main, frame.layout.axes, axis)) : kNoData;
            // A cell is 21 characters, as its heading is; three with two gaps of 4 make 71.
            line += std::string(column ? "    " : "") + formatted("%2lld  %4lld", axis, block.address) + " " +
                    padded(position, 12);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> yAndWriteLines(const WatchFrame& frame)
{
    std::vector<std::string> lines;
    for (std::size_t block = 0; block < frame.layout.y.size(); ++block) {
        std::string line = formatted("Y     %4lld ", frame.layout.y[block].address);
        for (int offset = 0; offset < kYShown && live(frame); ++offset)
            line += formatted(" %5lld", imageRegister(frame.y, frame.layout.y, static_cast<int>(block), offset));
        lines.push_back(live(frame) ? line : line + " " + kNoData);
    }
    for (const QueuedWrite& write : frame.writes) {
        // Nothing here means either an untrusted image or an address outside the blocks; the text
        // below asks live() again to tell them apart.
        const std::optional<std::uint16_t> now =
            live(frame) ? registerAt(frame.main, frame.y, frame.layout, write.address) : std::nullopt;
        lines.push_back("[" + std::to_string(write.address) + "]  " +
                        (now ? std::to_string(*now) : std::string(live(frame) ? "not in the image" : kNoData)) +
                        "  (set " + std::to_string(write.value) + ")");
    }
    return lines;
}

// Every line at most kScreenColumns wide: a terminal that wrapped one itself
// would leave the redraw a line short, and the heading would scroll away.
std::vector<std::string> screenOf(const WatchFrame& frame, const std::vector<std::string>& axes)
{
    std::vector<std::string> logical = {frame.heading, statusLine(frame.link)};
    logical.insert(logical.end(), axes.begin(), axes.end());
    for (const std::string& line : yAndWriteLines(frame))
        logical.push_back(line);
    logical.push_back("Ctrl-C ends");
    std::vector<std::string> lines;
    // Wrapping comes before watchScreen counts, so a long status line counts as the rows it really
    // takes.
    for (const std::string& line : logical)
        for (const std::string& part : wrapped(line, kScreenColumns))
            lines.push_back(part);
    return lines;
}

} // namespace

std::vector<std::string> watchScreen(const WatchFrame& frame)
{
    std::vector<std::string> full = screenOf(frame, axisLines(frame));
    // With two Y blocks, no writes and nothing wrapped, 12 axes make 18 lines and stay full; 30
    // make 36 and go compact, at 16.
    if (full.size() <= kScreenRows)
        return full;
    return screenOf(frame, compactAxisLines(frame));
}

} // namespace vantorctl
