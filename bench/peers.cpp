/*
 * Runs the servers and programs of the benchmark as forked children, talks to them over pipes, and
 * reads the kernel's CPU and context switch counters. A ChildServer child first writes its port to
 * one pipe, then answers a request count for each byte that arrives on the other, so startChild
 * must have taken the port before requests() is used. The two client classes each own one
 * connection from constructor to destructor. A set-up step found to fail ends the process through
 * fail(), while a failed exchange comes back as false.
 */
#include "bench/peers.h"

#include "sim/plcsim.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

namespace {

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

int connectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = loopback();
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        fail("connect");
    return s;
}

// For example, 1 s and 250000 us give 1.25.
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The child's side of a ChildServer: tells its port, then answers every
// byte on its input with its request count, and ends with its input.
[[noreturn]] void serveParent(int port, int fromParent, int toParent, const plcsim::Server* server)
{
    if (::write(toParent, &port, sizeof port) != sizeof port)
        ::_exit(1);
    char ask;
    while (::read(fromParent, &ask, 1) == 1) {
        // The libmodbus server passes no plcsim::Server, so its count is 0 whatever it has served.
        const std::size_t count = server != nullptr ? server->requestCount() : 0;
        if (::write(toParent, &count, sizeof count) != sizeof count)
            break;
    }
    ::_exit(0);
}

// `serve` runs in the child alone, with the read end of `down` and the write end of `up`. Each
// side closes the ends it does not use: a child still holding down[1] would never see its input
// end.
template <typename Serve>
ChildServer startChild(Serve serve)
{
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0)
        fail("pipe");
    ChildServer child;
    child.pid = ::fork();
    if (child.pid < 0)
        fail("fork");
    if (child.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serve(down[0], up[1]);
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    child.toChild = down[1];
    child.fromChild = up[0];
    // Blocks until the child has its port. A child that exits earlier leaves no writer on `up`, so
    // the read returns 0 and the failure shows instead of a hang.
    if (::read(child.fromChild, &child.port, sizeof child.port) != sizeof child.port)
        fail("server start");
    return child;
}

// Both listeners bind port 0, which lets the kernel choose a free port; getsockname is how that
// port is learned.
int boundPort(int socket)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

} // namespace

std::uint32_t loopback() { return inet_addr("127.0.0.1"); }

// RUSAGE_SELF covers all threads of this process but not its running children.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long contextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double cpuSecondsOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t after = text.rfind(')'); // the command name may hold spaces
    if (after == std::string::npos)
        return 0;
    // The text after ") " starts at the state, field 3 of the stat line. Skipping 11 fields leads
    // to fields 14 and 15, user and system time in clock ticks: 150 ticks at 100 per second are
    // 1.5 s.
    std::istringstream fields(text.substr(after + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    unsigned long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The value of the byte sent is not looked at. A broken pipe also gives 0, so 0 does not prove
// that nothing was answered.
std::size_t ChildServer::requests()
{
    char ask = 'c';
    std::size_t count = 0;
    if (::write(toChild, &ask, 1) != 1 || ::read(fromChild, &count, sizeof count) != sizeof count)
        return 0;
    return count;
}

// Closing toChild ends the child's read loop, and waitpid then reaps it. Children forked later
// inherit a copy of toChild; while one of them holds it open, the input does not end and waitpid
// blocks, so stop those first. A second call does nothing, since pid is then -1.
void ChildServer::stop()
{
    if (pid < 0)
        return;
    ::close(toChild);
    ::close(fromChild);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

ChildServer startSimulator()
{
    // The server is built after the fork because fork carries only the calling thread into the
    // child. serveParent does not return, so the server lives until the child exits.
    return startChild([](int fromParent, int toParent) {
        plcsim::Options options;
        options.recordRequests = false;
        plcsim::Server server(options);
        if (!server.start())
            ::_exit(1);
        serveParent(server.port(), fromParent, toParent, &server);
    });
}

ChildServer startLibmodbusServer()
{
    // The answering thread may capture these locals by reference because the loop below never
    // returns. When the parent closes its pipe, that thread's _exit ends the whole child, select
    // loop included.
    return startChild([](int fromParent, int toParent) {
        modbus_t* context = modbus_new_tcp("127.0.0.1", 0);
        modbus_mapping_t* memory = modbus_mapping_new(10000, 10000, 10000, 10000);
        const int listener = context == nullptr ? -1 : modbus_tcp_listen(context, 64);
        if (memory == nullptr || listener < 0)
            ::_exit(1);
        // The parent's questions are answered by a thread of their own.
        std::thread([&] { serveParent(boundPort(listener), fromParent, toParent, nullptr); }).detach();
        fd_set clients;
        FD_ZERO(&clients);
        FD_SET(listener, &clients);
        int highest = listener;
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            // select overwrites the set it is given, so it gets a copy.
            fd_set ready = clients;
            if (::select(highest + 1, &ready, nullptr, nullptr, nullptr) < 0)
                ::_exit(1);
            for (int fd = 0; fd <= highest; ++fd) {
                if (!FD_ISSET(fd, &ready))
                    continue;
                if (fd == listener) {
                    const int client = ::accept(listener, nullptr, nullptr);
                    if (client >= 0) {
                        FD_SET(client, &clients);
                        // `highest` is never lowered; descriptors closed since are no longer in
                        // the set and are skipped.
                        highest = std::max(highest, client);
                    }
                    continue;
                }
                // One context serves all clients, so it must be pointed at this socket before both
                // the receive and the reply.
                modbus_set_socket(context, fd);
                const int length = modbus_receive(context, query);
                if (length > 0) {
                    modbus_reply(context, query, length, memory);
                } else if (length == -1) {
                    ::close(fd);
                    // A closed descriptor left in the set would make the next select fail and end
                    // the server.
                    FD_CLR(fd, &clients);
                }
            }
        }
    });
}

// The socket is bound and listening before the fork, so the parent knows the port without a pipe
// and clients can connect at once.
SilentServer::SilentServer()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = loopback();
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0)
        fail("silent server");
    port_ = boundPort(listener_);
    // A child of its own: it reads and drops every request, and its
    // connections end with it.
    pid_ = ::fork();
    if (pid_ == 0) {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                ::_exit(0);
            // A thread per connection keeps a quiet client from holding up accept. `client` is
            // captured by value because the loop variable is gone by the next turn.
            std::thread([client] {
                char drop[512];
                while (::recv(client, drop, sizeof drop, 0) > 0) {
                }
                ::close(client);
            }).detach();
        }
    }
}

