// Every subcommand against the simulator with the arguments that tempt a
// command-line tool to guess: negative numbers where they may be values or
// flags, numbers behind two dashes, "-0", leading zeros, numbers out of range.
// Each case gives the exit status, the shape of what the tool printed and
// every request that reached the simulator, in order; a refused case must not
// even connect.
#include "cli_fixture.h"

#include "sim/request_text.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace clitest;

// "unit 1 fc 6 addr 100 value 5": the simulator's own description of a
// request, without its connection and transaction id.
std::vector<std::string> requestTexts(const std::vector<plcsim::Request>& requests)
{
    std::vector<std::string> texts;
    for (const plcsim::Request& request : requests) {
        const std::string text =
            plcsim::describeRequest(request.connection, request.bytes.data(), request.bytes.size());
        const std::size_t unit = text.find("unit ");
        texts.push_back(unit == std::string::npos ? text : text.substr(unit));
    }
    return texts;
}

// A register value the tool cannot have written: every case starts from it.
constexpr std::uint16_t kUntouched = 0x5A5A;
const std::vector<int> kWatchedRegisters = {4, 5, 6, 8, 10, 11, 64, 100, 3000, 3001};

TEST_F(Cli, NumbersAreNeverGuessedAndAmbiguousOnesAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string shape;                        // the whole output, "{uint}" for the port
        std::vector<std::string> requests;        // as the simulator describes them, in order
        std::vector<std::pair<int, int>> holding; // registers afterwards; the others stay untouched
    };
    const std::string at = " at 127.0.0.1:{uint}";
    const std::string help = "\nRun with --help for more information.\n";
    const std::string wrote = "wrote 2 registers from 5 (0-based), unit 1" + at + "\n";
    const std::vector<Case> cases = {
        // A negative number is a value wherever it stands; there is no short flag -1.
        {{"write", "holding", "5", "7", "-1"}, 0, wrote, {"unit 1 fc 16 addr 5 qty 2"}, {{5, 7}, {6, 0xFFFF}}},
        {{"write", "holding", "5", "-1", "7"}, 0, wrote, {"unit 1 fc 16 addr 5 qty 2"}, {{5, 0xFFFF}, {6, 7}}},
        {{"write", "holding", "5", "--", "7", "-0"}, 0, wrote, {"unit 1 fc 16 addr 5 qty 2"}, {{5, 7}, {6, 0}}},
        {{"--one-based", "write", "holding", "5", "-1"},
         0,
         "wrote 1 register from 5 (1-based), unit 1" + at + "\n",
         {"unit 1 fc 6 addr 4 value 65535"},
         {{4, 0xFFFF}}},
        {{"vorn", "write", "40", "10", "5", "-1"},
         0,
         "wrote 2 int16 values of vorn type 40 from 10" + at + "\n",
         {"unit 255 fc 16 addr 10 qty 2"},
         {{10, 5}, {11, 0xFFFF}}},
        {{"-1", "read", "holding", "3"},
         2,
         "The following argument was not expected: -1" + help +
             "vantorctl: counting from 1 is --one-based; -1 is always a number\n",
         {},
         {}},
        {{"read", "holding", "-1", "2"}, 2, "start: '-1' takes no minus sign: 0 to 65536" + help, {}, {}},
        {{"read", "holding", "5", "-1"}, 2, "vantorctl: COUNT: a read of holding registers takes 1 to 125\n", {}, {}},
        // "-0" is 0 as a value, and refused as an address, a count, a unit, a type or an index.
        {{"write", "holding", "-0", "5"}, 2, "start: '-0' takes no minus sign: 0 to 65536" + help, {}, {}},
        {{"--unit", "-0", "read", "holding", "0"}, 2, "--unit: '-0' takes no minus sign: 0 to 255" + help, {}, {}},
        {{"vorn", "write", "32", "-0", "1"},
         2,
         "vantorctl: START: vorn type 32: '-0' is not an octal element number: digits 0 to 7 only, no sign and no "
         "0x\n",
         {},
         {}},
        {{"zelt", "write", "-0", "0", "1"}, 2, "type: '-0' takes no minus sign: 0 to 2147483647" + help, {}, {}},
        {{"batch", "40:-0"},
         2,
         "vantorctl: ENTRY: '40:-0': INDEX is 0 to 65535 ('-0' takes no minus sign: 0 to 65535)\n",
         {},
         {}},
        {{"batch", "-0:1"}, 2, "vantorctl: ENTRY: '-0:1': TYPE '-0' takes no minus sign: 0 to 2147483647\n", {}, {}},
        {{"motion", "--bit", "1", "-0=5"},
         2,
         "vantorctl: ADDR=VALUE: '-0=5': ADDR '-0' takes no minus sign: 0 to 2147483647\n",
         {},
         {}},
        {{"motion", "--bit", "-0", "3000=5"}, 2, "--bit: '-0' takes no minus sign: 0 to 65536" + help, {}, {}},
        {{"watch", "--set", "-0=5", "--seconds", "1"},
         2,
         "vantorctl: --set: '-0=5': ADDR '-0' takes no minus sign: 0 to 2147483647\n",
         {},
         {}},
        {{"motion", "--bit", "1", "3000=-0"},
         0,
         "sent motion command to 127.0.0.1:{uint} (0-based), int32 low half first\n[3000-3001]  0\ncoil [1]     on\n",
         {"unit 1 fc 0x62 tag 0xFFFF bits 1 words 2 addr 1 3000 3001"},
         {{3000, 0}, {3001, 0}}},
        // Numbers behind two dashes, or a fraction behind one, are neither options nor values.
        {{"write", "holding", "5", "7", "--1"},
         2,
         "vantorctl: '--1' is written as an option but looks like a number: refused, nothing was sent (a number "
         "takes one minus sign at most; write a fraction as -0.5)\n",
         {},
         {}},
        {{"write", "holding", "5", "--0x10"},
         2,
         "vantorctl: '--0x10' is written as an option but looks like a number: refused, nothing was sent (a number "
         "takes one minus sign at most; write a fraction as -0.5)\n",
         {},
         {}},
        // Leading zeros are decimal everywhere; only 0x makes a number hexadecimal.
        {{"write", "holding", "0100", "5"},
         0,
         "wrote 1 register from 100 (0-based), unit 1" + at + "\n",
         {"unit 1 fc 6 addr 100 value 5"},
         {{100, 5}}},
        {{"write", "holding", "0x40", "010"},
         0,
         "wrote 1 register from 64 (0-based), unit 1" + at + "\n",
         {"unit 1 fc 6 addr 64 value 10"},
         {{64, 10}}},
        {{"read", "coils", "5", "010"},
         0,
         "coils from 5 (0-based), unit 1" + at +
             "\n[5]   0\n[6]   0\n[7]   0\n[8]   0\n[9]   0\n[10]  0\n[11]  0\n"
             "[12]  0\n[13]  0\n[14]  0\n",
         {"unit 1 fc 1 addr 5 qty 10"},
         {}},
        {{"--unit", "010", "read", "holding", "8"},
         0,
         "holding registers from 8 (0-based), unit 10" + at + ", int16\n[8]  23130\n",
         {"unit 10 fc 3 addr 8 qty 1"},
         {}},
        {{"read", "input", "0", "--polls", "03", "--interval", "010"},
         0,
         "{uint}-{uint}-{uint} {uint}:{uint}:{uint}.{uint}  0\n{uint}-{uint}-{uint} {uint}:{uint}:{uint}.{uint}  0\n"
         "{uint}-{uint}-{uint} {uint}:{uint}:{uint}.{uint}  0\n",
         {"unit 1 fc 4 addr 0 qty 1", "unit 1 fc 4 addr 0 qty 1", "unit 1 fc 4 addr 0 qty 1"},
         {}},
        {{"vorn", "write", "40", "010", "5"},
         0,
         "wrote 1 int16 value of vorn type 40 from 10" + at + "\n",
         {"unit 255 fc 6 addr 10 value 5"},
         {{10, 5}}},
        // Zelt element 10 is byte 1, bit 0: coil 8.
        {{"zelt", "read", "0", "010"},
         0,
         "zelt type 0 from 10" + at + "\n[10]  0\n",
         {"unit 255 fc 1 addr 8 qty 1"},
         {}},
        {{"motion", "--bit", "010", "0100=7"},
         0,
         "sent motion command to 127.0.0.1:{uint} (0-based), int32 low half first\n[100-101]  7\ncoil [10]  on\n",
         {"unit 1 fc 0x62 tag 0xFFFF bits 1 words 2 addr 10 100 101"},
         {{100, 7}}},
        // Batch entries are decimal too, and an index has no octal numbering even on type 32.
        {{"batch", "040:0100"},
         0,
         "vorn batch list of 1 entry" + at + "\n[40:100]  register 100  23130\n",
         {"unit 1 fc 0x60 tag 0x5244 bits 0 words 1 addr 100"},
         {}},
        {{"batch", "32:017"},
         0,
         "vorn batch list of 1 entry" + at + "\n[32:17]  coil 64529  0\n",
         {"unit 1 fc 0x60 tag 0x5244 bits 1 words 0 addr 64529"},
         {}},
        // Vorn's octal types are written in octal: 017 and 17 are both octal 17, element 15, and print as 17.
        {{"vorn", "read", "32", "017", "2"},
         0,
         "vorn type 32 from 17" + at + "\n[17]  0\n[20]  0\n",
         {"unit 255 fc 1 addr 64527 qty 2"},
         {}},
        {{"vorn", "read", "33", "17"},
         0,
         "vorn type 33 from 17" + at + "\n[17]  0\n",
         {"unit 255 fc 1 addr 63503 qty 1"},
         {}},
        {{"vorn", "write", "32", "018", "1"},
         2,
         "vantorctl: START: vorn type 32: '018' is not an octal element number: digits 0 to 7 only, no sign and no "
         "0x\n",
         {},
         {}},
        {{"vorn", "write", "32", "0x17", "1"},
         2,
         "vantorctl: START: vorn type 32: '0x17' is not an octal element number: digits 0 to 7 only, no sign and no "
         "0x\n",
         {},
         {}},
        // Out of range, or not a number at all.
        {{"read", "holding", "65537"}, 2, "start: '65537' is out of range: 0 to 65536" + help, {}, {}},
        {{"write", "holding", "5", "99999999999999999999"},
         2,
         "vantorctl: VALUE: '99999999999999999999' is not a whole number from -32768 to 65535 (int16)\n",
         {},
         {}},
        {{"write", "holding", "+5", "1"},
         2,
         "start: '+5' is not a number (decimal digits, or hexadecimal digits after 0x)" + help,
         {},
         {}},
        // The simulator's own options take digits only, and its usage errors exit with 1.
        {{"sim", "--port", "-0"}, 1, "vantorctl sim: --port needs a number from 0 to 65535\n", {}, {}},
        {{"sim", "--fault-next", "+1", "--fault", "close"}, 1, "vantorctl sim: --fault-next needs a count\n", {}, {}},
        {{"--host", "127.1", "read", "holding", "0"},
         2,
         "vantorctl: --host: '127.1' is not an IPv4 address: four numbers from 0 to 255 between dots\n",
         {},
         {}},
    };
    for (const Case& c : cases) {
        const std::string named = commandLine(c.arguments);
        for (int address : kWatchedRegisters)
            server_.setHolding(address, kUntouched);
        server_.setHolding(8, kUntouched);
        server_.clearRequests();
        const int connectionsBefore = server_.acceptedConnections();

        runCase(c.arguments, c.status, c.shape, Output::Shape);
        EXPECT_EQ(requestTexts(server_.requests()), c.requests) << named;
        if (c.status != 0) {
            EXPECT_EQ(server_.acceptedConnections(), connectionsBefore) << named << ": connected";
        }
        for (int address : kWatchedRegisters) {
            int expected = kUntouched;
            for (const auto& [changed, value] : c.holding)
                if (changed == address)
                    expected = value;
            EXPECT_EQ(server_.holding(address), expected) << named << ": register " << address;
        }
    }
}

