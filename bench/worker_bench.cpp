// The background worker against the simulator on loopback, in one run:
//   1. one worker's cycle rate (complete cyclic reads per second, mode 0,
//      1770-byte answers) beside a plain-socket loop exchanging the same
//      10-byte read request and 1770-byte answer with the same simulator;
//   2. 64 workers on 64 connections: aggregate cycles per second and the
//      CPU time of this process per cycle;
//   3. the time a host with 100 running workers takes to exit.
// The simulator runs in a child process, so that this process's CPU time
// is the workers' alone.
//
//   worker_bench [seconds per measurement, default 2]
//   worker_bench --exit-host <port> <workers>   (the host of measurement 3)

#include "sim/plcsim.h"
#include "vantor/vantor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The simulator in a child process: its port comes back through a pipe, and
// it reports the number of requests it has received whenever asked.
struct SimChild {
    pid_t pid = -1;
    int port = 0;
    int toChild = -1, fromChild = -1;

    std::size_t requests()
    {
        char ask = 'c';
        if (::write(toChild, &ask, 1) != 1)
            return 0;
        std::size_t count = 0;
        if (::read(fromChild, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            return 0;
        return count;
    }
    void stop()
    {
        ::close(toChild);
        ::waitpid(pid, nullptr, 0);
    }
};

SimChild startSimChild()
{
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0)
        std::exit(1);
    SimChild sim;
    sim.pid = ::fork();
    if (sim.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        plcsim::Options options;
        options.recordRequests = false;
        plcsim::Server server(options);
        if (!server.start())
            ::_exit(1);
        const int port = server.port();
        if (::write(up[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        char ask;
        while (::read(down[0], &ask, 1) == 1) {
            const std::size_t count = server.requestCount();
            if (::write(up[1], &count, sizeof count) != sizeof count)
                break;
        }
        server.stop();
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    sim.toChild = down[1];
    sim.fromChild = up[0];
    if (::read(sim.fromChild, &sim.port, sizeof sim.port) != sizeof sim.port) {
        std::fprintf(stderr, "simulator did not start\n");
        std::exit(1);
    }
    return sim;
}

std::uint32_t loopback() { return inet_addr("127.0.0.1"); }

int plainConnect(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = loopback();
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return s;
}

void exchange(int s, const std::vector<unsigned char>& request, std::vector<unsigned char>& answer)
{
    if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        std::perror("send");
        std::exit(1);
    }
    std::size_t got = 0;
    while (got < answer.size()) {
        ssize_t n = ::recv(s, answer.data() + got, answer.size() - got, 0);
        if (n <= 0) {
            std::perror("recv");
            std::exit(1);
        }
        got += static_cast<std::size_t>(n);
    }
}

// The plain loop: the worker's 30-axis definition once, then back-to-back
// 10-byte reads of 1770-byte answers. Reads per second.
double plainRate(int port, double seconds)
{
    int s = plainConnect(port);
    std::vector<unsigned char> define(1770, 0);
    const unsigned char head[] = {0, 1, 0, 0, 0x06, 0xE4, 1, 0x60, 0, 0x64, 0, 0, 0x03, 0x6E};
    std::memcpy(define.data(), head, sizeof head);
    std::size_t at = sizeof head;
    const auto put = [&](int address) {
        define[at++] = static_cast<unsigned char>(address >> 8);
        define[at++] = static_cast<unsigned char>(address);
    };
    for (int axis = 0; axis < 30; ++axis)
        for (int k = 0; k < 25; ++k)
            put(5000 + 100 * axis + k);
    for (int base : {8000, 9000})
        for (int k = 0; k < 64; ++k)
            put(base + k);
    std::vector<unsigned char> answer(1770);
    exchange(s, define, answer);
    const std::vector<unsigned char> read = {0, 1, 0, 0, 0, 4, 1, 0x61, 0, 0x64};
    long cycles = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        exchange(s, read, answer);
        ++cycles;
    }
    const double rate = cycles / std::chrono::duration<double>(Clock::now() - start).count();
    ::close(s);
    return rate;
}

// A host process with running workers: this program again, as
// "--host <port> <workers>". It prints "running" once its workers poll and
// returns from main when its standard input closes.
struct Host {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

Host startHost(int port, int workers)
{
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        std::exit(1);
    Host host;
    host.pid = ::fork();
    if (host.pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        const std::string portText = std::to_string(port), count = std::to_string(workers);
        ::execl("/proc/self/exe", "worker_bench", "--host", portText.c_str(), count.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    host.input = in[1];
    host.output = out[0];
    char line[16] = {};
    if (::read(host.output, line, sizeof line - 1) <= 0) {
        std::fprintf(stderr, "the host did not start its workers\n");
        std::exit(1);
    }
    return host;
}

// Seconds from the host's being told to return from main to its end.
double endHost(Host& host)
{
    const auto told = Clock::now();
    ::close(host.input);
    int status = 0;
    ::waitpid(host.pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - told).count();
    ::close(host.output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "the host ended with status %d\n", status);
    return seconds;
}

int runHost(int port, int workers)
{
    for (int n = 0; n < workers; ++n)
        if (StartApiExProcess(n, port, static_cast<int>(loopback()), 0) != 1)
            return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::printf("running\n");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0; // the workers are stopped by the library's unload hook
}

// User and system CPU seconds of a process so far.
double cpuSecondsOf(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* after = std::strrchr(text, ')'); // the command name may hold spaces
    unsigned long user = 0, system = 0;
    if (after != nullptr)
        std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct WorkerRate {
    double cyclesPerSecond;
    double cpuMicrosecondsPerCycle;
};

// `count` workers in a host of their own, measured for `seconds` once they
// all poll: the simulator's request count gives their cycles.
WorkerRate workerRate(SimChild& sim, int count, double seconds)
{
    Host host = startHost(sim.port, count);
    const std::size_t before = sim.requests();
    const double cpuBefore = cpuSecondsOf(host.pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::size_t after = sim.requests();
    const double cpu = cpuSecondsOf(host.pid) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    endHost(host);
    const double cycles = static_cast<double>(after - before);
    return {cycles / elapsed, cycles > 0 ? 1e6 * cpu / cycles : 0};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--host")
        return runHost(std::atoi(argv[2]), std::atoi(argv[3]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: worker_bench [seconds per measurement]\n");
        return 2;
    }
    SimChild sim = startSimChild();

    // Alternated, so that a drift of the machine's pace hits both alike.
    std::vector<double> plain, worker, ratios;
    for (int round = 0; round < 3; ++round) {
        plain.push_back(plainRate(sim.port, seconds));
        worker.push_back(workerRate(sim, 1, seconds).cyclesPerSecond);
        ratios.push_back(worker.back() / plain.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("plain socket loop, 10-byte read, 1770-byte answer: %.0f %.0f %.0f cycles/s\n", plain[0], plain[1],
                plain[2]);
    std::printf("one worker, mode 0:                                %.0f %.0f %.0f cycles/s\n", worker[0], worker[1],
                worker[2]);
    std::printf("ratio worker/plain: median %.3f (range %.3f to %.3f)\n", ratios[1], ratios[0], ratios[2]);

    const WorkerRate many = workerRate(sim, 64, seconds);
    std::printf("64 workers on 64 connections: %.0f cycles/s aggregate, %.2f us CPU of the host per cycle\n",
                many.cyclesPerSecond, many.cpuMicrosecondsPerCycle);

    Host hundred = startHost(sim.port, 100);
    std::printf("exit of a host with 100 running workers: %.3f s\n", endHost(hundred));
    sim.stop();
    return 0;
}
