// A block of lines that a live view redraws: on a terminal in place, with
// ANSI cursor movement over the block it drew last; elsewhere (a pipe, a
// file) each refresh is printed after the one before.
#pragma once

#include <string>
#include <vector>

namespace vantorctl {

class LiveBlock {
public:
    // In place when standard output is a terminal.
    LiveBlock();
    // Gives the cursor back on a terminal.
    ~LiveBlock();
    LiveBlock(const LiveBlock&) = delete;
    LiveBlock& operator=(const LiveBlock&) = delete;

    void show(const std::vector<std::string>& lines);

private:
    bool inPlace_;
    int drawn_ = 0; // lines of the last block on the terminal
};

} // namespace vantorctl
