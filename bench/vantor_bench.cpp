// vantor-bench: the libraries against the physical limit, on loopback
// against one simulator, in one run. Every figure is measured side by side
// with what it is compared to, in interleaved rounds, and printed as the
// median of the rounds with their lowest and highest:
//
//   1. one connection: mbtcpfcn03 (10 registers) and Vorn_Read_Soft_Elem
//      (type 40, count 10) against a plain socket loop of the same frames
//      and libmodbus; latency p50, p99, p99.9; system calls per transaction
//      (counted by strace -f -c, the run's start-up subtracted);
//   2. 1, 4 and 16 threads on connections of their own, under both exchange
//      lock settings, against as many plain loops and libmodbus contexts,
//      and one thread going round as many connections in turn (the limit
//      of serialised transactions); the CPU time and context switches of
//      this process per call;
//   3. the batch read of 80 entries and the motion command against plain
//      loops of the same frames;
//   4. the worker's cycle rate in modes 0 and 1 against a plain loop of the
//      same frames; 64 workers on 64 connections;
//   5. AppLogOut per entry;
//   6. what a silent server costs the callers of another connection under
//      each setting;
//   7. the simulator's requests per second with 1, 8 and 32 clients against
//      a minimal libmodbus server.
//
//   vantor-bench            the whole run (about a minute and a half)
//   vantor-bench --quick    every measurement, briefly (10 to 15 s): it
//                           keeps building and running; its figures mean little
//
// The simulator and the libmodbus server run in child processes, so that
// this process's CPU time is the clients' alone. The workers run in a host
// process of their own (this program with --host), measured from outside.

#include "bench/peers.h"
#include "bench/stats.h"
#include "merrow/merrow.h"
#include "sim/plcsim.h"
#include "vantor/core/fair_lock.h"
#include "vantor/vantor.h"
#include "vantor/vantor_records.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Spread;
using bench::spreadOf;

struct Settings {
    int rounds = 7;
    int trips = 2000;           // per kind and round, one connection
    double threadWindow = 0.25; // seconds per thread measurement
    int framedTrips = 1000;     // batch read and motion command
    int workerRounds = 3;
    double workerWindow = 1.0;
    double manyWorkersWindow = 2.0;
    int logEntries = 2000;
    double silentWindow = 1.0;
    double serverWindow = 0.25;
    int serverRounds = 5;
    int syscallTrips = 1000;
    int wakeUpSamples = 1000; // per round
};

Settings quickSettings()
{
    Settings s;
    s.rounds = 2;
    s.trips = 200;
    s.threadWindow = 0.05;
    s.framedTrips = 100;
    s.workerRounds = 1;
    s.workerWindow = 0.2;
    s.manyWorkersWindow = 0.3;
    s.logEntries = 100;
    s.silentWindow = 0.3;
    s.serverWindow = 0.05;
    s.serverRounds = 2;
    s.syscallTrips = 100;
    s.wakeUpSamples = 100;
    return s;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "vantor-bench: %s\n", what.c_str());
    std::exit(1);
}

// Rows of the library's table the benchmark uses: 0 to 15 for the threads,
// 20 and 21 for Merrow, 30 to 33 for batch and motion, 40 and 41 for the
// silent server's neighbour and the silent server.
constexpr int kMerrowRow = 20;
constexpr int kBatchRow = 30;
constexpr int kMotionRow = 31;
constexpr int kCaptureRow = 32;
constexpr int kHealthyRow = 40;
constexpr int kSilentRow = 41;

const std::vector<std::uint8_t> kReadTen = {0, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};

// --- printing ---------------------------------------------------------------

void heading(const char* text) { std::printf("\n%s\n", text); }

// "1 thread", "4 threads".
std::string countOf(int n, const std::string& unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }

void rateLine(const std::string& name, const Spread& s, const char* unit = "/s")
{
    std::printf("  %-60s %10.0f %-4s (%.0f-%.0f)\n", name.c_str(), s.median, unit, s.low, s.high);
}

void valueLine(const std::string& name, double value, const char* unit, int decimals = 2)
{
    std::printf("  %-60s %10.*f %s\n", name.c_str(), decimals, value, unit);
}

void ratioLine(const std::string& name, const Spread& s, const char* target = "")
{
    std::printf("  %-60s %10.3f      (%.3f-%.3f) %s\n", name.c_str(), s.median, s.low, s.high, target);
}

// --- the calls measured -----------------------------------------------------

bool libraryRead(int row)
{
    unsigned char answer[64];
    int received = 0;
    return mbtcpfcn03(row, 1, 0, 10, answer, &received) == 1;
}

bool merrowRead(int row)
{
    std::uint16_t values[10];
    return Vorn_Read_Soft_Elem(40, 0, 10, values, row) == 1;
}

