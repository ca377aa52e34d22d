#include "loader_lock.h"

namespace reliability {

// The dynamic loader here ends no thread of the process, and no thread
// needs its lock to begin or end.
bool loaderLockTakable(int) { return true; }

LoaderLockHold::LoaderLockHold() = default;
LoaderLockHold::~LoaderLockHold() = default;

} // namespace reliability
