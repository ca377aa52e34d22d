// A live view's terminal: whether standard output is one that the view may
// redraw in place, and the writing of the redraw's controls to it.
#pragma once

#include <string>

namespace vantor::platform::programs {

// True when standard output is a terminal that a redraw can move over: a
// POSIX terminal, or a Windows console. False for a pipe, a file or NUL.
bool liveTerminalOnStandardOutput();

// Writes text with the few ANSI controls a redraw uses (ESC [ n A: cursor up
// n lines; ESC [ 2 K: clear the line; ESC [ ? 25 l and h: hide and show the
// cursor; CR; LF) to that terminal, after what standard output holds. A POSIX
// terminal takes them as they are. A Windows console gets them as console
// calls, which every Windows console follows, also one without
// virtual-terminal mode (Wine's, Windows before 10).
void writeToTerminal(const std::string& text);

} // namespace vantor::platform::programs