// Calls per second of `call` over `trips` calls, each timed into `latencies`.
double timedLoop(int trips, const std::function<bool()>& call, std::vector<double>* latencies)
{
    const auto start = Clock::now();
    auto before = start;
    for (int k = 0; k < trips; ++k) {
        if (!call())
            fail("a call failed");
        if (latencies != nullptr) {
            const auto now = Clock::now();
            latencies->push_back(std::chrono::duration<double, std::micro>(now - before).count());
            before = now;
        }
    }
    return trips / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Load {
    double rate = 0;       // calls per second, all threads together
    double cpuPerCall = 0; // microseconds of this process's CPU per call
    double switchesPerCall = 0;
};

// `threads` threads, each calling its own `call(thread)` for `window` seconds.
Load runThreads(int threads, double window, const std::function<bool(int)>& call)
{
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> calls{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            long mine = 0;
            while (!stop) {
                if (!call(t))
                    fail("a call failed");
                ++mine;
            }
            calls += mine;
        });
    while (ready < threads)
        std::this_thread::yield();
    const double cpu = bench::cpuSeconds();
    const long switches = bench::contextSwitches();
    const auto start = Clock::now();
    go = true;
    bench::sleepSeconds(window);
    stop = true;
    for (std::thread& t : running)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Load load;
    const double n = static_cast<double>(calls.load());
    load.rate = n / elapsed;
    load.cpuPerCall = n > 0 ? 1e6 * (bench::cpuSeconds() - cpu) / n : 0;
    load.switchesPerCall = n > 0 ? static_cast<double>(bench::contextSwitches() - switches) / n : 0;
    return load;
}

// `count` connections to `port`, each exchanging kReadTen with its own
// transaction ids.
class PlainConnections {
public:
    PlainConnections(int port, int count) : requests_(count, kReadTen), ids_(count, 0)
    {
        for (int t = 0; t < count; ++t)
            clients_.push_back(std::make_unique<bench::PlainClient>(port));
    }
    bool exchange(int t) { return clients_[t]->exchange(requests_[t], ++ids_[t]); }

private:
    std::vector<std::unique_ptr<bench::PlainClient>> clients_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::vector<std::uint16_t> ids_;
};

// `count` plain loops of kReadTen, each on a connection of its own to `port`,
// for `window` seconds; with `turns`, one exchange at a time, and with
// `exchangeMicroseconds` also the mean time of an exchange inside the lock.
Load plainLoops(int port, int count, double window, vantor::core::FairLock* turns = nullptr,
                double* exchangeMicroseconds = nullptr)
{
    PlainConnections connections(port, count);
    std::vector<double> inside(count, 0.0);
    std::vector<long> exchanges(count, 0);
    const Load load = runThreads(count, window, [&](int t) {
        if (turns == nullptr)
            return connections.exchange(t);
        std::lock_guard<vantor::core::FairLock> turn(*turns);
        const auto start = Clock::now();
        const bool exchanged = connections.exchange(t);
        inside[t] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        ++exchanges[t];
        return exchanged;
    });
    if (exchangeMicroseconds != nullptr) {
        double total = 0;
        long made = 0;
        for (int t = 0; t < count; ++t) {
            total += inside[t];
            made += exchanges[t];
        }
        *exchangeMicroseconds = made > 0 ? total / static_cast<double>(made) : 0;
    }
    return load;
}

// The plain loops one at a time under `turns`, and what the lock counted
// while they ran.
struct InTurn {
    Load load;
    double exchangeMicroseconds = 0; // inside the lock, on average
    double handOffMicroseconds = 0;  // from a release to its take, on average
    double lateShare = 0;            // of the hand-offs, those over 100 us
    double spellsPerSecond = 0;
};

InTurn plainLoopsInTurn(int port, int count, double window, vantor::core::FairLock& turns)
{
    const std::uint64_t handOffs = turns.handOffs(), late = turns.lateHandOffs();
    const std::uint64_t spells = turns.sleepSpells().spells();
    const auto handOffTime = turns.handOffTime();
    InTurn result;
    result.load = plainLoops(port, count, window, &turns, &result.exchangeMicroseconds);
    const std::uint64_t made = turns.handOffs() - handOffs;
    if (made > 0) {
        result.lateShare = static_cast<double>(turns.lateHandOffs() - late) / static_cast<double>(made);
        result.handOffMicroseconds =
            std::chrono::duration<double, std::micro>(turns.handOffTime() - handOffTime).count() /
            static_cast<double>(made);
    }
    result.spellsPerSecond = static_cast<double>(turns.sleepSpells().spells() - spells) / window;
    return result;
}

// One thread going round its `count` connections, one exchange each: the
// rate of serialised exchanges over as many connections with no hand-off.
Load roundRobin(int port, int count, double window)
{
    PlainConnections connections(port, count);
    int turn = 0;
    return runThreads(1, window, [&](int) {
        turn = (turn + 1) % count;
        return connections.exchange(turn);
    });
}

