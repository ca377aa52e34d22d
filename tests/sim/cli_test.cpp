// The plcsim executable: its listening line, --verbose trace, --fault options
// and a clean end on the requests to stop (SIGTERM and SIGINT on POSIX,
// Ctrl-Break on Windows).
#include "raw_client.h"
#include "simulator_test.h"
#include "subprocess.h"

#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/stop_request.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace simtest;

// A running plcsim on a free port.
class Program {
public:
    // Blocks until plcsim has printed its first line or kWaitMs has passed, so a test can connect
    // as soon as the object exists. The port stays 0 when no line came or it was not the listening
    // line, and the tests assert on that before they go on.
    explicit Program(std::vector<std::string> arguments) : process_(withProgram(std::move(arguments)))
    {
        std::string line;
        if (process_.readLine(line, kWaitMs)) {
            const std::string prefix = "plcsim listening on 127.0.0.1:";
            if (line.compare(0, prefix.size(), prefix) == 0) {
                // Everything behind the prefix is the port. The tests pass --port 0, so this line
                // is where they learn which port plcsim got.
                port_ = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
            }
            // Kept even when it did not match, because the tests print it when the port is 0: it
            // then shows what plcsim said instead.
            firstLine_ = line;
        }
    }

    std::uint16_t port() const { return port_; }
    const std::string& firstLine() const { return firstLine_; }
    Subprocess& process() { return process_; }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), SIM_PLCSIM_PROGRAM);
        return arguments;
    }

    Subprocess process_;
    std::uint16_t port_ = 0;
    std::string firstLine_;
};

