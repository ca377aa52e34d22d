// plcsim: the simulator as a program, for trying clients by hand and for
// tests that want a separate process.
#include "sim/fault_syntax.h"
#include "sim/net.h"
#include "sim/plcsim.h"
#include "sim/trace_printer.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr std::uint16_t kDefaultPort = 1502;

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: plcsim [--port N] [--bind ADDR] [--animate] [--verbose]\n"
                 "              [--fault FAULT [--fault-next K | --fault-connection C]]\n"
                 "\n"
                 "A PLC and motion-controller simulator speaking Modbus TCP. Runs until\n"
                 "SIGINT or SIGTERM.\n"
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
                 static_cast<unsigned>(kDefaultPort), plcsim::faultSyntax());
}

bool parseCount(const char* text, long max, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= max;
}

struct Settings {
    plcsim::Options options;
    bool hasFault = false;
    plcsim::FaultOption fault;
    long faultNext = -1;       // -1: every request
    long faultConnection = -1; // -1: every connection
};

enum class Parsed { Run, Help, Bad };

Parsed parseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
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
                std::fprintf(stderr, "plcsim: --port needs a number from 0 to 65535\n");
                return Parsed::Bad;
            }
            settings.options.port = static_cast<std::uint16_t>(number);
        } else if (argument == "--bind") {
            const char* text = value();
            if (text == nullptr) {
                std::fprintf(stderr, "plcsim: --bind needs an address\n");
                return Parsed::Bad;
            }
            settings.options.bind = text;
        } else if (argument == "--fault") {
            if (settings.hasFault) {
                // Silently keeping only one of two would test something else than asked.
                std::fprintf(stderr, "plcsim: only one --fault at a time\n");
                return Parsed::Bad;
            }
            const char* text = value();
            std::string error;
            if (text == nullptr || !plcsim::parseFault(text, settings.fault, error)) {
                std::fprintf(stderr, "plcsim: %s\n", text == nullptr ? "--fault needs a fault, see --help" : error.c_str());
                return Parsed::Bad;
            }
            settings.hasFault = true;
        } else if (argument == "--fault-next" || argument == "--fault-connection") {
            const char* text = value();
            if (text == nullptr || !parseCount(text, INT_MAX, number)) {
                std::fprintf(stderr, "plcsim: %s needs a count\n", argument.c_str());
                return Parsed::Bad;
            }
            (argument == "--fault-next" ? settings.faultNext : settings.faultConnection) = number;
        } else {
            std::fprintf(stderr, "plcsim: unknown option %s (try --help)\n", argument.c_str());
            return Parsed::Bad;
        }
    }
    if ((settings.faultNext >= 0 || settings.faultConnection >= 0) && !settings.hasFault) {
        std::fprintf(stderr, "plcsim: --fault-next and --fault-connection need --fault\n");
        return Parsed::Bad;
    }
    if ((settings.faultNext >= 0 || settings.faultConnection >= 0) && settings.fault.refuse) {
        std::fprintf(stderr, "plcsim: --fault refuse hits every connection; it takes no --fault-next or --fault-connection\n");
        return Parsed::Bad;
    }
    if (settings.faultNext >= 0 && settings.faultConnection >= 0) {
        std::fprintf(stderr, "plcsim: choose --fault-next or --fault-connection, not both\n");
        return Parsed::Bad;
    }
    return Parsed::Run;
}

void planFault(plcsim::Server& server, const Settings& settings) {
    if (!settings.hasFault) {
        return;
    }
    if (settings.fault.refuse) {
        server.refuseConnections(true);
    } else if (settings.faultConnection >= 0) {
        server.faultConnection(static_cast<int>(settings.faultConnection), settings.fault.fault);
    } else {
        server.faultNext(settings.faultNext >= 0 ? static_cast<int>(settings.faultNext) : INT_MAX,
                         settings.fault.fault);
    }
}

// The program's own lines go out like the trace, never waiting long on an
// output nobody reads: such a reader must not keep plcsim from ending.
constexpr std::chrono::seconds kOwnLineWait{1};

void printLine(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kOwnLineWait;
    plcsim::writeOut(STDOUT_FILENO, line + "\n", [&] { return std::chrono::steady_clock::now() < deadline; });
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.options.port = kDefaultPort;
    switch (parseArguments(argc, argv, settings)) {
    case Parsed::Help:
        printUsage(stdout);
        return EXIT_SUCCESS;
    case Parsed::Bad:
        return EXIT_FAILURE;
    case Parsed::Run:
        break;
    }
    // A long run would otherwise keep every request's bytes.
    settings.options.recordRequests = false;

    // A reader that leaves (plcsim --verbose | head -1) ends the trace, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The signals are taken by sigwait below, never by a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    plcsim::Server server(settings.options);
    planFault(server, settings);
    if (!server.start()) {
        std::fprintf(stderr, "plcsim: cannot listen: %s\n", server.lastError().c_str());
        return EXIT_FAILURE;
    }
    std::string error;
    plcsim::net::Endpoint endpoint;
    plcsim::net::resolve(settings.options.bind, server.port(), endpoint, error);
    printLine("plcsim listening on " + plcsim::net::describe(endpoint));

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    server.stop();
    printLine(std::string("plcsim stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    return EXIT_SUCCESS;
}