// Microseconds from the wake-up of a thread asleep on a condition variable
// to its running, the median of `samples`, while the waking thread keeps
// its own core busy: what the one after next in the exchange lock's queue
// needs, once it is woken, before it can spin.
double wakeUpMicroseconds(int samples)
{
    std::mutex mutex;
    std::condition_variable woken;
    bool signalled = false, quit = false; // under mutex
    Clock::time_point sentAt;             // under mutex
    std::atomic<int> asleep{-1}, awake{-1};
    std::vector<double> latencies;
    std::thread sleeper([&] {
        std::unique_lock<std::mutex> guard(mutex);
        for (int k = 0;; ++k) {
            asleep = k; // the waker can take the mutex only once this one waits
            woken.wait(guard, [&] { return signalled || quit; });
            if (quit)
                return;
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sentAt).count());
            signalled = false;
            awake = k;
        }
    });
    for (int k = 0; k < samples; ++k) {
        while (asleep.load() != k) {
        }
        // Long enough for the sleeper to be inside the system's wait.
        for (const auto until = Clock::now() + std::chrono::microseconds(30); Clock::now() < until;) {
        }
        {
            std::lock_guard<std::mutex> guard(mutex);
            signalled = true;
            sentAt = Clock::now();
        }
        woken.notify_one();
        while (awake.load() != k) {
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        quit = true;
    }
    woken.notify_one();
    sleeper.join();
    return spreadOf(latencies).median;
}

// --- 1. one connection ------------------------------------------------------

void oneConnection(const Settings& s, int port)
{
    heading("1. One connection, 10 registers (function 3), calls per second");
    if (mbtcpConnect(0, port, bench::loopback()) != 1 ||
        Init_ETH(static_cast<int>(bench::loopback()), kMerrowRow, port) != 1)
        fail("connect to the simulator");
    bench::PlainClient plain(port);
    bench::ModbusClient modbus(port);
    std::vector<std::uint8_t> request = kReadTen;
    std::uint16_t id = 0;
    const std::function<bool()> calls[] = {
        [&] { return plain.exchange(request, ++id); },
        [&] { return modbus.readTen(); },
        [] { return libraryRead(0); },
        [] { return merrowRead(kMerrowRow); },
    };
    const char* names[] = {"plain socket loop", "libmodbus", "mbtcpfcn03", "Vorn_Read_Soft_Elem (type 40, count 10)"};
    std::vector<double> rates[4], latencies[4];
    for (auto& call : calls) // warm-up
        timedLoop(s.trips / 10 + 1, call, nullptr);
    for (int round = 0; round < s.rounds; ++round)
        for (int k = 0; k < 4; ++k)
            rates[k].push_back(timedLoop(s.trips, calls[k], &latencies[k]));
    for (int k = 0; k < 4; ++k)
        rateLine(names[k], spreadOf(rates[k]));
    ratioLine("mbtcpfcn03 / plain loop", spreadOf(bench::ratios(rates[2], rates[0])));
    ratioLine("mbtcpfcn03 / libmodbus", spreadOf(bench::ratios(rates[2], rates[1])));
    ratioLine("Vorn_Read_Soft_Elem / plain loop", spreadOf(bench::ratios(rates[3], rates[0])));
    ratioLine("Vorn_Read_Soft_Elem / libmodbus", spreadOf(bench::ratios(rates[3], rates[1])));
    std::printf("  %-60s %8s %8s %8s\n", "latency, microseconds", "p50", "p99", "p99.9");
    for (int k = 0; k < 4; ++k) {
        std::sort(latencies[k].begin(), latencies[k].end());
        std::printf("  %-60s %8.1f %8.1f %8.1f\n", names[k], bench::quantile(latencies[k], 0.5),
                    bench::quantile(latencies[k], 0.99), bench::quantile(latencies[k], 0.999));
    }
}

// This program with --syscalls: `trips` transactions of one kind, then exit.
int syscallRun(const std::string& kind, int port, int trips)
{
    if (kind == "fcn03" || kind == "merrow") {
        const bool merrow = kind == "merrow";
        if ((merrow ? Init_ETH(static_cast<int>(bench::loopback()), 0, port)
                    : mbtcpConnect(0, port, bench::loopback())) != 1)
            return 1;
        for (int k = 0; k < trips; ++k)
            if (!(merrow ? merrowRead(0) : libraryRead(0)))
                return 1;
        return 0;
    }
    if (kind == "plain") {
        bench::PlainClient plain(port);
        std::vector<std::uint8_t> request = kReadTen;
        for (int k = 0; k < trips; ++k)
            if (!plain.exchange(request, static_cast<std::uint16_t>(k)))
                return 1;
        return 0;
    }
    bench::ModbusClient modbus(port);
    for (int k = 0; k < trips; ++k)
        if (!modbus.readTen())
            return 1;
    return 0;
}

