// What the benchmark measures the libraries against, and the system's
// services it needs for that: plain socket loops and libmodbus clients,
// servers in child processes of their own (so that this process's CPU time
// is the clients' alone), a server that never answers, CPU and context
// switch counters, and programs started as children. Everything that names
// the system is here and in peers.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

std::uint32_t loopback(); // 127.0.0.1 in network order

// This process, user plus system time, and its context switches so far.
double cpuSeconds();
long contextSwitches();
// Another process's user plus system time so far.
double cpuSecondsOf(int pid);

// A server in a child process. requests() asks it how many requests it
// has answered (the simulator only).
struct ChildServer {
    int pid = -1;
    int port = 0;
    int toChild = -1;
    int fromChild = -1;
    std::size_t requests();
    void stop();
};
ChildServer startSimulator();
// A minimal Modbus TCP server on libmodbus: one thread, select over its
// clients, modbus_receive and modbus_reply, as libmodbus's own examples.
ChildServer startLibmodbusServer();

// Accepts connections and reads what comes, never answering: a controller
// gone silent.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    int pid_ = -1;
};

// Other programs keeping every core this process may run on busy: one
// child process per core, each in an endless loop, until destroyed.
class BusyCores {
public:
    BusyCores();
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    int count() const { return static_cast<int>(pids_.size()); }

private:
    std::vector<int> pids_;
};

// A client on a socket of its own: one send of the request, then reads
// until the whole answer is in (its length from the answer's header).
class PlainClient {
public:
    explicit PlainClient(int port);
    ~PlainClient();
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;
    // The request with the given transaction id in its first two bytes.
    bool exchange(std::vector<std::uint8_t>& request, std::uint16_t id);

private:
    int socket_ = -1;
    std::uint8_t answer_[2048];
};

// A libmodbus TCP context on a connection of its own.
class ModbusClient {
public:
    explicit ModbusClient(int port);
    ~ModbusClient();
    ModbusClient(const ModbusClient&) = delete;
    ModbusClient& operator=(const ModbusClient&) = delete;
    bool readTen();

private:
    void* context_ = nullptr;
};

// This program again, with `arguments`; its standard input and output are
// pipes (`input`, `output`). Under strace when `straceTo` is not empty,
// counting system calls into that file.
struct Child {
    int pid = -1;
    int input = -1;
    int output = -1;
};
Child startSelf(const std::vector<std::string>& arguments, const std::string& straceTo = {});
// Closes the child's input and waits for it; its exit status.
int endChild(Child& child);
// One line of the child's output (without its line end); empty at its end.
std::string readLine(const Child& child);
bool straceAvailable();
// The total of system calls in a summary that strace -c wrote.
long straceTotal(const std::string& file);
std::string temporaryFile(const std::string& name);

// In a host process: blocks until the standard input closes.
void waitForInputEnd();
void sleepSeconds(double seconds);

} // namespace bench
