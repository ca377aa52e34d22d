// The simulator as a program, for trying clients by hand and for tests that
// want a separate process: plcsim's main and `vantorctl sim` both run it.
#include "sim/program.h"

#include "sim/fault_syntax.h"
#include "sim/net.h"
#include "sim/plcsim.h"
#include "vantor/platform/programs/standard_output.h"
#include "vantor/platform/programs/stop_request.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes into the options before the arguments are parsed, since Options itself starts at port 0;
// "--port 0" therefore still asks for any free port.
constexpr std::uint16_t kDefaultPort = 1502;

void printUsage(std::FILE* to, const std::string& name)
{
    // Lines up the second usage line under the first: "usage: " takes 7 characters and the space
    // after the name 1, so the name "plcsim" gives 7 + 6 + 1 = 14 spaces.
    const std::string indent(name.size() + 8, ' ');
    std::fprintf(to,
                 "usage: %s [--port N] [--bind ADDR] [--animate] [--verbose]\n"
                 "%s[--fault FAULT [--fault-next K | --fault-connection C]]\n"
                 "\n"
                 "A PLC and motion-controller simulator speaking Modbus TCP. Runs until\n"
                 "%s.\n"
                 "\n"
                 "  --port N              TCP port, 0 for any free one (default %u)\n"
                 "  --bind ADDR           numeric address to listen on (default 127.0.0.1)\n"
                 "  --animate             axis positions advance on their own\n"
                 "  --verbose             one line per request on standard output\n"
                 "  --fault FAULT         a fault for every request, one of:\n"
                 "%s"
                 "  --fault-next K        the fault hits only the next K requests\n"
                 "  --fault-connection C  the fault hits only connection C (0 is the first)\n"
                 "  --help                this text\n",
                 name.c_str(), indent.c_str(), vantor::platform::programs::stopRequestNames(),
                 static_cast<unsigned>(kDefaultPort), plcsim::faultSyntax());
}

// Takes a whole decimal text from 0 to max. An empty text fails the first test, as its terminating
// zero lies below '0'; "12x" fails because end stops at the x. value may be overwritten even when
// the result is false, so callers use it only on true.
bool parseCount(const char* text, long max, long& value)
{
    // Digits only: strtol would also take " 5", "+5" and "-0".
    if (*text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // refuse a good number. Where long is as narrow as int, this check alone tells an overflow
    // from INT_MAX itself.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= max;
}

struct Settings {
    plcsim::Options options;
    bool hasFault = false;
    plcsim::FaultOption fault;
    // 0 cannot mark absence here, as --fault-connection 0 names the first connection; parseCount
    // lets no negative number through, which leaves -1 free.
    long faultNext = -1;       // -1: every request
    long faultConnection = -1; // -1: every connection
};

enum class Parsed { Run, Help, Bad };

// Reads the options from left to right and stops at the first --help or error, an error having
// printed its message; settings then holds whatever came before. A repeated --port or --bind
// overwrites the earlier one.
Parsed parseArguments(const std::string& name, const std::vector<std::string>& arguments, Settings& settings)
{
    const char* const prefix = name.c_str();
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& argument = arguments[i];
        // Steps i onto the value, so that the loop does not read it again as an option; call it
        // once per option. With "--port 1502" i goes from 0 to 1 and the loop continues at 2. The
        // next argument is taken as it is, even if it begins with "--"; nullptr means there is
        // none.
        auto value = [&]() -> const char* { return i + 1 < count ? arguments[++i].c_str() : nullptr; };
        long number = 0;
        if (argument == "--help" || argument == "-h") {
            return Parsed::Help;
        } else if (argument == "--animate") {
            settings.options.animate = true;
        } else if (argument == "--verbose") {
            settings.options.verbose = true;
        } else if (argument == "--port") {
            const char* text = value();
            if (text == nullptr || !parseCount(text, 65535, number)) {
                std::fprintf(stderr, "%s: --port needs a number from 0 to 65535\n", prefix);
                return Parsed::Bad;
            }
            settings.options.port = static_cast<std::uint16_t>(number);
        } else if (argument == "--bind") {
            const char* text = value();
            if (text == nullptr) {
                std::fprintf(stderr, "%s: --bind needs an address\n", prefix);
                return Parsed::Bad;
            }
            settings.options.bind = text;
        } else if (argument == "--fault") {
            if (settings.hasFault) {
                // Silently keeping only one of two would test something else than asked.
                std::fprintf(stderr, "%s: only one --fault at a time\n", prefix);
                return Parsed::Bad;
            }
            const char* text = value();
            std::string error;
            if (text == nullptr || !plcsim::parseFault(text, settings.fault, error)) {
                std::fprintf(stderr, "%s: %s\n", prefix,
                             text == nullptr ? "--fault needs a fault, see --help" : error.c_str());
                return Parsed::Bad;
            }
            settings.hasFault = true;
        } else if (argument == "--fault-next" || argument == "--fault-connection") {
            const char* text = value();
            // The limit INT_MAX lets planFault cast the number to int without loss.
            if (text == nullptr || !parseCount(text, INT_MAX, number)) {
                std::fprintf(stderr, "%s: %s needs a count\n", prefix, argument.c_str());
                return Parsed::Bad;
            }
            (argument == "--fault-next" ? settings.faultNext : settings.faultConnection) = number;
        } else {
            std::fprintf(stderr, "%s: unknown option %s (try --help)\n", prefix, argument.c_str());
            return Parsed::Bad;
        }
    }
    // Rules between options wait until all have been read, so that --fault-next may stand before
    // --fault.
    if ((settings.faultNext >= 0 || settings.faultConnection >= 0) && !settings.hasFault) {
        std::fprintf(stderr, "%s: --fault-next and --fault-connection need --fault\n", prefix);
        return Parsed::Bad;
    }
    if ((settings.faultNext >= 0 || settings.faultConnection >= 0) && settings.fault.refuse) {
        std::fprintf(stderr,
                     "%s: --fault refuse hits every connection; it takes no --fault-next or --fault-connection\n",
                     prefix);
        return Parsed::Bad;
    }
    if (settings.faultNext >= 0 && settings.faultConnection >= 0) {
        std::fprintf(stderr, "%s: choose --fault-next or --fault-connection, not both\n", prefix);
        return Parsed::Bad;
    }
    return Parsed::Run;
}