void systemCalls(const Settings& s, int port)
{
    heading("  System calls per transaction (strace -f -c on a run of its own, its start-up subtracted)");
    if (!bench::straceAvailable()) {
        std::printf("  not measured: strace is missing (Debian package strace)\n");
        return;
    }
    const char* kinds[] = {"plain", "libmodbus", "fcn03", "merrow"};
    const char* names[] = {"plain socket loop", "libmodbus", "mbtcpfcn03", "Vorn_Read_Soft_Elem"};
    for (int k = 0; k < 4; ++k) {
        long totals[2] = {0, 0};
        bool counted = true;
        for (int run = 0; run < 2 && counted; ++run) {
            const std::string file = bench::temporaryFile("vantor-bench-strace");
            const int trips = run == 0 ? 0 : s.syscallTrips;
            bench::Child child =
                bench::startSelf({"--syscalls", kinds[k], std::to_string(port), std::to_string(trips)}, file);
            counted = bench::endChild(child) == 0;
            totals[run] = bench::straceTotal(file);
            counted = counted && totals[run] >= 0;
            std::remove(file.c_str());
        }
        if (counted)
            valueLine(names[k], static_cast<double>(totals[1] - totals[0]) / s.syscallTrips, "calls");
        else
            std::printf("  %-60s not measured: the run under strace failed\n", names[k]);
    }
}

// --- 2. threads on connections of their own ---------------------------------

// The library-wide lock while other programs keep every core busy: its next
// owner, spinning, then has a core only now and then, and the lock sends
// its next owners to sleep, where a release wakes them.
void threadsBesideBusyCores(const Settings& s, int port)
{
    const int counts[] = {1, 4, 16};
    enum Kind { Library, Taking, RoundRobin, Kinds };
    vantor::core::FairLock turns;
    std::vector<double> rates[Kinds][3], lateShare[3], spellsPerSecond[3];
    int busy = 0;
    for (int round = 0; round < s.rounds; ++round) {
        const bench::BusyCores cores;
        busy = cores.count();
        for (int c = 0; c < 3; ++c) {
            rates[Library][c].push_back(
                runThreads(counts[c], s.threadWindow, [](int t) { return libraryRead(t); }).rate);
            const InTurn inTurn = plainLoopsInTurn(port, counts[c], s.threadWindow, turns);
            rates[Taking][c].push_back(inTurn.load.rate);
            lateShare[c].push_back(inTurn.lateShare);
            spellsPerSecond[c].push_back(inTurn.spellsPerSecond);
            rates[RoundRobin][c].push_back(roundRobin(port, counts[c], s.threadWindow).rate);
        }
    }
    std::printf("  every core busy with other programs (%d busy loops, one per core this process may use)\n", busy);
    const char* names[] = {"vantor, library-wide lock", "plain loops, one at a time",
                           "plain loop, one thread round robin"};
    for (int kind = 0; kind < Kinds; ++kind)
        for (int c = 0; c < 3; ++c) {
            const char* unit = kind == RoundRobin ? "connection" : "thread";
            rateLine(std::string(names[kind]) + ", " + countOf(counts[c], unit), spreadOf(rates[kind][c]));
        }
    for (int c = 1; c < 3; ++c) {
        const std::string n = countOf(counts[c], "thread");
        const Spread late = spreadOf(lateShare[c]), spells = spreadOf(spellsPerSecond[c]);
        std::printf("  %-60s %10.2f      (%.2f-%.2f)\n", ("late hand-offs, plain loops one at a time, " + n).c_str(),
                    late.median, late.low, late.high);
        std::printf("  %-60s %10.1f /s   (%.1f-%.1f)\n",
                    ("sleep spells a second, plain loops one at a time, " + n).c_str(), spells.median, spells.low,
                    spells.high);
        ratioLine("library-wide lock, every core busy, " + n + " / 1 thread",
                  spreadOf(bench::ratios(rates[Library][c], rates[Library][0])));
        ratioLine("library-wide lock / round robin, busy cores, " + n,
                  spreadOf(bench::ratios(rates[Library][c], rates[RoundRobin][c])));
    }
}

