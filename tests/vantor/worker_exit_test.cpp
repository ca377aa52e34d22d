// A host process that returns from main with workers running exits cleanly
// (status 0, under the sanitizers too) and promptly: the unload hook stops
// all workers together.

#include "tests/support/sim_fixture.h"
#include "vantor/platform/programs/child_process.h"

#include <chrono>
#include <string>

namespace {

namespace programs = vantor::platform::programs;

struct Exit {
    int status = -1;
    double secondsAfterRunning = -1;
    bool sawRunning = false;
};

// Runs the host, reads its "running" line and waits at most `limitSeconds`
// for it to end; a host that has not ended by then is killed.
Exit runHost(int port, int workers, double limitSeconds)
{
    programs::ChildProcess host({WORKER_EXIT_HOST, std::to_string(port), std::to_string(workers)});
    Exit result;
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    while (output.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30) &&
           host.readOutput(output, 100) != programs::ChildProcess::Read::Ended) {
    }
    // A Windows program's text output ends the line in CR LF.
    result.sawRunning = output == "running\n" || output == "running\r\n";
    const auto running = std::chrono::steady_clock::now();
    const int status = host.wait(static_cast<int>(limitSeconds * 1000));
    if (host.ended()) {
        result.status = status;
        result.secondsAfterRunning = std::chrono::duration<double>(std::chrono::steady_clock::now() - running).count();
    }
    return result; // a host still running is killed here
}

class WorkerExitTest : public testsupport::SimTest {};

TEST_F(WorkerExitTest, AHostWithSixteenRunningWorkersExitsCleanly)
{
    const Exit exit = runHost(server.port(), 16, 10.0);
    ASSERT_TRUE(exit.sawRunning) << "the host did not get its workers running";
    ASSERT_GE(exit.secondsAfterRunning, 0) << "the host was still running 10 s after returning from main";
    EXPECT_EQ(exit.status, 0) << "an exit status other than 0, or ended by a signal";
    EXPECT_GE(server.acceptedConnections(), 32) << "each connection's own row and its worker's";
    EXPECT_EQ(server.holding(2015), 16) << "the workers were writing when the host ended";
}

} // namespace
