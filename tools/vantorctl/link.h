// Opening and closing a connection the way a host does: the settings first,
// then the connect, and a close when the command ends. The standard codes go
// through libvantor's connection, soft elements through libmerrow's link.
#pragma once

#include "exit_codes.h"
#include "shared_options.h"

#include <memory>
#include <optional>
#include <string>

namespace vantorctl {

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

// A subcommand's connection, open, or the exit code of why it is not, its
// message printed.
struct OpenedLink {
    std::unique_ptr<Link> link; // none when it failed
    std::string address;        // dotted IPv4, the one --host named
    ExitCode failure = kExitSuccess;
};

// Resolves --host (a name is looked up, an address in numbers is read as
// numericHost reads it) and connects. A host with no IPv4 address is a usage
// error and nothing is tried; a failed connect is a failed exchange, said
// with the libraries' reason.
OpenedLink openLink(Library library, const ConnectionOptions& options);

// --host as the libraries take it: a name looked up, an address in numbers
// read as numericHost reads it; nothing, with the usage error in `error`,
// for a host with no IPv4 address.
std::optional<std::string> resolvedHost(const std::string& host, std::string& error);

// "127.0.0.1:1502"
std::string describeEndpoint(const ConnectionOptions& options);

// --delay in the unit of the libraries' receive-wait setting, thousandths
// of a millisecond.
int libraryDelay(const ConnectionOptions& options);

} // namespace vantorctl