void threads(const Settings& s, int port)
{
    heading("2. Threads, each on a connection of its own, 10 registers, calls per second (all threads)");
    const int counts[] = {1, 4, 16};
    for (int row = 0; row < 16; ++row)
        if (row != 0 && mbtcpConnect(row, port, bench::loopback()) != 1)
            fail("connect to the simulator");
    // Plain loops one at a time, handing over with the library's own lock;
    // one thread going round its connections in turn: what serialised
    // transactions on N connections can reach at all, with no hand-off.
    enum Kind { Plain, Taking, RoundRobin, Modbus, Library, PerConnection, Kinds };
    const char* names[] = {"plain loops",        "plain loops, one at a time", "plain loop, one thread round robin",
                           "libmodbus contexts", "vantor, library-wide lock",  "vantor, lock per connection"};
    vantor::core::FairLock turns;
    std::vector<double> rates[Kinds][3], cpu[Kinds][3], switches[Kinds][3];
    std::vector<double> wakeUps, lateShare[3], exchangeTime[3], handOffTime[3];
    for (int round = 0; round < s.rounds; ++round) {
        wakeUps.push_back(wakeUpMicroseconds(s.wakeUpSamples));
        for (int kind = 0; kind < Kinds; ++kind)
            for (int c = 0; c < 3; ++c) {
                const int n = counts[c];
                Load load;
                if (kind == RoundRobin) {
                    load = roundRobin(port, n, s.threadWindow);
                } else if (kind == Plain) {
                    load = plainLoops(port, n, s.threadWindow);
                } else if (kind == Taking) {
                    const InTurn inTurn = plainLoopsInTurn(port, n, s.threadWindow, turns);
                    load = inTurn.load;
                    lateShare[c].push_back(inTurn.lateShare);
                    exchangeTime[c].push_back(inTurn.exchangeMicroseconds);
                    handOffTime[c].push_back(inTurn.handOffMicroseconds);
                } else if (kind == Modbus) {
                    std::vector<std::unique_ptr<bench::ModbusClient>> clients;
                    for (int t = 0; t < n; ++t)
                        clients.push_back(std::make_unique<bench::ModbusClient>(port));
                    load = runThreads(n, s.threadWindow, [&](int t) { return clients[t]->readTen(); });
                } else {
                    if (mbtcpSetExchangeLock(kind == PerConnection ? 1 : 0) != 1)
                        fail("the exchange lock setting was refused");
                    load = runThreads(n, s.threadWindow, [](int t) { return libraryRead(t); });
                }
                rates[kind][c].push_back(load.rate);
                cpu[kind][c].push_back(load.cpuPerCall);
                switches[kind][c].push_back(load.switchesPerCall);
            }
    }
    mbtcpSetExchangeLock(0);
    std::printf("  %-60s %10s    %-19s %7s %9s\n", "", "calls/s", "(min-max)", "CPU us", "switches");
    for (int kind = 0; kind < Kinds; ++kind)
        for (int c = 0; c < 3; ++c) {
            const Spread r = spreadOf(rates[kind][c]);
            char range[48];
            std::snprintf(range, sizeof range, "(%.0f-%.0f)", r.low, r.high);
            const char* unit = kind == RoundRobin ? "connection" : "thread";
            const std::string name = std::string(names[kind]) + ", " + countOf(counts[c], unit);
            std::printf("  %-60s %10.0f /s %-19s %7.1f %9.2f\n", name.c_str(), r.median, range,
                        spreadOf(cpu[kind][c]).median, spreadOf(switches[kind][c]).median);
        }
    std::printf("  (CPU us and switches: this process's CPU time and context switches per call, medians)\n");
    // The one after next is woken as the lock passes to the next, and must be
    // spinning by the next hand-off: with round trips of E us and wake-ups of
    // W, a hand-off comes every max(E, (E + W) / 2) us at best.
    std::vector<double> roundTrips, bounds;
    for (std::size_t r = 0; r < wakeUps.size() && r < rates[Library][0].size(); ++r) {
        const double trip = rates[Library][0][r] > 0 ? 1e6 / rates[Library][0][r] : 0;
        roundTrips.push_back(trip);
        bounds.push_back(wakeUps[r] > trip ? 2 * trip / (trip + wakeUps[r]) : 1.0);
    }
    const Spread wake = spreadOf(wakeUps), trip = spreadOf(roundTrips);
    std::printf("  %-60s %10.1f us   (%.1f-%.1f)\n", "a sleeping thread's wake-up (W)", wake.median, wake.low,
                wake.high);
    std::printf("  %-60s %10.1f us   (%.1f-%.1f)\n", "one thread's round trip, library-wide lock (E)", trip.median,
                trip.low, trip.high);
    std::printf("  plain loops one at a time, what a turn takes:\n");
    const auto threadsOf = [&](int c) { return countOf(counts[c], "thread"); };
    for (int c = 0; c < 3; ++c) {
        const Spread exchange = spreadOf(exchangeTime[c]);
        std::printf("  %-60s %10.1f us   (%.1f-%.1f)\n", ("  the exchange inside the lock, " + threadsOf(c)).c_str(),
                    exchange.median, exchange.low, exchange.high);
    }
    for (int c = 1; c < 3; ++c) {
        const Spread handOff = spreadOf(handOffTime[c]);
        std::printf("  %-60s %10.2f us   (%.2f-%.2f)\n", ("  the hand-off, release to take, " + threadsOf(c)).c_str(),
                    handOff.median, handOff.low, handOff.high);
    }
    for (int c = 1; c < 3; ++c) {
        const Spread late = spreadOf(lateShare[c]);
        std::printf("  %-60s %10.2f      (%.2f-%.2f)\n",
                    ("  late hand-offs (over 100 us), share, " + threadsOf(c)).c_str(), late.median, late.low,
                    late.high);
    }
    for (int c = 1; c < 3; ++c) {
        const std::string n = countOf(counts[c], "thread");
        ratioLine("library-wide lock, " + n + " / 1 thread",
                  spreadOf(bench::ratios(rates[Library][c], rates[Library][0])), "target >= 0.9");
        ratioLine("  bound with only the next in line awake, 2E/(E+W)", spreadOf(bounds), "(1 when W <= E)");
        ratioLine("plain loop round robin, " + countOf(counts[c], "connection") + " / 1 connection",
                  spreadOf(bench::ratios(rates[RoundRobin][c], rates[RoundRobin][0])), "(the limit of serialising)");
        ratioLine("library-wide lock / plain loop round robin, " + n,
                  spreadOf(bench::ratios(rates[Library][c], rates[RoundRobin][c])), "(the hand-off's own cost)");
        ratioLine("plain loops one at a time, " + n + " / 1 thread",
                  spreadOf(bench::ratios(rates[Taking][c], rates[Taking][0])), "(serialising's own cost)");
        ratioLine("library-wide lock / plain loops one at a time, " + n,
                  spreadOf(bench::ratios(rates[Library][c], rates[Taking][c])));
        ratioLine("lock per connection, " + n + " / plain loops",
                  spreadOf(bench::ratios(rates[PerConnection][c], rates[Plain][c])), "target >= 0.85");
        ratioLine("lock per connection, " + n + " / libmodbus",
                  spreadOf(bench::ratios(rates[PerConnection][c], rates[Modbus][c])));
    }
    threadsBesideBusyCores(s, port);
}