// Carries out the one plan parseArguments lets through: refusal, one connection, or the next
// requests.
void planFault(plcsim::Server& server, const Settings& settings)
{
    if (!settings.hasFault) {
        return;
    }
    if (settings.fault.refuse) {
        server.refuseConnections(true);
    } else if (settings.faultConnection >= 0) {
        server.faultConnection(static_cast<int>(settings.faultConnection), settings.fault.fault);
    } else {
        // faultNext needs a count, so INT_MAX stands in for "every request" when none was given.
        server.faultNext(settings.faultNext >= 0 ? static_cast<int>(settings.faultNext) : INT_MAX,
                         settings.fault.fault);
    }
}

// The program's own lines go out like the trace, never waiting long on an
// output nobody reads: such a reader must not keep plcsim from ending.
constexpr std::chrono::seconds kOwnLineWait{1};

void printLine(const std::string& line)
{
    // Computed once, so that the wait is bounded for the line as a whole and does not begin anew
    // at each check.
    const auto deadline = std::chrono::steady_clock::now() + kOwnLineWait;
    vantor::platform::programs::writeStandardOutput(line + "\n",
                                                    [&] { return std::chrono::steady_clock::now() < deadline; });
}

} // namespace

int plcsim::runProgram(const std::string& name, const std::vector<std::string>& arguments)
{
    const char* const prefix = name.c_str();
    Settings settings;
    settings.options.port = kDefaultPort;
    switch (parseArguments(name, arguments, settings)) {
    case Parsed::Help: printUsage(stdout, name); return EXIT_SUCCESS;
    case Parsed::Bad: return EXIT_FAILURE;
    case Parsed::Run: break;
    }
    // A long run would otherwise keep every request's bytes.
    settings.options.recordRequests = false;

    // A reader that leaves (plcsim --verbose | head -1) ends the trace, not
    // the program; the requests to stop are taken below, never by a server thread.
    vantor::platform::programs::prepareForStopRequests();

    // The server keeps a const copy of the options, so they must be complete by now.
    plcsim::Server server(settings.options);
    // Planned before start(), so that the fault is in place for the first connection and a
    // refusing server never begins to listen.
    planFault(server, settings);
    if (!server.start()) {
        std::fprintf(stderr, "%s: cannot listen: %s\n", prefix, server.lastError().c_str());
        return EXIT_FAILURE;
    }
    std::string error;
    plcsim::net::Endpoint endpoint;
    // Takes the port from the server, not from the options, where 0 may stand for any free one.
    plcsim::net::resolve(settings.options.bind, server.port(), endpoint, error);
    printLine("plcsim listening on " + plcsim::net::endpointText(endpoint));

    const std::string request = vantor::platform::programs::waitForStopRequest();
    // Joins the connections and the trace printer, so that the line below comes after the last
    // trace line.
    server.stop();
    printLine("plcsim stopped by " + request);
    return EXIT_SUCCESS;
}
