// General Modbus tools as peers: libmodbus as a library client, mbpoll as a
// separate program. What they read and write is the simulator's memory.
#include "simulator_test.h"
#include "subprocess.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>

#if SIM_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace {

using namespace simtest;

using LibmodbusTest = SimulatorTest;
using MbpollTest = SimulatorTest;

#if SIM_HAVE_LIBMODBUS
// A connected libmodbus context, freed on destruction.
class LibmodbusClient {
public:
    explicit LibmodbusClient(std::uint16_t port) : context_(modbus_new_tcp("127.0.0.1", port))
    {
        if (context_ != nullptr) {
            // Two seconds and no microseconds: a request that gets no answer ends with -1 instead
            // of holding the test up.
            modbus_set_response_timeout(context_, 2, 0);
            connected_ = modbus_connect(context_) == 0;
        }
    }
    ~LibmodbusClient()
    {
        // The context is null when modbus_new_tcp failed. Closing comes before freeing because it
        // still needs the context.
        if (context_ != nullptr) {
            modbus_close(context_);
            modbus_free(context_);
        }
    }
    // A copy would hold the same context pointer and free it a second time.
    LibmodbusClient(const LibmodbusClient&) = delete;
    LibmodbusClient& operator=(const LibmodbusClient&) = delete;

    bool connected() const { return connected_; }
    // Borrowed: this object still frees it. Check connected() first, since the pointer can be
    // null.
    modbus_t* get() { return context_; }

private:
    modbus_t* context_;
    // Stays false both when no context could be made and when the connection was refused.
    bool connected_ = false;
};
#endif

TEST_F(LibmodbusTest, ReadsAndWritesEveryKindOfMemory)
{
#if !SIM_HAVE_LIBMODBUS
    GTEST_SKIP() << "libmodbus was not found at configure time";
#else
    // Each table gets its own value or address, so a read that lands in the wrong table does not
    // match.
    server().setHolding(10, 0x1111);
    server().setHolding(11, 0x2222);
    server().setInput(20, 0x3333);
    server().setCoil(30, true);
    server().setDiscreteInput(41, true);
    LibmodbusClient modbus(server().port());
    ASSERT_TRUE(modbus.connected());

    std::uint16_t registers[2] = {};
    // libmodbus returns the number of items it read, or -1, so the buffer is worth checking only
    // after the count is right.
    ASSERT_EQ(modbus_read_registers(modbus.get(), 10, 2, registers), 2);
    EXPECT_EQ(registers[0], 0x1111);
    EXPECT_EQ(registers[1], 0x2222);
    // registers[0] still holds 0x1111 from the read before, so 0x3333 shows that this call filled
    // it.
    ASSERT_EQ(modbus_read_input_registers(modbus.get(), 20, 1, registers), 1);
    EXPECT_EQ(registers[0], 0x3333);
    std::uint8_t bits[3] = {};
    // Starts one below the coil that is set: bits[0] is coil 29 and bits[1] is coil 30, which
    // catches an address that is off by one.
    ASSERT_EQ(modbus_read_bits(modbus.get(), 29, 3, bits), 3);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 1);
    ASSERT_EQ(modbus_read_input_bits(modbus.get(), 40, 2, bits), 2);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 1);

    // From here on the client writes and the result is looked up directly in the server, so a
    // mistake shared by reading and writing cannot hide.
    ASSERT_EQ(modbus_write_register(modbus.get(), 100, 0xABCD), 1);
    EXPECT_EQ(server().holding(100), 0xABCD);
    const std::uint16_t values[3] = {7, 8, 9};
    ASSERT_EQ(modbus_write_registers(modbus.get(), 200, 3, values), 3);
    // Checking both ends of the block, 200 and 202, catches a shifted or a shortened write.
    EXPECT_EQ(server().holding(200), 7);
    EXPECT_EQ(server().holding(202), 9);
    ASSERT_EQ(modbus_write_bit(modbus.get(), 300, 1), 1);
    EXPECT_TRUE(server().coil(300));
    // Ten coils need two bytes on the wire, lowest bit first: 0x0D for the first eight and 0x03
    // for the last two. The pattern thus also covers the step into the second byte.
    const std::uint8_t pattern[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    ASSERT_EQ(modbus_write_bits(modbus.get(), 400, 10, pattern), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(server().coil(static_cast<std::uint16_t>(400 + i)), pattern[i] == 1) << "coil " << 400 + i;
    }
#endif
}

