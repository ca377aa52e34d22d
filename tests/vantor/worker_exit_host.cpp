// A host that starts workers against a simulator and returns from main with
// them running: the library's unload hook must stop them all at exit.
//
//   worker_exit_host <simulator port> <workers>
// Prints "running" once every worker polls, then returns 0.

#include "vantor/platform/programs/tcp_client.h"
#include "vantor/vantor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int port = std::atoi(argv[1]);
    const int workers = std::atoi(argv[2]);
    const auto address = static_cast<int>(vantor::platform::programs::loopbackAddress());
    for (int n = 0; n < workers; ++n) {
        if (mbtcpConnect(n, port, static_cast<std::uint32_t>(address)) != 1 ||
            StartApiExProcess(n, port, address, n % 2) != 1)
            return 3;
    }
    // A worker sleeps a second before its first pass; then it defines and polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    for (int n = 0; n < workers; ++n)
        SetWord(n, 2000 + n, n + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("running\n");
    std::fflush(stdout);
    return 0;
}
