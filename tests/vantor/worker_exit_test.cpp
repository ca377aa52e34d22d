// A host process that returns from main with workers running exits cleanly
// (status 0, under the sanitizers too) and promptly: the unload hook stops
// all workers together.

#include "tests/support/sim_fixture.h"

#include <chrono>
#include <cstdio>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Exit {
    int status = -1;
    double secondsAfterRunning = -1;
    bool sawRunning = false;
};

// Runs the host, reads its "running" line and waits at most `limitSeconds`
// for it to end; a host that has not ended by then is killed.
Exit runHost(int port, int workers, double limitSeconds)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const std::string portText = std::to_string(port), count = std::to_string(workers);
        ::execl(WORKER_EXIT_HOST, WORKER_EXIT_HOST, portText.c_str(), count.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    Exit result;
    char line[64] = {};
    FILE* from = ::fdopen(out[0], "r");
    result.sawRunning = std::fgets(line, sizeof line, from) != nullptr && std::string(line) == "running\n";
    const auto running = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - running).count();
        if (done == child) {
            result.status = status;
            result.secondsAfterRunning = elapsed;
            break;
        }
        if (elapsed > limitSeconds) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    std::fclose(from);
    return result;
}

class WorkerExitTest : public testsupport::SimTest {};

TEST_F(WorkerExitTest, AHostWithSixteenRunningWorkersExitsCleanly)
{
    const Exit exit = runHost(server.port(), 16, 10.0);
    ASSERT_TRUE(exit.sawRunning) << "the host did not get its workers running";
    ASSERT_GE(exit.secondsAfterRunning, 0) << "the host was still running 10 s after returning from main";
    EXPECT_TRUE(WIFEXITED(exit.status)) << "status " << exit.status;
    EXPECT_EQ(WEXITSTATUS(exit.status), 0);
    EXPECT_GE(server.acceptedConnections(), 32) << "each connection's own row and its worker's";
    EXPECT_EQ(server.holding(2015), 16) << "the workers were writing when the host ended";
}

} // namespace
