// Opening and closing a connection the way a host does: the settings first,
// then the connect, and a close when the command ends. The standard codes go
// through libvantor's connection, soft elements through libmerrow's link.
#pragma once

#include "shared_options.h"

#include <optional>
#include <string>

namespace vantorctl {

// The dotted IPv4 address of --host (a name is looked up, an address in
// numbers is read as numericHost reads it); nothing, with a message naming
// the option, when it has none.
std::optional<std::string> resolveHost(const std::string& host, std::string& error);

enum class Library { Vantor, Merrow };

class Link {
public:
    // Connects; connected() tells whether it worked.
    Link(Library library, const ConnectionOptions& options, const std::string& address);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool connected() const { return connected_; }

private:
    Library library_;
    int conn_;
    bool connected_ = false;
};

// "127.0.0.1:1502"
std::string describeEndpoint(const ConnectionOptions& options);

// Says that the connect failed, with the libraries' reason, and gives the
// exit code of a failed exchange.
int reportConnectFailure(const ConnectionOptions& options);

} // namespace vantorctl
