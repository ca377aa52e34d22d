// An object built in place in static storage and never destroyed.
//
// The library's unload hook runs after the C++ static destructors at process
// exit, and it still uses the table's locks and the worker registry, so
// these must outlive every destructor. Held in the library's own storage
// rather than allocated, they also leave nothing behind when the library is
// unloaded from a process that goes on running.
#pragma once

#include <new>
#include <utility>

namespace vantor::core {

template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace vantor::core
