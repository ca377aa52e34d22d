// Whether the system loader's lock of this process can still be taken. An
// unload that ends a thread while it waits for that lock leaves the lock
// counting a waiter that is gone: nobody holds it, yet every try to take it
// fails, and every wait for it lasts its full time-out or for ever.
#pragma once

namespace reliability {

// True when a try to take the loader's lock succeeds within `boundMs` (the
// process's own threads may hold it for moments while they begin or end).
bool loaderLockTakable(int boundMs);

} // namespace reliability
