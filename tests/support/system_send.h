// For test programs that stand in for the system's send (they define their
// own extern "C" send): the system's own send, to hand the bytes on to.
#pragma once

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace testsupport {

inline ssize_t systemSend(int socket, const void* data, size_t length, int flags)
{
    using Send = ssize_t (*)(int, const void*, size_t, int);
    static const Send next = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "send"));
    return next(socket, data, length, flags);
}

} // namespace testsupport
