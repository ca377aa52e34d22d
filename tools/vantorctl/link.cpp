/*
 * Opens a connection through either library behind one Link type, and closes it when the Link is
 * destroyed. openLink resolves the host, then constructs the Link, whose constructor applies the
 * timeout and delay and connects. The caller gets either an open link or an exit code whose
 * message has already been printed.
 */
#include "link.h"

#include "failure.h"
#include "host_address.h"
#include "output.h"

#include "merrow/merrow.h"
#include "vantor/platform/programs/library_log.h"
#include "vantor/vantor.h"

#include <optional>
#include <utility>

namespace vantorctl {

std::optional<std::string> resolvedHost(const std::string& host, std::string& error)
{
    std::string reason;
    const std::optional<std::string> address = hostAddress(host, reason);
    if (!address)
        error = "--host: " + reason;
    return address;
}

namespace {

ExitCode reportConnectFailure(const ConnectionOptions& options)
{
    const std::string reason = failureReason();
    printError("cannot connect to " + describeEndpoint(options) + (reason.empty() ? "" : " (" + reason + ")") +
               "; the log of each attempt: " + vantor::platform::programs::libraryLogPath());
    return kExitExchangeFailed;
}

} // namespace

// The two libraries take the connection number at opposite ends of their argument lists, and
// success is exactly 1 for one and any nonzero value for the other.
Link::Link(Library library, const ConnectionOptions& options, const std::string& address)
        : library_(library), conn_(options.conn)
{
    const int delay = libraryDelay(options);
    if (library_ == Library::Vantor) {
        mbtcpSetTimeout(conn_, options.timeoutMs);
        mbtcpSetDelay(conn_, delay);
        connected_ = mbtcpConnectString(conn_, options.port, address.c_str()) == 1;
    } else {
        Set_ETH_TimeOut(options.timeoutMs, conn_);
        Set_ETH_Delay(delay, conn_);
        connected_ = Init_ETH_String(address.c_str(), conn_, options.port) != 0;
    }
}

// Runs after a failed connect too, since it does not look at connected_.
Link::~Link()
{
    if (library_ == Library::Vantor)
        mbtcpClose(conn_);
    else
        Exit_ETH(conn_);
}

OpenedLink openLink(Library library, const ConnectionOptions& options)
{
    OpenedLink opened;
    std::string error;
    const std::optional<std::string> address = resolvedHost(options.host, error);
    if (!address) {
        printError(error);
        opened.failure = kExitUsage;
        return opened;
    }
    opened.address = *address;
    auto link = std::make_unique<Link>(library, options, *address);
    // On failure the Link lives until this function returns, so the reason is read before the
    // destructor's close call can disturb the last error.
    if (link->connected())
        opened.link = std::move(link);
    else
        opened.failure = reportConnectFailure(options);
    return opened;
}

std::string describeEndpoint(const ConnectionOptions& options)
{
    return options.host + ":" + std::to_string(options.port);
}

int libraryDelay(const ConnectionOptions& options)
{
    constexpr int kDelayUnitsPerMs = 1000;
    // A delay of 5 ms becomes 5000.
    return options.delayMs * kDelayUnitsPerMs;
}

} // namespace vantorctl
