#include "vantor/platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::platform {

namespace {
int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }
} // namespace

ExclusiveAppendFile::ExclusiveAppendFile(const std::string& path)
{
    handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (descriptor(handle_) < 0) {
        openError_ = errno;
        handle_ = kClosed;
        return;
    }
    if (descriptor(handle_) >= 0 && (::flock(descriptor(handle_), LOCK_EX | LOCK_NB) != 0 || !stillNamedBy(path)))
        close();
}

// A writer that held the file may have removed it (to start it anew) between
// our open and our lock: what we hold is then no longer the file of that name,
// and a line written to it would be lost while reported as written.
bool ExclusiveAppendFile::stillNamedBy(const std::string& path) const
{
    struct stat held {
    }, named{};
    return ::fstat(descriptor(handle_), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

ExclusiveAppendFile::~ExclusiveAppendFile() { close(); }

std::int64_t ExclusiveAppendFile::length() const
{
    struct stat info {};
    if (descriptor(handle_) < 0 || ::fstat(descriptor(handle_), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool ExclusiveAppendFile::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (descriptor(handle_) >= 0 && done < bytes.size()) {
        ssize_t n = ::write(descriptor(handle_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return descriptor(handle_) >= 0;
}

void ExclusiveAppendFile::close()
{
    if (descriptor(handle_) >= 0)
        ::close(descriptor(handle_)); // closing the descriptor releases the lock
    handle_ = kClosed;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

} // namespace vantor::platform