// A count no request carries names the limit of its table, view or element
// type, however large the number: the limits of the protocol and of Merrow,
// not of the parser. Counts a read may carry but the library refuses come
// with the library's sentence, after the connect and before any request.
TEST_F(Cli, ACountOverTheRequestNamesItsRealLimit)
{
    const std::string refused =
        "vantorctl: read vorn type 40 from 0 x200 refused by the library, nothing was sent: "
        "count 200 of Vorn type 40 is more than one read carries (at most 123 registers)\n";
    const struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    } cases[] = {
        {{"read", "holding", "0", "99999"}, 2, "vantorctl: COUNT: a read of holding registers takes 1 to 125\n"},
        {{"read", "input", "0", "65537"}, 2, "vantorctl: COUNT: a read of input registers takes 1 to 125\n"},
        {{"read", "coils", "0", "99999"}, 2, "vantorctl: COUNT: a read of coils takes 1 to 2000\n"},
        {{"read", "holding", "0", "99999", "--float"},
         2,
         "vantorctl: COUNT: a read of holding registers takes 1 to 62 float values\n"},
        {{"read", "holding", "0", "99999999999999999999"},
         2,
         "vantorctl: COUNT: a read of holding registers takes 1 to 125\n"},
        {{"read", "holding", "0", "0x10"}, 0, "holding registers from 0 (0-based)"},
        {{"read", "holding", "0", "twelve"},
         2,
         "vantorctl: COUNT: 'twelve' is not a number (decimal digits, or hexadecimal digits after 0x)\n"},
        {{"vorn", "read", "40", "0", "99999"},
         2,
         "vantorctl: COUNT: '99999' is more than one read of vorn type 40 carries (at most 123 registers)\n"},
        {{"vorn", "read", "35", "0", "5000"},
         2,
         "vantorctl: COUNT: '5000' is more than one read of vorn type 35 carries (at most 1968 bits)\n"},
        {{"zelt", "read", "1", "0", "70000", "--int32"},
         2,
         "vantorctl: COUNT: '70000' is more than one read of zelt type 1 carries (at most 123 registers)\n"},
        {{"vorn", "read", "40", "0", "0"}, 2, "vantorctl: COUNT: '0' is less than 1\n"},
        {{"vorn", "read", "40", "0", "200"}, 3, refused},
    };
    for (const Case& c : cases)
        runCase(c.arguments, c.status, c.output, c.status == 0 ? Output::Contains : Output::Shape);
}

// The port, the first option every command takes: a leading zero is decimal
// there too (CLI11 alone reads it as octal).
TEST_F(Cli, APortWithALeadingZeroIsTheSamePort)
{
    const RunResult result = ctl({"--port", "0" + port_, "write", "holding", "0100", "9"}, false);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(requestTexts(server_.requests()), std::vector<std::string>{"unit 1 fc 6 addr 100 value 9"});
    EXPECT_EQ(server_.holding(100), 9);
}

} // namespace
