// A shared library (a DLL on Windows) loaded at run time, the way a plug-in
// host loads one, and unloaded when asked.
#pragma once

#include <string>

namespace vantor::platform::programs {

class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path); // loaded() tells whether it worked
    ~SharedLibrary() { unload(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    // The address of an exported name, or null.
    void* symbol(const char* name) const;
    void unload();

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace vantor::platform::programs
