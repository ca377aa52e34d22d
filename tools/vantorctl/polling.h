// Repeating until interrupted: the user's interrupt (SIGINT and SIGTERM; on
// Windows the console's Ctrl-C and Ctrl-Break) ends a poll or a tail at its
// next pause instead of killing the process in the middle of an exchange.
#pragma once

#include <chrono>

namespace vantorctl {

void catchInterrupt();
bool interrupted();

// Sleeps in short steps; false as soon as an interrupt came.
bool pauseUnlessInterrupted(std::chrono::milliseconds length);

} // namespace vantorctl
