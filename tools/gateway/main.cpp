// vantor-gateway: polls PLCs through libvantor and libmerrow by a tag file
// and publishes their tags to an MQTT broker.
#include "gateway.h"
#include "read_plan.h"
#include "system.h"
#include "tag_file.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Usage errors get their own status, apart from the 1 that main returns for mistakes in the file
// and runGateway for a failed start.
constexpr int kExitUsage = 2;

// Prints one line per device for --check, from the plan that planReads builds out of that device.
// A device with 12 tags whose plan takes 3 requests shows "12 tag(s), 3 request(s) per poll",
// which tells the user how far its tags were combined. main calls this only once the config is
// free of errors.
void printPlan(const gateway::Config& config)
{
    for (const gateway::Device& device : config.devices) {
        const gateway::ReadPlan plan = gateway::planReads(device);
        std::printf("%s: %s %s:%d, %zu tag(s), %d request(s) per poll", device.name.c_str(),
                    gateway::familyName(device.family), device.host.c_str(), device.port, device.tags.size(),
                    plan.requests());
        if (!plan.batch.entries.empty())
            std::printf(" (one batch list of %zu entries)", plan.batch.entries.size());
        if (device.worker.enabled)
            std::printf(", worker mode %d with %d axes", device.worker.mode, device.worker.axes);
        std::printf("\n");
    }
}

} // namespace

// Works in a fixed order: parse the command line, load the file, lay the overrides on top, report
// mistakes, then either print the plan or run. Each stage returns on failure, so runGateway sees
// only a config that passed all of them.
int main(int argc, char** argv)
{
    CLI::App app(
        "Polls PLCs through libvantor and libmerrow as a tag file says and publishes their tags to an\n"
        "MQTT broker: PREFIX/DEVICE/TAG, PREFIX/DEVICE/status, PREFIX/DEVICE/TAG/set for writes.",
        "vantor-gateway");
    std::string file;
    bool check = false;
    std::string broker;
    std::vector<std::string> devices;
    gateway::RunOptions options;
    app.add_option("FILE", file, "the tag file (YAML)")->required();
    app.add_flag("--check", check, "only read and check the file: exit 0, or print every mistake and exit 1");
    app.add_option("--broker", broker, "HOST:PORT of the broker, instead of the file's");
    app.add_option("--device", devices, "NAME=HOST:PORT for a device of the file (repeatable)");
    // The parser writes straight into the fields of options, so an option left out keeps the
    // default that RunOptions gives it.
    app.add_option("--csv", options.csvPath, "append one row per poll to this CSV file");
    app.add_option("--csv-max-bytes", options.csvMaxBytes, "rotate the CSV file past this size (default 10 MiB)");
    app.add_option("--csv-keep", options.csvKeep, "rotated CSV files kept: FILE.1 .. FILE.N (default 5)")
        ->check(CLI::Range(1, 100));
    // The range starts at 0, so the default of -1, no endpoint, holds only while the option is
    // left out.
    app.add_option("--metrics", options.metricsPort, "serve Prometheus metrics at http://ADDRESS:PORT/metrics")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--parallel", options.parallel,
                 "exchanges of different devices side by side (libvantor's lock per connection), so that a silent "
                 "device holds up only its own");
    app.add_option("--metrics-address", options.metricsAddress, "address of the metrics endpoint (default 127.0.0.1)");
    app.footer(
        "The broker's user and password come from the file (password, password_env) or from\n"
        "VANTOR_GATEWAY_MQTT_USERNAME and VANTOR_GATEWAY_MQTT_PASSWORD; the password is never printed.\n"
        "Exit status: 0 stopped by SIGINT/SIGTERM or --check passed, 1 mistakes in the file or a\n"
        "failed start, 2 usage. See vantor-gateway(1) and gateway.md\n"
        "(docs/ in the sources, share/doc/vantor/ once installed).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the error. It returns 0 for --help; the library's other
        // codes, which differ by kind of mistake, all become 2.
        return app.exit(error) == 0 ? 0 : kExitUsage;
    }

    gateway::LoadResult loaded = gateway::loadTagFile(file, gateway::processEnvironment());
    std::string error;
    // Overrides touch only a config that loaded, and they come before the --check branch, so a
    // check judges the file together with them.
    if (loaded.ok() && !broker.empty() && !gateway::overrideBroker(loaded.config, broker, error))
        loaded.errors.push_back(error);
    for (const std::string& device : devices)
        if (loaded.ok() && !gateway::overrideDevice(loaded.config, device, error))
            loaded.errors.push_back(error);
    if (!loaded.ok()) {
        for (const std::string& message : loaded.errors)
            std::fprintf(stderr, "%s\n", message.c_str());
        std::fprintf(stderr, "vantor-gateway: %zu mistake(s) in %s; nothing was polled\n", loaded.errors.size(),
                     file.c_str());
        return 1;
    }
    // A check returns here, before the signal handlers and runGateway, so it starts no polling.
    if (check) {
        printPlan(loaded.config);
        std::printf("%s: good\n", file.c_str());
        return 0;
    }
    // Comes before runGateway, so that a signal during startup already counts as a stop request,
    // which options.stop then reports.
    gateway::catchStopSignals();
    options.stop = [] { return gateway::stopRequested(); };
    return gateway::runGateway(loaded.config, options);
}
