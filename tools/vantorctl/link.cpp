#include "link.h"

#include "failure.h"
#include "numbers.h"
#include "output.h"

#include "merrow/merrow.h"
#include "vantor/platform/programs/host_lookup.h"
#include "vantor/platform/programs/library_log.h"
#include "vantor/vantor.h"

#include <optional>
#include <utility>

namespace vantorctl {

std::optional<std::string> resolvedHost(const std::string& host, std::string& error)
{
    // The resolver reads "010.0.0.1" as 8.0.0.1 and "127.1" as 127.0.0.1; an
    // address in numbers is read here, decimal as every other number.
    bool numeric = false;
    std::string reason;
    const std::optional<std::string> dotted = numericHost(host, numeric, reason);
    if (numeric) {
        if (!dotted)
            error = "--host: " + reason;
        return dotted;
    }
    std::string address;
    if (!vantor::platform::programs::lookUpIpv4(host, address, reason)) {
        error = "--host: no IPv4 address for '" + host + "' (" + reason + ")";
        return std::nullopt;
    }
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
    return options.delayMs * kDelayUnitsPerMs;
}

} // namespace vantorctl