SilentServer::~SilentServer()
{
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(listener_);
}

BusyCores::BusyCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        fail("sched_getaffinity");
    // Taken before the fork: an orphaned child gets another parent, so its getppid() stops
    // matching. `volatile` keeps the empty spin from being optimised away, and its 4194304 steps
    // make the check rare.
    const pid_t parent = ::getpid();
    for (int k = 0; k < CPU_COUNT(&cores); ++k) {
        const int pid = ::fork();
        if (pid < 0)
            fail("fork");
        if (pid == 0) {
            // Ends by itself should this process die without killing it.
            while (::getppid() == parent)
                for (volatile unsigned long spin = 0; spin < (1ul << 22); spin = spin + 1) {
                }
            ::_exit(0);
        }
        pids_.push_back(pid);
    }
}

BusyCores::~BusyCores()
{
    // All are killed before any is waited for, so no loop keeps running while another is reaped.
    for (int pid : pids_)
        ::kill(pid, SIGKILL);
    for (int pid : pids_)
        ::waitpid(pid, nullptr, 0);
}

PlainClient::PlainClient(int port) : socket_(connectTo(port)) {}

PlainClient::~PlainClient() { ::close(socket_); }

// Overwrites the first two bytes of `request`, which must hold at least that many. True means that
// a whole answer with the same id came; its function code and data are not checked.
bool PlainClient::exchange(std::vector<std::uint8_t>& request, std::uint16_t id)
{
    request[0] = static_cast<std::uint8_t>(id >> 8);
    request[1] = static_cast<std::uint8_t>(id);
    if (::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    std::size_t got = 0;
    std::size_t whole = sizeof answer_;
    while (got < whole) {
        const ssize_t n = ::recv(socket_, answer_ + got, sizeof answer_ - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
        // Bytes 4 and 5 give the length of what follows the first six: 23 for ten registers makes
        // 6 + 23 = 29. If a length exceeds the buffer, recv is finally asked for 0 bytes, returns
        // 0, and the exchange fails.
        if (got >= 6)
            whole = 6 + (static_cast<std::size_t>(answer_[4]) << 8 | answer_[5]);
    }
    return answer_[0] == request[0] && answer_[1] == request[1];
}

ModbusClient::ModbusClient(int port)
{
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (context == nullptr || modbus_connect(context) != 0)
        fail("libmodbus connect");
    context_ = context;
}

ModbusClient::~ModbusClient()
{
    auto* context = static_cast<modbus_t*>(context_);
    modbus_close(context);
    modbus_free(context);
}

bool ModbusClient::readTen()
{
    std::uint16_t registers[10];
    return modbus_read_registers(static_cast<modbus_t*>(context_), 0, 10, registers) == 10;
}

Child startSelf(const std::vector<std::string>& arguments, const std::string& straceTo)
{
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        fail("pipe");
    std::vector<std::string> command;
    if (!straceTo.empty())
        command = {"strace", "-f", "-c", "-o", straceTo};
    char self[4096] = {};
    // Resolved here and not in the child, where under strace the link would name strace. readlink
    // adds no terminator, so the length comes from its result.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    command.push_back(n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("vantor-bench"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        if (!straceTo.empty()) {
            // LeakSanitizer cannot run under a tracer (in a sanitizer build).
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Appended last, so that it overrides an earlier detect_leaks setting.
            const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        // These pointers refer into `command`, which must stay unchanged until execvp; the null
        // ends the list.
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    child.input = in[1];
    child.output = out[0];
    return child;
}

// The input is closed first because a host child waits for that to finish. Output still unread
// must fit in the pipe, or the child blocks writing while this waits. A child ended by a signal
// gives -1, a failed exec 127.
int endChild(Child& child)
{
    ::close(child.input);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a byte at a time so that nothing of the next line is consumed and lost between calls.
std::string readLine(const Child& child)
{
    std::string line;
    char c;
    while (::read(child.output, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

bool straceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

long straceTotal(const std::string& file)
{
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find(" total") != std::string::npos)
            last = line;
    std::istringstream fields(last);
    std::string percent, time, perCall;
    // Stays -1 when the file is missing or has no total line, because the first extraction then
    // fails and the rest are skipped. A line "100.00 0.002 2 1000 total" gives 1000.
    long calls = -1;
    fields >> percent >> time >> perCall >> calls;
    return calls;
}

// The process id keeps simultaneous runs apart; the same name asked for twice in one process gives
// the same path.
std::string temporaryFile(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}

void waitForInputEnd()
{
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace bench
