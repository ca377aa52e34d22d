// What the test process holds: open handles (descriptors on POSIX, the
// handles sockets are on Windows), threads and resident memory.
#pragma once

#include "vantor/platform/programs/process_resources.h"

namespace reliability {

inline int openDescriptors() { return vantor::platform::programs::openHandles(); }
inline int threads() { return vantor::platform::programs::threadCount(); }
inline long residentKiB() { return vantor::platform::programs::residentKiB(); }

} // namespace reliability
