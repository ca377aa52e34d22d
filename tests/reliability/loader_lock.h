// The system loader's lock of this process, as a host's code meets it. An
// unload that ends a thread while it waits for that lock leaves the lock
// counting a waiter that is gone: nobody holds it, yet every try to take it
// fails, and every wait for it lasts its full time-out or for ever. A host
// may also call the library while it holds that lock itself (from its own
// DllMain) or while another of its threads does.
#pragma once

namespace reliability {

// True when a try to take the loader's lock succeeds within `boundMs` (the
// process's own threads may hold it for moments while they begin or end).
bool loaderLockTakable(int boundMs);

// Holds the loader's lock in the constructing thread for its lifetime, as
// the loader does around a DllMain. Where the system has no such lock it
// holds nothing.
class LoaderLockHold {
public:
    LoaderLockHold();
    ~LoaderLockHold();
    LoaderLockHold(const LoaderLockHold&) = delete;
    LoaderLockHold& operator=(const LoaderLockHold&) = delete;

private:
    unsigned long long cookie_ = 0;
    bool held_ = false;
};

} // namespace reliability
