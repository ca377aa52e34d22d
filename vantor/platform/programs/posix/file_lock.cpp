#include "vantor/platform/programs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantor::platform::programs {

ExclusiveFileHold::ExclusiveFileHold(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    handle_ = fd;
    held_ = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

ExclusiveFileHold::~ExclusiveFileHold()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

} // namespace vantor::platform::programs
