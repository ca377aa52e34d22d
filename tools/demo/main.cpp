// vantor-demo: a walk through libvantor and libmerrow against the built-in
// simulator, or the read-only part of it against a real device.

#include "demo_steps.h"

#include "sim/plcsim.h"
#include "vantor/platform/programs/host_lookup.h"
#include "vantor/platform/programs/library_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Chooses between two walks and turns their outcome into the exit status. With --host the standard
// codes and soft elements run read-only against that device; otherwise a simulator is started in
// this process and all the groups run against it, writes included. One StepRunner is handed
// through all the groups and asked at the end whether every step passed. The groups run in a fixed
// order, because later ones use values and connections that earlier ones leave behind.
const char* kUsage =
    "usage: vantor-demo [--host ADDR --port N]\n"
    "\n"
    "Without arguments: starts the PLC simulator in this process on 127.0.0.1 (a free\n"
    "port, axis animation on) and walks through the system against it, each step\n"
    "saying what it does and what came back: raw Modbus reads and writes, soft\n"
    "elements of both PLC families, a batch register list, a motion command, a\n"
    "background worker's live image, and Api.log.\n"
    "\n"
    "  --host ADDR   run only the read-only steps against this device instead\n"
    "  --port N      its Modbus TCP port (default 502)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 when every step did what it said, 1 when one failed (named at\n"
    "the end), 2 for a usage error.\n";

struct Arguments {
    demo::Target target;
    // Set only by --host; it selects the read-only walk.
    bool device = false;
};

bool parse(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--host" || a == "--port") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (a == "--host") {
                // The libraries take addresses in numbers: a name is looked up here.
                std::string reason;
                if (!vantor::platform::programs::lookUpIpv4(value, args.target.host, reason)) {
                    std::fprintf(stderr, "vantor-demo: --host: no IPv4 address for '%s' (%s)\n", value.c_str(),
                                 reason.c_str());
                    return false;
                }
                args.device = true;
            } else {
                char* end = nullptr;
                const long port = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || port < 1 || port > 65535) {
                    std::fprintf(stderr, "vantor-demo: --port takes 1 to 65535, not '%s'\n", value.c_str());
                    return false;
                }
                args.target.port = static_cast<int>(port);
            }
        } else {
            std::fprintf(stderr, "vantor-demo: unknown argument '%s'\n\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Arguments args;
    if (!parse(argc, argv, args))
        return 2;

    demo::StepRunner steps;
    // Lives until the end, so that the worker's connection stays up while
    // the last steps run.
    std::unique_ptr<plcsim::Server> simulator;
    if (args.device) {
        std::printf("Read-only walk against %s:%d (nothing is written).\n", args.target.host.c_str(), args.target.port);
        demo::runStandardCodes(steps, args.target, true);
        demo::runSoftElements(steps, args.target, true);
    } else {
        plcsim::Options options;
        options.animate = true;
        simulator = std::make_unique<plcsim::Server>(options);
        if (!simulator->start()) {
            std::fprintf(stderr, "vantor-demo: the simulator did not start: %s\n", simulator->lastError().c_str());
            return 1;
        }
        args.target = {"127.0.0.1", simulator->port()};
        std::printf("The PLC simulator runs in this process on 127.0.0.1:%d.\n", simulator->port());
        demo::runStandardCodes(steps, args.target, false);
        demo::runSoftElements(steps, args.target, false);
        demo::runBatchAndMotion(steps, args.target);
        demo::runWorker(steps, args.target);
    }
    demo::runLogStep(steps);

    if (steps.allPassed()) {
        std::printf("\nEvery step did what it said.\n");
        return 0;
    }
    std::printf("\nFailed: %s\nThe libraries' log, Api.log: %s (vantorctl log FILE prints it as a table)\n",
                steps.firstFailure().c_str(), vantor::platform::programs::libraryLogPath().c_str());
    return 1;
}
