#include "vantor/platform/programs/broken_pipe.h"

namespace vantor::platform::programs {

// A write to a pipe or socket whose reader has gone returns an error on
// Windows; no signal ends the process.
void ignoreBrokenPipes() {}

} // namespace vantor::platform::programs
