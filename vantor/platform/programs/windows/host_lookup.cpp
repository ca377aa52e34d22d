#include "vantor/platform/programs/host_lookup.h"

#include <winsock2.h> // before the rest of Windows' headers
#include <ws2tcpip.h>

namespace vantor::platform::programs {

namespace {

// The resolver is Winsock's: it wants the socket layer started, whatever the
// libraries the program loaded did.
class SocketLayer {
public:
    SocketLayer() : started_(WSAStartup(MAKEWORD(2, 2), &data_) == 0) {}
    ~SocketLayer()
    {
        if (started_)
            WSACleanup();
    }
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

    bool started() const { return started_; }

private:
    WSADATA data_{};
    bool started_;
};

} // namespace

bool lookUpIpv4(const std::string& host, std::string& dotted, std::string& reason)
{
    const SocketLayer sockets;
    if (!sockets.started()) {
        reason = "the socket layer did not start";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        // The system's sentence, without its closing full stop and blanks.
        reason = ::gai_strerrorA(status);
        while (!reason.empty() &&
               (reason.back() == ' ' || reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    dotted = text;
    return true;
}

} // namespace vantor::platform::programs
