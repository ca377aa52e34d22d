// Unloading the library from a host that goes on running leaves no
// descriptor and (in the ASan build) no allocation behind. The host is a
// program of its own (unload_host), so that only its descriptors are counted
// and LeakSanitizer judges its exit.

#include "subprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

struct CycleCase {
    const char* what;
    int workers;
};

const CycleCase kCycleCases[] = {
    {"no worker", 0},
};

TEST(Unload, LoadUnloadCyclesLeaveNothingBehind)
{
    constexpr int kCycles = 5;
    for (const CycleCase& c : kCycleCases) {
        SCOPED_TRACE(c.what);
        const simtest::RunResult run = simtest::run(
            {UNLOAD_HOST, "cycles", VANTOR_LIBRARY, std::to_string(c.workers), std::to_string(kCycles)}, 60'000);
        std::printf("%s:\n%s", c.what, run.output.c_str());
        EXPECT_EQ(run.status, 0) << "LeakSanitizer's report, if any, is above";
        std::istringstream lines(run.output);
        std::string line;
        int cycles = 0;
        while (std::getline(lines, line)) {
            int cycle = 0, before = 0, after = 0, during = 0, left = 0;
            if (std::sscanf(line.c_str(), "cycle %d descriptors %d %d controller %d %d", &cycle, &before, &after,
                            &during, &left) != 5)
                continue;
            ++cycles;
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            EXPECT_EQ(after, before) << "descriptors left open by the unload";
            EXPECT_EQ(during, c.workers) << "one connection per worker while they poll";
            EXPECT_EQ(left, 0) << "connections the controller still holds after the unload";
        }
        EXPECT_EQ(cycles, kCycles) << run.output;
    }
}

} // namespace
