// A host that loads the client library at run time, runs workers against a
// simulator of its own and unloads the library again, the way a plug-in host
// does. It reports what the unload cost and what it left behind.
//
//   unload_host wait <library> <workers> <nDelay>
//       Every worker's controller reads its requests and never answers, and
//       every worker row gets the receive-wait setting nDelay. Once each
//       worker has sent its definition (and so waits for the answer), the
//       library is unloaded. Prints "unload_ms <milliseconds>", then
//       "controller_after <connections>": what the controller still holds,
//       "stop_entries <n>": the workers' entries of their ended receive, and
//       "loader_lock <takable>": 1 when the system loader's lock can still be
//       taken (0: the unload left it damaged).
//   unload_host exit <library> <workers> <nDelay>
//       The same, but the host prints "exiting" and returns from main with the
//       library loaded: the unload hook runs at process exit, after the
//       static destructors. The controller stays up meanwhile.
//   unload_host cycles <library> <workers> <cycles>
//       Loads the library, starts the workers, lets them poll, unloads it;
//       as often as asked. Prints per cycle
//       "cycle <i> descriptors <before> <after> controller <during> <after>
//       loader_lock <takable>": the host's open descriptors before the load
//       and after the unload, the connections the controller holds open
//       while the workers poll and after the unload, and 1 when the system
//       loader's lock can still be taken after the unload (0: the unload
//       left it damaged).
//   unload_host lockedstart <library> <workers> <holder>
//       Starts the workers while the system loader's lock is held: by the
//       host's own thread during the starts (holder 0, as from a DllMain),
//       or by another thread for 1.5 s from just before them (holder 1);
//       then unloads the library, with holder 1 at once. Prints
//       "start_ms <milliseconds>" for all the starts, "definitions <n>" (the
//       requests the controller had before the unload) and
//       "loader_lock <takable>" after the unload.
// Exit status 0 when it ran; LeakSanitizer, in an ASan build, changes it when
// the unloaded library left memory behind.

#include "loader_lock.h"
#include "process_resources.h"
#include "sim/plcsim.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"
#include "vantor/platform/programs/executable_path.h"
#include "vantor/platform/programs/shared_library.h"
#include "vantor/platform/programs/tcp_client.h"
#include "vantor/vantor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

using Clock = std::chrono::steady_clock;

// The library, loaded on its own (the host is not linked against it), and
// the calls the host needs from it.
class Library {
public:
    explicit Library(const char* path) : library_(path)
    {
        if (!library_.loaded()) {
            std::fprintf(stderr, "%s\n", library_.error().c_str());
            return;
        }
        start = reinterpret_cast<decltype(start)>(library_.symbol("StartApiExProcess"));
        setDelay = reinterpret_cast<decltype(setDelay)>(library_.symbol("mbtcpSetDelay"));
    }
    bool loaded() const { return library_.loaded() && start != nullptr && setDelay != nullptr; }
    // Seconds the unload took.
    double unload()
    {
        const auto before = Clock::now();
        library_.unload();
        return std::chrono::duration<double>(Clock::now() - before).count();
    }

    decltype(&StartApiExProcess) start = nullptr;
    decltype(&mbtcpSetDelay) setDelay = nullptr;

private:
    vantor::platform::programs::SharedLibrary library_;
};

// 1 when the system loader's lock can be taken after an unload, 0 when the
// unload left it damaged; the host's own threads may hold it for moments.
int loaderLockState() { return reliability::loaderLockTakable(2000) ? 1 : 0; }

int loopback() { return static_cast<int>(vantor::platform::programs::loopbackAddress()); }

