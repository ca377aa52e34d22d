// CPU cost of the simulator's answers.
//
// BM_Answer*: the simulator's own cost, building an answer from the request
// bytes; the goal of well under 10 us per 10-register answer is about this.
// BM_RoundTrip*: a whole request and answer over loopback TCP. Its server CPU
// is mostly the kernel's socket work (receive, poll, send, waking the peer),
// which no simulator code can avoid: server_kernel_ns is that part,
// server_user_ns the simulator's process in user space.
#include "sim/frames.h"
#include "sim/memory.h"
#include "sim/plcsim.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

constexpr const char* kOwnCost = "the simulator's own cost";

const std::uint8_t kReadTenRegisters[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x64, 0x00, 0x0A};

void BM_AnswerReadTenRegisters(benchmark::State& state)
{
    auto banks = std::make_unique<plcsim::Banks>();
    plcsim::ReadList list;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        plcsim::frames::answer(kReadTenRegisters, sizeof kReadTenRegisters, *banks, list, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kOwnCost);
}
BENCHMARK(BM_AnswerReadTenRegisters);

void BM_AnswerWorkerCyclicRead(benchmark::State& state)
{
    // The background worker's list: 30 axis blocks of 25 registers and two Y blocks of 64.
    std::vector<std::uint8_t> define = {0x00, 0x01, 0x00, 0x00, 0, 0, 0x01, 0x60, 0x00, 0x64, 0x00, 0x00, 0, 0};
    std::uint16_t count = 0;
    auto addAddress = [&](unsigned address) {
        define.push_back(static_cast<std::uint8_t>(address >> 8));
        define.push_back(static_cast<std::uint8_t>(address & 0xFF));
        ++count;
    };
    for (unsigned axis = 0; axis < 30; ++axis) {
        for (unsigned r = 0; r < 25; ++r) {
            addAddress(5000 + 100 * axis + r);
        }
    }
    for (unsigned base : {8000u, 9000u}) {
        for (unsigned r = 0; r < 64; ++r) {
            addAddress(base + r);
        }
    }
    define[12] = static_cast<std::uint8_t>(count >> 8);
    define[13] = static_cast<std::uint8_t>(count & 0xFF);
    plcsim::frames::sealLength(define);
    const std::uint8_t read[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x01, 0x61, 0x00, 0x64};

    auto banks = std::make_unique<plcsim::Banks>();
    plcsim::ReadList list;
    std::vector<std::uint8_t> out;
    plcsim::frames::answer(define.data(), define.size(), *banks, list, out);
    for (auto _ : state) {
        plcsim::frames::answer(read, sizeof read, *banks, list, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kOwnCost);
}
BENCHMARK(BM_AnswerWorkerCyclicRead);

void BM_RoundTripReadTenRegisters(benchmark::State& state)
{
    plcsim::Options options;
    options.recordRequests = false;
    plcsim::Server server(options);
    if (!server.start()) {
        state.SkipWithError("cannot start the simulator");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect");
        ::close(fd);
        return;
    }
    // The server's share of the CPU: the whole process's time less this
    // (the client's) thread's.
    rusage processBefore{};
    rusage clientBefore{};
    ::getrusage(RUSAGE_SELF, &processBefore);
    ::getrusage(RUSAGE_THREAD, &clientBefore);
    std::uint8_t answer[64];
    for (auto _ : state) {
        ::send(fd, kReadTenRegisters, sizeof kReadTenRegisters, MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < 29) {
            const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
            if (n <= 0) {
                state.SkipWithError("connection lost");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got < 29) {
            break;
        }
    }
    rusage processAfter{};
    rusage clientAfter{};
    ::getrusage(RUSAGE_SELF, &processAfter);
    ::getrusage(RUSAGE_THREAD, &clientAfter);
    const auto serverNsPerTrip = [&](timeval rusage::*field) {
        const double server = (seconds(processAfter.*field) - seconds(processBefore.*field)) -
                              (seconds(clientAfter.*field) - seconds(clientBefore.*field));
        return benchmark::Counter(server * 1e9 / static_cast<double>(state.iterations()));
    };
    state.counters["server_user_ns"] = serverNsPerTrip(&rusage::ru_utime);
    state.counters["server_kernel_ns"] = serverNsPerTrip(&rusage::ru_stime);
    state.SetLabel("whole loopback trip: server CPU is mostly the kernel's TCP work");
    ::close(fd);
}
BENCHMARK(BM_RoundTripReadTenRegisters)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