TEST(Program, ListensServesTracesAndStopsCleanly)
{
    // A stop request ends the process, so every kind the platform offers gets a plcsim of its own.
    for (const auto& [request, name] : vantor::platform::programs::stopRequestsToSend()) {
        Program plcsim({"--port", "0", "--verbose"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        RawClient modbus(plcsim.port());
        // Ten registers make 20 data bytes behind the 9 bytes of header, unit, function and byte
        // count: 29.
        EXPECT_EQ(modbus.exchange(readHolding(5, 100, 10), 29).size(), 29u);
        std::string line;
        ASSERT_TRUE(plcsim.process().readLine(line, kWaitMs));
        EXPECT_EQ(line, "conn 0 tid 5 unit 255 fc 3 addr 100 qty 10");

        plcsim.process().signal(request);
        EXPECT_EQ(plcsim.process().wait(kWaitMs), 0) << name;
        EXPECT_NE(plcsim.process().readAll(kWaitMs).find(std::string("plcsim stopped by ") + name), std::string::npos);
        // The client is still connected when plcsim stops, and must see an orderly close rather
        // than a reset.
        EXPECT_EQ(modbus.waitForEnd(), PeerEnd::Closed) << name;
    }
}

// The trace must neither hold up serving nor stopping, whatever its reader
// does: one that never reads (the pipe fills) and one that left (EPIPE).
TEST(Program, TraceReadersThatStallOrLeaveHoldUpNothing)
{
    // Far more trace than the pipe and the trace queue hold together.
    constexpr int kRequests = 4000;
    enum class Reader { NeverReads, Left };
    const std::pair<Reader, const char*> readers[] = {{Reader::NeverReads, "a reader that never reads"},
                                                      {Reader::Left, "a reader that left"}};
    for (const auto& [reader, name] : readers) {
        Program plcsim({"--port", "0", "--verbose"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        if (reader == Reader::Left) {
            plcsim.process().closeOutput();
        }
        RawClient modbus(plcsim.port());
        for (int i = 0; i < kRequests; ++i) {
            // Each request waits for its answer before the next goes out, so a server stuck on its
            // trace shows up here as a short answer. The transaction ids run from 0 to 3999, which
            // leaves 50000 free as a marker below.
            ASSERT_EQ(modbus.exchange(readHolding(static_cast<std::uint16_t>(i), 0, 1), 11).size(), 11u)
                << name << ": request " << i << " got no answer";
        }

        if (reader == Reader::NeverReads) {
            // Read at last: every line went out or was counted as dropped, and
            // the note of the count comes right before the next line.
            int traced = 0;
            int dropped = 0;
            std::string line;
            std::string previous;
            // Sorts the current line into traced or dropped and remembers it as the previous one.
            // It works on line by reference, so it has to run after each successful read and
            // before the next.
            const auto count = [&] {
                int gap = 0;
                if (std::sscanf(line.c_str(), "plcsim: %d trace lines dropped", &gap) == 1) {
                    dropped += gap;
                } else if (line.compare(0, 7, "conn 0 ") == 0) {
                    ++traced;
                }
                previous = line;
            };
            // Half a second without a line counts as the end of the backlog.
            while (plcsim.process().readLine(line, 500)) {
                count();
            }
            // A gap at the very end of the backlog is still unannounced, as its note waits for a
            // next line. This request provides that line.
            ASSERT_EQ(modbus.exchange(readHolding(50000, 0, 1), 11).size(), 11u);
            // The loop stops at the marker's line without counting it, so traced covers just the
            // kRequests above and previous is still the line before the marker.
            while (plcsim.process().readLine(line, kWaitMs) && line.find("tid 50000") == std::string::npos) {
                count();
            }
            EXPECT_NE(line.find("tid 50000"), std::string::npos) << "the trace did not resume";
            EXPECT_EQ(previous.compare(0, 8, "plcsim: "), 0) << "no note of the gap before the next line: " << previous;
            // Without a drop the sum below could hold even if the queue had never filled, and the
            // case would show nothing about gaps.
            EXPECT_GT(dropped, 0);
            EXPECT_EQ(traced + dropped, kRequests);
        }

        const auto stop = vantor::platform::programs::stopRequestsToSend().front();
        plcsim.process().signal(stop.code);
        EXPECT_EQ(plcsim.process().wait(kWaitMs), 0) << name << ": " << stop.name << " did not end plcsim";
    }
}

TEST(Program, FaultOptionsReachTheServer)
{
    {
        Program plcsim({"--port", "0", "--fault", "exception:4", "--fault-next", "1"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        RawClient modbus(plcsim.port());
        EXPECT_EQ(hex(modbus.exchange(readHolding(1, 0, 1), 9)),
                  hex({0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x83, 0x04}));
        EXPECT_EQ(modbus.exchange(readHolding(2, 0, 1), 11).size(), 11u) << "--fault-next 1 hit more";
    }
    {
        Program plcsim({"--port", "0", "--fault", "wrongtid", "--fault-connection", "1"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        RawClient first(plcsim.port());
        // Connections are numbered from 0 in the order they are accepted, so this client is 0 and
        // the next one is 1. Byte 1 is the low byte of the transaction id, which the fault raises
        // by one: 1 comes back as 2.
        EXPECT_EQ(first.exchange(readHolding(1, 0, 1), 11)[1], 1);
        RawClient second(plcsim.port());
        EXPECT_EQ(second.exchange(readHolding(1, 0, 1), 11)[1], 2);
    }
    {
        // Every answer held back, the requests still read: the first two are
        // read before the first answer leaves.
        Program plcsim({"--port", "0", "--fault", "lag:200"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        RawClient modbus(plcsim.port());
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(modbus.send(readHolding(1, 0, 1)));
        ASSERT_TRUE(modbus.send(readHolding(2, 0, 1)));
        const Bytes answers = modbus.receive(22);
        ASSERT_EQ(answers.size(), 22u);
        EXPECT_EQ(answers[1], 1);
        EXPECT_EQ(answers[11 + 1], 2);
        // The second lag starts when the first answer leaves, so 200 + 200 ms pass before both are
        // in. Lags running side by side would end after about 200 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(400)) << "one lag after the other";
    }
    {
        Program plcsim({"--port", "0", "--fault", "refuse"});
        ASSERT_NE(plcsim.port(), 0) << plcsim.firstLine();
        RawClient refused;
        EXPECT_FALSE(refused.connect(plcsim.port()));
        EXPECT_EQ(refused.connectError(), vantor::platform::programs::errorCodes().connectionRefused);
    }
}

TEST(Program, HelpAndBadOptions)
{
    const RunResult help = run({SIM_PLCSIM_PROGRAM, "--help"}, kWaitMs);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: plcsim"), std::string::npos);
    EXPECT_NE(help.output.find("split:AT"), std::string::npos);
    EXPECT_NE(help.output.find("hold-until-next"), std::string::npos);
    EXPECT_NE(help.output.find("lag:MS"), std::string::npos);

    const std::vector<std::vector<std::string>> bad = {
        {"--fault", "slow"},
        {"--port", "70000"},
        {"--port"},
        {"--bogus"},
        {"--fault-next", "2"},
        {"--bind", "not-an-address", "--port", "0"},
        {"--fault", "close", "--fault-next", "1", "--fault-connection", "0"},
        // Not carried out as asked: refusal hits every connection, and one fault replaced the other.
        {"--fault", "refuse", "--fault-next", "1", "--port", "0"},
        {"--fault", "refuse", "--fault-connection", "0", "--port", "0"},
        {"--fault", "close", "--fault", "silent", "--port", "0"},
    };
    for (auto arguments : bad) {
        arguments.insert(arguments.begin(), SIM_PLCSIM_PROGRAM);
        const RunResult result = run(arguments, kWaitMs);
        // Index 0 is the program by now, so the options start at 1. A lone --port is named as it
        // stands, while the close case with its count and connection becomes "--fault ...
        // --fault-next".
        const std::string named = arguments[1] + (arguments.size() > 3 ? " ... " + arguments[3] : "");
        EXPECT_EQ(result.status, 1) << named;
        EXPECT_NE(result.output.find("plcsim: "), std::string::npos) << named << ": " << result.output;
    }
}

} // namespace
