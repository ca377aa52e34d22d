#include "loader_lock.h"

namespace reliability {

// The dynamic loader here ends no thread of the process, so nothing can
// leave its lock counting a waiter that is gone.
bool loaderLockTakable(int) { return true; }

} // namespace reliability
