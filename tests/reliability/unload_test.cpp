// Unloading the library from a host that goes on running, or at its exit:
// it takes moments whatever the workers wait for, and leaves no descriptor,
// no connection at the controller and (in the ASan build) no allocation
// behind. The host is a program of its own (unload_host), so that only
// its descriptors are counted and LeakSanitizer judges its exit.

#include "subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// A generous bound: the stop itself takes a few milliseconds.
constexpr double kUnloadBoundMs = 5000;
constexpr int kWorkers = 16;

struct WaitCase {
    const char* what;
    int nDelay;  // the worker rows' receive-wait setting: a thousandth of it in ms
    bool atExit; // the host returns from main instead of unloading the library
};

const WaitCase kWaits[] = {
    {"3 s receive waits, unloaded", 3'000'000, false},
    {"receive waits near their maximum (about 36 minutes), unloaded", INT_MAX, false},
    {"receive waits near their maximum, unloaded at process exit", INT_MAX, true},
};

// Milliseconds from the host's word to the end of the unload (or of the
// process), -1 when it did not end within the limit.
// connectionsLeft: the connections the controller still held after the
// unload; stopEntries: the entries the workers wrote as their receive ended
// (both -1 at exit, where the host has no word after it).
// loaderLock: 1 when the system loader's lock could still be taken after the
// unload (-1 at exit too).
double unloadMilliseconds(const WaitCase& c, std::string& output, int& connectionsLeft, int& stopEntries,
                          int& loaderLock)
{
    connectionsLeft = -1;
    stopEntries = -1;
    loaderLock = -1;
    simtest::Subprocess host(
        {UNLOAD_HOST, c.atExit ? "exit" : "wait", VANTOR_LIBRARY, std::to_string(kWorkers), std::to_string(c.nDelay)});
    std::string line;
    double milliseconds = -1;
    while (host.readLine(line, 15'000)) {
        output += line + "\n";
        if (line.rfind("unload_ms ", 0) == 0)
            milliseconds = std::stod(line.substr(10));
        if (line.rfind("controller_after ", 0) == 0)
            connectionsLeft = std::stoi(line.substr(17));
        if (line.rfind("stop_entries ", 0) == 0)
            stopEntries = std::stoi(line.substr(13));
        if (line.rfind("loader_lock ", 0) == 0)
            loaderLock = std::stoi(line.substr(12));
        if (line == "exiting")
            break;
    }
    const auto exiting = std::chrono::steady_clock::now();
    const int status = host.wait(12'000);
    output += host.readAll(100);
    if (c.atExit && line == "exiting" && status != -1)
        milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exiting).count();
    if (status != 0) {
        output += "exit status " + std::to_string(status) + "\n";
        return -1;
    }
    return milliseconds;
}

TEST(Unload, SixteenWorkersInsideLongReceiveWaitsStopAtOnce)
{
    for (const WaitCase& c : kWaits) {
        SCOPED_TRACE(c.what);
        // Without the wake the first case takes five waits (15 s) and the
        // others would take hours: all end at the limit.
        std::string output;
        int connectionsLeft = -1;
        int stopEntries = -1;
        int loaderLock = -1;
        const double milliseconds = unloadMilliseconds(c, output, connectionsLeft, stopEntries, loaderLock);
        std::printf("%d workers, %s: %.0f ms\n", kWorkers, c.what, milliseconds);
        if (milliseconds < 0) {
            ADD_FAILURE() << "the host did not end well within the limit:\n" << output;
            continue;
        }
        EXPECT_LT(milliseconds, kUnloadBoundMs);
        // Every worker stopped and closed its connection, and wrote its
        // entries on the way: none was ended inside its work for want of
        // time or of a lock the unload holds.
        if (!c.atExit) {
            EXPECT_EQ(connectionsLeft, 0) << output;
            EXPECT_GE(stopEntries, kWorkers) << output;
            EXPECT_EQ(loaderLock, 1) << "the unload left the system loader's lock damaged\n" << output;
        }
    }
}

// The unload host in one of its modes with its two numbers, run to its end
// (60 s at most); its output is printed under the case's name, for the
// reader of a failed run.
simtest::RunResult runHost(const char* what, const char* mode, int first, int second)
{
    const simtest::RunResult run =
        simtest::run({UNLOAD_HOST, mode, VANTOR_LIBRARY, std::to_string(first), std::to_string(second)}, 60'000);
    std::printf("%s:\n%s", what, run.output.c_str());
    return run;
}

struct CycleCase {
    const char* what;
    int workers;
};

const CycleCase kCycleCases[] = {
    {"no worker", 0},
    {"four workers polling", 4},
};

TEST(Unload, LoadUnloadCyclesLeaveNothingBehind)
{
    constexpr int kCycles = 5;
    for (const CycleCase& c : kCycleCases) {
        SCOPED_TRACE(c.what);
        const simtest::RunResult run = runHost(c.what, "cycles", c.workers, kCycles);
        EXPECT_EQ(run.status, 0) << "LeakSanitizer's report, if any, is above";
        std::istringstream lines(run.output);
        std::string line;
        int cycles = 0;
        while (std::getline(lines, line)) {
            int cycle = 0, before = 0, after = 0, during = 0, left = 0, loaderLock = 0;
            if (std::sscanf(line.c_str(), "cycle %d descriptors %d %d controller %d %d loader_lock %d", &cycle, &before,
                            &after, &during, &left, &loaderLock) != 6)
                continue;
            ++cycles;
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            EXPECT_EQ(after, before) << "descriptors left open by the unload";
            EXPECT_EQ(during, c.workers) << "one connection per worker while they poll";
            EXPECT_EQ(left, 0) << "connections the controller still holds after the unload";
            // A thread ended while it waited for the loader's lock leaves
            // the lock untakable: every later load, unload, thread start and
            // end then waits out a time-out (seconds under Wine) or for ever.
            EXPECT_EQ(loaderLock, 1) << "the unload left the system loader's lock damaged";
        }
        EXPECT_EQ(cycles, kCycles) << run.output;
    }
}

struct LockedStartCase {
    const char* what;
    int holder; // 0: the host's own thread, 1: another thread of the host
};

const LockedStartCase kLockedStarts[] = {
    {"the host's own thread holds the loader's lock while it starts them", 0},
    {"another thread holds it while they are started and unloaded", 1},
};

// Workers started while the system loader's lock is held (a host's DllMain,
// or another thread inside one): a new thread cannot begin until the lock
// is free, and an unload must not end one still waiting to begin.
TEST(Unload, WorkersStartedWhileTheLoaderLockIsHeld)
{
    constexpr int kStarted = 4;
    for (const LockedStartCase& c : kLockedStarts) {
        SCOPED_TRACE(c.what);
        const simtest::RunResult run = runHost(c.what, "lockedstart", kStarted, c.holder);
        ASSERT_EQ(run.status, 0);
        double startMs = -1;
        int definitions = -1, loaderLock = -1;
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::sscanf(line.c_str(), "start_ms %lf", &startMs);
            std::sscanf(line.c_str(), "definitions %d", &definitions);
            std::sscanf(line.c_str(), "loader_lock %d", &loaderLock);
        }
        EXPECT_EQ(loaderLock, 1) << "the unload left the system loader's lock damaged";
        if (c.holder == 0) {
            // Waiting there for the threads to begin would only wait out a
            // bound of seconds per worker.
            EXPECT_LT(startMs, 2500) << "the starts waited for threads that could not begin";
            EXPECT_GE(definitions, kStarted) << "the workers did not run once the lock was free";
        }
    }
}

} // namespace
