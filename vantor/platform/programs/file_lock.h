// Holding a file so that nobody else may write it meanwhile: a lock of the
// file as a whole on POSIX, a handle that shares nothing on Windows.
#pragma once

#include <string>

namespace vantor::platform::programs {

class ExclusiveFileHold {
public:
    explicit ExclusiveFileHold(const std::string& path); // held() tells whether it worked
    ~ExclusiveFileHold();
    ExclusiveFileHold(const ExclusiveFileHold&) = delete;
    ExclusiveFileHold& operator=(const ExclusiveFileHold&) = delete;

    bool held() const { return held_; }

private:
    long long handle_ = -1;
    bool held_ = false;
};

} // namespace vantor::platform::programs