// --- 3. batch read and motion command ---------------------------------------

struct Frames {
    std::vector<std::uint8_t> define, batchRead, motion;
};

constexpr int kBatchBits = 16;
constexpr int kBatchRegisters = 64;
constexpr int kBatchAnswer = 14 + 2 * kBatchRegisters + kBatchBits / 8 + 1;
constexpr int kMotionValues = 20;

struct BatchList {
    std::vector<unsigned short> addresses;
    BatchList()
    {
        for (int k = 0; k < kBatchBits; ++k)
            addresses.push_back(static_cast<unsigned short>(100 + k));
        for (int k = 0; k < kBatchRegisters; ++k)
            addresses.push_back(static_cast<unsigned short>(2000 + 3 * k));
    }
};

bool motionCommand(int row)
{
    int values[kMotionValues];
    unsigned short addresses[kMotionValues];
    for (int k = 0; k < kMotionValues; ++k) {
        values[k] = 1000 * k;
        addresses[k] = static_cast<unsigned short>(4000 + 2 * k);
    }
    return WriteMotionCmd(values, addresses, kMotionValues, 500, row) == 1;
}

// The frames the library sends, as a recording simulator sees them.
Frames captureFrames()
{
    plcsim::Server capture;
    if (!capture.start() || mbtcpConnect(kCaptureRow, capture.port(), bench::loopback()) != 1)
        fail("the capture simulator");
    BatchList list;
    int answer[128];
    if (BatchSetReadRegCfg(kCaptureRow, kBatchBits, kBatchRegisters, list.addresses.data(), answer) != 1 ||
        BatchReadReg(kCaptureRow, kBatchAnswer, answer) != 1 || !motionCommand(kCaptureRow))
        fail("the batch and motion calls against the capture simulator");
    mbtcpClose(kCaptureRow);
    const std::vector<plcsim::Request> requests = capture.requests();
    return {requests.at(0).bytes, requests.at(1).bytes, requests.at(2).bytes};
}

void batchAndMotion(const Settings& s, int port, const Frames& frames)
{
    heading("3. Batch read of 80 entries (16 bits, 64 registers) and motion command (20 values), calls per second");
    BatchList list;
    int answer[128];
    if (mbtcpConnect(kBatchRow, port, bench::loopback()) != 1 ||
        mbtcpConnect(kMotionRow, port, bench::loopback()) != 1 ||
        BatchSetReadRegCfg(kBatchRow, kBatchBits, kBatchRegisters, list.addresses.data(), answer) != 1)
        fail("batch set-up");
    bench::PlainClient plainBatch(port), plainMotion(port);
    std::vector<std::uint8_t> define = frames.define, read = frames.batchRead, motion = frames.motion;
    if (!plainBatch.exchange(define, 0))
        fail("plain batch definition");
    std::uint16_t id = 0;
    const std::function<bool()> calls[] = {
        [&] { return plainBatch.exchange(read, 0); },
        [&] { return BatchReadReg(kBatchRow, kBatchAnswer, answer) == 1; },
        [&] { return plainMotion.exchange(motion, ++id); },
        [] { return motionCommand(kMotionRow); },
    };
    const char* names[] = {"plain loop, batch read frame", "BatchReadReg", "plain loop, motion frame",
                           "WriteMotionCmd"};
    std::vector<double> rates[4];
    for (int round = 0; round < s.rounds; ++round)
        for (int k = 0; k < 4; ++k)
            rates[k].push_back(timedLoop(s.framedTrips, calls[k], nullptr));
    for (int k = 0; k < 4; ++k)
        rateLine(names[k], spreadOf(rates[k]));
    ratioLine("BatchReadReg / plain loop", spreadOf(bench::ratios(rates[1], rates[0])));
    ratioLine("WriteMotionCmd / plain loop", spreadOf(bench::ratios(rates[3], rates[2])));
}

