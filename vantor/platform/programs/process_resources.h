// What the running process holds, for tests that look for leaks: open
// handles (descriptors on POSIX), threads and resident memory.
#pragma once

namespace vantor::platform::programs {

int openHandles();  // -1 when unknown
int threadCount();  // -1 when unknown
long residentKiB(); // -1 when unknown

// Whether the process can be made to run out of handles: POSIX has a limit
// of open descriptors; Windows has none a process can lower.
bool openHandlesCanBeLimited();
// Lowers the limit to `limit` and opens handles until none is left, so
// that the next socket cannot be made. Only where openHandlesCanBeLimited().
void useUpOpenHandles(int limit);

} // namespace vantor::platform::programs
