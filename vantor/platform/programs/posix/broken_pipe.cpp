#include "vantor/platform/programs/broken_pipe.h"

#include <csignal>

namespace vantor::platform::programs {

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace vantor::platform::programs