// --- 4. workers -------------------------------------------------------------

// This program with --host: starts `count` workers, says "running", and
// returns when its input closes (the library's unload stops the workers).
int hostWorkers(int port, int count, int mode)
{
    for (int n = 0; n < count; ++n)
        if (StartApiExProcess(n, port, static_cast<int>(bench::loopback()), mode) != 1)
            return 3;
    std::printf("running\n");
    std::fflush(stdout);
    bench::waitForInputEnd();
    return 0;
}

struct WorkerLoad {
    double cycles = 0; // per second
    double cpuPerCycle = 0;
};

// Workers in a host of their own, measured once they all poll: the
// simulator's request count gives their cycles.
WorkerLoad measureWorkers(bench::ChildServer& sim, int count, int mode, double window)
{
    bench::Child host =
        bench::startSelf({"--host", std::to_string(sim.port), std::to_string(count), std::to_string(mode)});
    if (bench::readLine(host) != "running")
        fail("the worker host did not start");
    // The workers wait a second before their first cycle.
    std::size_t before = sim.requests();
    for (int k = 0; k < 300; ++k) {
        bench::sleepSeconds(0.02);
        const std::size_t now = sim.requests();
        if (now > before + static_cast<std::size_t>(2 * count)) {
            before = now;
            break;
        }
        before = now;
    }
    const double cpu = bench::cpuSecondsOf(host.pid);
    const auto start = Clock::now();
    bench::sleepSeconds(window);
    const std::size_t after = sim.requests();
    const double used = bench::cpuSecondsOf(host.pid) - cpu;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    bench::endChild(host);
    const double cycles = static_cast<double>(after - before);
    return {cycles / elapsed, cycles > 0 ? 1e6 * used / cycles : 0};
}

// The worker's definition and cyclic read of a mode, as a recording simulator sees them.
std::vector<std::vector<std::uint8_t>> workerFrames(int mode)
{
    plcsim::Server capture;
    if (!capture.start())
        fail("the capture simulator");
    bench::Child host = bench::startSelf({"--host", std::to_string(capture.port()), "1", std::to_string(mode)});
    if (bench::readLine(host) != "running")
        fail("the worker host did not start");
    for (int k = 0; k < 300 && capture.requestCount() < 2; ++k)
        bench::sleepSeconds(0.01);
    bench::endChild(host);
    const std::vector<plcsim::Request> requests = capture.requests();
    if (requests.size() < 2)
        fail("the worker sent no cyclic read");
    return {requests[0].bytes, requests[1].bytes};
}

double plainWorkerLoop(int port, std::vector<std::vector<std::uint8_t>> frames, double window)
{
    bench::PlainClient plain(port);
    const std::uint16_t id = static_cast<std::uint16_t>(frames[1][0] << 8 | frames[1][1]);
    if (!plain.exchange(frames[0], static_cast<std::uint16_t>(frames[0][0] << 8 | frames[0][1])))
        fail("plain worker definition");
    long cycles = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(window);
    while (Clock::now() < end) {
        if (!plain.exchange(frames[1], id))
            fail("plain worker read");
        ++cycles;
    }
    return cycles / std::chrono::duration<double>(Clock::now() - start).count();
}

void workers(const Settings& s, bench::ChildServer& sim)
{
    heading("4. Background worker, cycles (cyclic reads) per second");
    for (int mode : {0, 1}) {
        const auto frames = workerFrames(mode);
        std::vector<double> plain, worker;
        for (int round = 0; round < s.workerRounds; ++round) {
            plain.push_back(plainWorkerLoop(sim.port, frames, s.workerWindow));
            worker.push_back(measureWorkers(sim, 1, mode, s.workerWindow).cycles);
        }
        const std::string m = "mode " + std::to_string(mode) + " (" + std::to_string(frames[1].size()) +
                              "-byte read, answer of the definition's size)";
        std::printf("  %s\n", m.c_str());
        rateLine("plain loop of the same frames", spreadOf(plain));
        rateLine("one worker", spreadOf(worker));
        ratioLine("worker / plain loop", spreadOf(bench::ratios(worker, plain)), "target >= 0.9");
    }
    const WorkerLoad many = measureWorkers(sim, 64, 0, s.manyWorkersWindow);
    valueLine("64 workers on 64 connections, mode 0", many.cycles, "cycles/s in all", 0);
    valueLine("  CPU of their host per cycle", many.cpuPerCycle, "us");
}

// --- 5. the log -------------------------------------------------------------

void logCost(const Settings& s)
{
    heading("5. AppLogOut (Api.log beside this program)");
    const CString text(L"vantor-bench: one entry of the log, about forty characters");
    const auto start = Clock::now();
    for (int k = 0; k < s.logEntries; ++k)
        AppLogOut(text);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / s.logEntries;
    valueLine("per entry (a timestamp line and a text line)", us, "us");
}

// --- 6. a silent server -----------------------------------------------------