TEST_F(LibmodbusTest, SeesTheSimulatorsExceptions)
{
#if !SIM_HAVE_LIBMODBUS
    GTEST_SKIP() << "libmodbus was not found at configure time";
#else
    LibmodbusClient modbus(server().port());
    ASSERT_TRUE(modbus.connected());
    std::uint16_t registers[2] = {};
    // Address 65535 exists, but the second register would be 65536, past the 16-bit range. The
    // exception answer turns into -1, with its reason in errno.
    EXPECT_EQ(modbus_read_registers(modbus.get(), 65535, 2, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);
    std::uint8_t bits[2] = {};
    EXPECT_EQ(modbus_read_input_bits(modbus.get(), 65535, 2, bits), -1);
    EXPECT_EQ(errno, EMBXILADD);
    std::uint8_t id[64] = {};
    EXPECT_EQ(modbus_report_slave_id(modbus.get(), sizeof id, id), -1); // code 17 is not served
    EXPECT_EQ(errno, EMBXILFUN);
    // The connection is still good after the exceptions.
    EXPECT_EQ(modbus_read_registers(modbus.get(), 0, 1, registers), 1);
#endif
}

// Values that mbpoll printed, by reference: lines like "[100]: \t7".
std::map<int, long> mbpollValues(const std::string& output)
{
    std::map<int, long> values;
    std::istringstream lines(output);
    std::string line;
    // Lines that do not fit the pattern, such as a banner, are passed over.
    while (std::getline(lines, line)) {
        int reference = 0;
        long value = 0;
        // Both numbers must convert. The blank in the format also matches a tab, and text after
        // the value is ignored, so "[102]: \t65535 (-1)" gives 102 and 65535.
        if (std::sscanf(line.c_str(), "[%d]: %ld", &reference, &value) == 2) {
            values[reference] = value;
        }
    }
    return values;
}

// mbpoll once, PDU addressing, unit 255, against the simulator.
RunResult mbpoll(std::uint16_t port, const std::vector<std::string>& arguments)
{
    // With -0 the references equal the simulator's addresses, and with -1 mbpoll ends by itself
    // after one poll, which run() relies on.
    std::vector<std::string> argv = {
        SIM_MBPOLL_PROGRAM, "-m", "tcp", "-p", std::to_string(port), "-a", "255", "-0", "-1", "-o", "2"};
    // The caller's part goes last because the host, and any values to write after it, are
    // positional.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Ten seconds is well above mbpoll's own two-second timeout, so mbpoll can report a missing
    // answer itself before run() gives up.
    return run(argv, 10000);
}

TEST_F(MbpollTest, ReadsTheSimulatorsMemory)
{
    // Checked at run time, unlike libmodbus: mbpoll is a program of its own, so this test compiles
    // without it.
    if (std::string(SIM_MBPOLL_PROGRAM).empty()) {
        GTEST_SKIP() << "mbpoll was not found at configure time";
    }
    server().setHolding(100, 7);
    // The largest value must come back as 65535 and not as -1. Register 101, between the two, is
    // left at 0.
    server().setHolding(102, 65535);
    server().setInput(50, 1234);
    server().setCoil(11, true);
    server().setDiscreteInput(60, true);
    struct ReadCase {
        const char* type;
        const char* start;
        const char* count;
        std::map<int, long> expected;
    };
    // Type 4 is holding registers, 3 input registers, 0 coils and 1 discrete inputs.
    const ReadCase cases[] = {
        {"4", "100", "3", {{100, 7}, {101, 0}, {102, 65535}}},
        {"3", "50", "1", {{50, 1234}}},
        {"0", "10", "2", {{10, 0}, {11, 1}}},
        {"1", "60", "1", {{60, 1}}},
    };
    for (const auto& c : cases) {
        const RunResult result = mbpoll(server().port(), {"-t", c.type, "-r", c.start, "-c", c.count, "127.0.0.1"});
        EXPECT_EQ(result.status, 0) << "type " << c.type << ": " << result.output;
        // Comparing whole maps also fails on a reference that is missing or was not asked for.
        EXPECT_EQ(mbpollValues(result.output), c.expected) << "type " << c.type << ": " << result.output;
    }
}

TEST_F(MbpollTest, WritesTheSimulatorsMemory)
{
    if (std::string(SIM_MBPOLL_PROGRAM).empty()) {
        GTEST_SKIP() << "mbpoll was not found at configure time";
    }
    // Numbers after the host are values to write, here to 200, 201 and 202.
    RunResult result = mbpoll(server().port(), {"-t", "4", "-r", "200", "127.0.0.1", "11", "22", "33"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(server().holding(200), 11);
    EXPECT_EQ(server().holding(202), 33);

    result = mbpoll(server().port(), {"-t", "0", "-r", "70", "127.0.0.1", "1", "0", "1"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(server().coil(70));
    EXPECT_FALSE(server().coil(71));
    EXPECT_TRUE(server().coil(72));

    const auto requests = server().requests();
    // One request per mbpoll run: each set of values has to travel as a block, not one by one.
    ASSERT_EQ(requests.size(), 2u);
    // Byte 7 is the function code, after two bytes each of transaction id, protocol and length,
    // and one of unit.
    EXPECT_EQ(requests[0].bytes[7], 16) << "several registers go out with code 16";
    EXPECT_EQ(requests[1].bytes[7], 15) << "several coils go out with code 15";
}

TEST_F(MbpollTest, ReportsTheSimulatorsException)
{
    if (std::string(SIM_MBPOLL_PROGRAM).empty()) {
        GTEST_SKIP() << "mbpoll was not found at configure time";
    }
    const RunResult result = mbpoll(server().port(), {"-t", "4", "-r", "65535", "-c", "2", "127.0.0.1"});
    // A timeout or a failed start gives a nonzero status as well, so the text below is what shows
    // that the exception arrived.
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("Illegal data address"), std::string::npos) << result.output;
}

} // namespace
