// vantor-gateway-bench: what the gateway's polling costs against in-process
// simulators on loopback.
//   tags per second for 1, 10 and 100 devices, each polled back to back on
//   its own thread as the gateway does (20 scattered Vorn tags per device,
//   one batch request per poll);
//   the requests of one poll of 80 scattered Vorn elements, counted in the
//   simulator's request log, against a plain-Modbus gateway's reads of the
//   same registers: one read per element, or holes read over.
//
//   vantor-gateway-bench [--seconds S]   (default 2 s per device count)
#include "device_poller.h"
#include "read_plan.h"

#include "sim/plcsim.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kScatter = 7; // registers from one element to the next

gateway::Device device(gateway::DeviceFamily family, int tags, int port, int gap)
{
    gateway::Device d;
    d.name = "bench";
    d.family = family;
    d.port = port;
    d.gap = gap;
    d.receiveWaitMs = 1;
    for (int t = 0; t < tags; ++t) {
        gateway::Tag tag;
        tag.name = "t" + std::to_string(t);
        tag.type = gateway::DataType::UInt16;
        tag.element.type = 40;
        tag.element.table = vantorctl::Table::Holding;
        tag.element.address = tag.element.index = t * kScatter;
        tag.element.number = t * kScatter;
        d.tags.push_back(tag);
    }
    return d;
}

std::unique_ptr<plcsim::Server> simulator()
{
    plcsim::Options options;
    options.recordRequests = false;
    auto server = std::make_unique<plcsim::Server>(options);
    if (!server->start()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", server->lastError().c_str());
        std::exit(1);
    }
    return server;
}

void tagsPerSecond(int devices, double seconds)
{
    constexpr int kTags = 20;
    std::vector<std::unique_ptr<plcsim::Server>> servers;
    std::vector<gateway::Device> configs;
    for (int d = 0; d < devices; ++d) {
        servers.push_back(simulator());
        configs.push_back(device(gateway::DeviceFamily::Vorn, kTags, servers.back()->port(), 0));
    }
    std::vector<std::unique_ptr<gateway::DevicePoller>> pollers;
    for (int d = 0; d < devices; ++d) {
        pollers.push_back(std::make_unique<gateway::DevicePoller>(configs[static_cast<std::size_t>(d)], d));
        std::string reason;
        if (!pollers.back()->open(reason)) {
            std::fprintf(stderr, "device %d: %s\n", d, reason.c_str());
            std::exit(1);
        }
    }
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long long> polls{0}, failures{0};
    std::vector<std::thread> threads;
    for (auto& poller : pollers)
        threads.emplace_back([&, p = poller.get()] {
            while (!go)
                std::this_thread::yield();
            while (!stop)
                (p->poll().ok ? polls : failures)++;
        });
    const auto started = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%3d device(s) x %d tags: %9.0f tags/s  (%7.0f polls/s, %lld failed)\n", devices, kTags,
                static_cast<double>(polls) * kTags / elapsed, static_cast<double>(polls) / elapsed,
                static_cast<long long>(failures));
    pollers.clear();
}

// Requests and time of one poll, after a first one (which sends the list).
void requestsPerPoll(const char* what, gateway::DeviceFamily family, int gap)
{
    constexpr int kTags = 80;
    plcsim::Options options;
    plcsim::Server server(options);
    server.start();
    const gateway::Device d = device(family, kTags, server.port(), gap);
    gateway::DevicePoller poller(d, 0);
    std::string reason;
    poller.open(reason);
    poller.poll();
    server.clearRequests();
    constexpr int kPolls = 50;
    const auto started = Clock::now();
    for (int i = 0; i < kPolls; ++i)
        if (!poller.poll().ok)
            std::fprintf(stderr, "%s: a poll failed\n", what);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count() / kPolls;
    std::size_t bytes = 0;
    for (const auto& request : server.requests())
        bytes += request.bytes.size();
    std::printf("  %-44s %3zu request(s) per poll, %5zu request bytes, %6.2f ms per poll\n", what,
                server.requestCount() / kPolls, bytes / kPolls, ms);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 2;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds")
            seconds = std::atof(argv[i + 1]);
    std::printf("tags per second, each device on its own thread, polled back to back:\n");
    for (int devices : {1, 10, 100})
        tagsPerSecond(devices, seconds);
    std::printf("one poll of 80 Vorn registers %d apart (40:0, 40:%d, ...):\n", kScatter, kScatter);
    requestsPerPoll("vantor-gateway, Vorn batch list", gateway::DeviceFamily::Vorn, 0);
    requestsPerPoll("plain Modbus, one read per element", gateway::DeviceFamily::Modbus, 0);
    requestsPerPoll("plain Modbus, holes read over (125 a read)", gateway::DeviceFamily::Modbus, kScatter);
    return 0;
}