// The Api.log beside this program, where the library writes.
std::string apiLog()
{
    std::ifstream in(vantor::platform::programs::fileBesideExecutable("Api.log"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries the workers wrote as their receive ended ("revc error = %d")
// in what the log gained from `from` on: a worker writes one before it sees
// its stop; one that could not, for want of the system's loader lock, was
// ended inside its work.
int stopEntries(std::size_t from)
{
    const std::string added = apiLog().substr(std::min(from, apiLog().size()));
    int entries = 0;
    for (std::size_t at = 0; (at = added.find("\nrevc error", at)) != std::string::npos; ++at)
        ++entries;
    return entries;
}

int unloadWhileWaiting(const char* path, int workers, int nDelay, bool atExit)
{
    // Never destroyed: a controller that went away would end the workers'
    // waits by itself, before the unload at exit.
    static plcsim::Server* const controller = new plcsim::Server;
    plcsim::Server& silent = *controller;
    silent.faultNext(INT_MAX, testsupport::faultOf(plcsim::FaultKind::Silent));
    if (!silent.start())
        return 3;
    // Never destroyed either when the host exits with it: the unload then is
    // the process's, not a FreeLibrary on the way out of this function.
    static Library* loaded = nullptr;
    loaded = new Library(path);
    Library& library = *loaded;
    if (!library.loaded())
        return 3;
    for (int n = 0; n < workers; ++n) {
        library.setDelay(n + 255, nDelay);
        if (library.start(n, silent.port(), loopback(), n % 2) != 1)
            return 3;
    }
    // A worker sleeps a second before its first pass, then sends its definition.
    if (!waitUntil(10s, [&] { return silent.requestCount() >= static_cast<std::size_t>(workers); })) {
        std::printf("the workers sent %zu definitions\n", silent.requestCount());
        return 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (atExit) {
        std::printf("exiting\n");
        return 0;
    }
    const std::size_t logged = apiLog().size();
    std::printf("unload_ms %.0f\n", library.unload() * 1000);
    // A worker stopped at its receive closes its connection; one ended inside
    // its work leaves it open. The controller notices a close when it next
    // reads that connection.
    waitUntil(2s, [&] { return silent.openConnections() == 0; });
    std::printf("controller_after %d\n", silent.openConnections());
    std::printf("stop_entries %d\n", stopEntries(logged));
    std::printf("loader_lock %d\n", loaderLockState());
    delete loaded;
    loaded = nullptr;
    return 0;
}

int loadUnloadCycles(const char* path, int workers, int cycles)
{
    plcsim::Server controller;
    if (!controller.start())
        return 3;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const int before = reliability::openDescriptors();
        Library library(path);
        if (!library.loaded())
            return 3;
        const std::size_t requests = controller.requestCount();
        for (int n = 0; n < workers; ++n)
            if (library.start(n, controller.port(), loopback(), n % 2) != 1)
                return 3;
        // Each worker defines and then polls: two requests each at least.
        if (!waitUntil(10s,
                       [&] { return controller.requestCount() >= requests + 2 * static_cast<std::size_t>(workers); }))
            return 3;
        const int during = controller.openConnections();
        library.unload();
        // The controller notices a close when it next reads that connection.
        waitUntil(2s, [&] { return controller.openConnections() == 0; });
        std::printf("cycle %d descriptors %d %d controller %d %d loader_lock %d\n", cycle, before,
                    reliability::openDescriptors(), during, controller.openConnections(), loaderLockState());
    }
    return 0;
}

int startUnderLoaderLock(const char* path, int workers, bool otherThread)
{
    plcsim::Server controller;
    if (!controller.start())
        return 3;
    Library library(path);
    if (!library.loaded())
        return 3;
    std::atomic<bool> held{false};
    std::thread holder;
    std::unique_ptr<reliability::LoaderLockHold> ownHold;
    if (otherThread) {
        holder = std::thread([&] {
            reliability::LoaderLockHold hold;
            held = true;
            std::this_thread::sleep_for(1500ms);
        });
        while (!held)
            std::this_thread::yield();
    } else {
        ownHold = std::make_unique<reliability::LoaderLockHold>();
    }
    const auto begun = Clock::now();
    bool started = true;
    for (int n = 0; n < workers && started; ++n)
        started = library.start(n, controller.port(), loopback(), n % 2) == 1;
    std::printf("start_ms %.0f\n", std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    ownHold.reset();
    // A refused start still lets the holding thread end before the host does.
    if (!started) {
        if (holder.joinable())
            holder.join();
        return 3;
    }
    // Held by the host itself, the threads begin now: let them send their
    // definitions (after a worker's first second) before the unload.
    if (!otherThread)
        waitUntil(10s, [&] { return controller.requestCount() >= static_cast<std::size_t>(workers); });
    std::printf("definitions %zu\n", controller.requestCount());
    library.unload();
    if (holder.joinable())
        holder.join();
    std::printf("loader_lock %d\n", loaderLockState());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string what = argv[1];
    const int workers = std::atoi(argv[3]);
    const int last = std::atoi(argv[4]);
    int status = 2;
    if (what == "wait" || what == "exit")
        status = unloadWhileWaiting(argv[2], workers, last, what == "exit");
    else if (what == "cycles")
        status = loadUnloadCycles(argv[2], workers, last);
    else if (what == "lockedstart")
        status = startUnderLoaderLock(argv[2], workers, last == 1);
    std::fflush(stdout);
    return status;
}
