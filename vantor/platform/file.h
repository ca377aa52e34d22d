// The log's file services: an append-only file that no other writer holds
// while it is open, its length, and deletion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::platform {

// An exclusively held file opened for appending, created when missing.
// Another holder (a thread or process with the file open through this class)
// makes the open fail instead of waiting, as does a holder that removed the
// file meanwhile.
class ExclusiveAppendFile {
public:
    explicit ExclusiveAppendFile(const std::string& path);
    ~ExclusiveAppendFile();
    ExclusiveAppendFile(const ExclusiveAppendFile&) = delete;
    ExclusiveAppendFile& operator=(const ExclusiveAppendFile&) = delete;

    bool isOpen() const { return handle_ != kClosed; }
    // Why the open failed: the system's error when the file could not be
    // opened or created (a folder without write permission, a missing
    // folder); 0 when it is open or only held by another writer.
    int openError() const { return openError_; }
    std::int64_t length() const;          // -1 when unknown
    bool write(const std::string& bytes); // appends at the end
    void close();

private:
    static constexpr std::intptr_t kClosed = -1;
    bool stillNamedBy(const std::string& path) const;

    std::intptr_t handle_ = kClosed; // the system's descriptor or handle
    int openError_ = 0;
};

bool removeFile(const std::string& path);

} // namespace vantor::platform
