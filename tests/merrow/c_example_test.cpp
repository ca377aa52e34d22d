// The C example of the README, end to end against the simulator.
#include "sim/plcsim.h"

#include <gtest/gtest.h>

#include <string>

extern "C" int run_c_example(const char* address, int tcpPort);

namespace {

TEST(CExample, ReadsAndWritesSoftElements)
{
    plcsim::Server sim;
    ASSERT_TRUE(sim.start());
    EXPECT_EQ(run_c_example("127.0.0.1", sim.port()), 0);

    EXPECT_EQ(sim.holding(100), 1234);
    EXPECT_EQ(sim.holding(101), 5678);
    EXPECT_TRUE(sim.coil(10));
    EXPECT_FALSE(sim.coil(11));
    EXPECT_TRUE(sim.coil(12));
    // -100000 is 0xFFFE7960: low half in the lower register.
    EXPECT_EQ(sim.holding(200), 0x7960);
    EXPECT_EQ(sim.holding(201), 0xFFFE);
}

} // namespace