void silentNeighbour(const Settings& s, int port)
{
    heading("6. A silent server on one connection: calls on another connection, one thread");
    bench::SilentServer silent;
    if (mbtcpConnect(kHealthyRow, port, bench::loopback()) != 1 ||
        mbtcpConnect(kSilentRow, silent.port(), bench::loopback()) != 1)
        fail("connect for the silent server");
    for (int perConnection : {0, 1}) {
        if (mbtcpSetExchangeLock(perConnection) != 1)
            fail("the exchange lock setting was refused");
        const auto measure = [&](std::vector<double>& latencies) {
            long calls = 0;
            const auto start = Clock::now();
            const auto end = start + std::chrono::duration<double>(s.silentWindow);
            auto before = start;
            while (before < end) {
                if (!libraryRead(kHealthyRow))
                    fail("a call on the healthy connection failed");
                const auto now = Clock::now();
                latencies.push_back(std::chrono::duration<double, std::milli>(now - before).count());
                before = now;
                ++calls;
            }
            return calls / std::chrono::duration<double>(Clock::now() - start).count();
        };
        std::vector<double> alone, beside;
        const double rateAlone = measure(alone);
        std::atomic<bool> stop{false};
        std::atomic<long> silentCalls{0};
        std::thread waiting([&] {
            while (!stop) {
                libraryRead(kSilentRow);
                ++silentCalls;
            }
        });
        bench::sleepSeconds(0.01); // its first request is out by now
        const double rateBeside = measure(beside);
        stop = true;
        waiting.join();
        std::sort(beside.begin(), beside.end());
        std::printf("  %s\n", perConnection ? "lock per connection" : "library-wide lock (the default)");
        valueLine("calls/s alone", rateAlone, "/s", 0);
        valueLine("calls/s beside a caller of the silent server", rateBeside, "/s", 1);
        valueLine("ratio", rateAlone > 0 ? rateBeside / rateAlone : 0, "");
        valueLine("latency beside it, p50", bench::quantile(beside, 0.5), "ms");
        valueLine("latency beside it, max", beside.empty() ? 0 : beside.back(), "ms");
    }
    mbtcpSetExchangeLock(0);
    mbtcpClose(kSilentRow);
}

// --- 7. the simulator against a minimal libmodbus server --------------------

void servers(const Settings& s, bench::ChildServer& sim)
{
    heading("7. The servers: plain-loop clients, 10 registers, requests per second (all clients)");
    bench::ChildServer modbusServer = bench::startLibmodbusServer();
    const int counts[] = {1, 8, 32};
    std::vector<double> rates[2][3];
    for (int round = 0; round < s.serverRounds; ++round)
        for (int server = 0; server < 2; ++server)
            for (int c = 0; c < 3; ++c) {
                const int port = server == 0 ? sim.port : modbusServer.port;
                rates[server][c].push_back(plainLoops(port, counts[c], s.serverWindow).rate);
            }
    modbusServer.stop();
    for (int c = 0; c < 3; ++c) {
        const std::string n = countOf(counts[c], "client");
        rateLine("plcsim, " + n, spreadOf(rates[0][c]));
        rateLine("minimal libmodbus server, " + n, spreadOf(rates[1][c]));
        ratioLine("plcsim / libmodbus server, " + n, spreadOf(bench::ratios(rates[0][c], rates[1][c])));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--host")
        return hostWorkers(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
    if (args.size() == 4 && args[0] == "--syscalls")
        return syscallRun(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
    const char* usage =
        "usage: vantor-bench [--quick]\n"
        "  (no option)  the whole run, about a minute and a half\n"
        "  --quick      every measurement briefly, 10 to 15 s: its figures mean little\n";
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    const bool quick = args.size() == 1 && args[0] == "--quick";
    if (!args.empty() && !quick) {
        std::fprintf(stderr, "vantor-bench: unknown arguments, starting with '%s'\n%s", args[0].c_str(), usage);
        return 2;
    }
    // A row at a time, also into a file or a pipe, so that an interrupted
    // run keeps what it measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Settings settings = quick ? quickSettings() : Settings{};
    // The servers are forked before this process has any other thread.
    bench::ChildServer sim = bench::startSimulator();
    const auto start = Clock::now();
    std::printf("vantor-bench%s: loopback, one simulator (plcsim) in a process of its own; %u cores\n",
                quick ? " --quick (figures of a short run)" : "", std::thread::hardware_concurrency());
    std::printf("figures: median of %d interleaved rounds (lowest-highest)\n", settings.rounds);
    const Frames frames = captureFrames();
    oneConnection(settings, sim.port);
    systemCalls(settings, sim.port);
    threads(settings, sim.port);
    batchAndMotion(settings, sim.port, frames);
    workers(settings, sim);
    logCost(settings);
    silentNeighbour(settings, sim.port);
    servers(settings, sim);
    std::printf("\ndone in %.0f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    for (int row :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, kMerrowRow, kBatchRow, kMotionRow, kHealthyRow})
        mbtcpClose(row);
    sim.stop();
    return 0;
}
