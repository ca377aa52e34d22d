// A program that writes to pipes and sockets whose reader may leave first
// (a metrics reader, a shell pipe closed early) must see that as a failed
// write, not be ended by it.
#pragma once

namespace vantor::platform::programs {

// From now on a write to a pipe or socket nobody reads fails with an error
// instead of ending the process. POSIX: SIGPIPE is ignored. Windows raises
// no signal for it, so there is nothing to do.
void ignoreBrokenPipes();

} // namespace vantor::platform::programs
