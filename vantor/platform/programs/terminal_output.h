// Whether standard output is a terminal that a live view may redraw in place.
#pragma once

namespace vantor::platform::programs {

// True when standard output is a terminal that follows ANSI cursor movement
// (on a Windows console, once its virtual-terminal mode is turned on, which
// this does); false for a pipe, a file or a console without that mode.
bool ansiTerminalOnStandardOutput();

} // namespace vantor::platform::programs
