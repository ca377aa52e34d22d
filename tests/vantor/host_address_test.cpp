// mbtcpHostAddress: numbers and names to the dotted text the connect calls
// take, a name without an address named in the last error's text, and the
// refusals of its arguments; the address of localhost connects.

#include "tests/support/sim_fixture.h"

#include <cstring>
#include <string>

namespace {

// Runs the lookup through a table of hosts and buffers, then checks how long a failed host's name
// stays in the error text and how it is printed. The reason outlives the call that set it, so the
// table resets it before each case and the later tests depend on the order of their calls. Only
// the last test needs the simulator: it passes a looked-up address on to a connect and a read.
const std::string kRefused = "the call refused an argument: ";
// Names under .invalid are reserved and never resolve, so the lookup fails on any network.
const std::string kUnknown = "no IPv4 address was found for the host name 'no-such-host.invalid'";

TEST(HostAddress, GivesTheAddressOrSaysWhyNot)
{
    constexpr int kEnough = VANTOR_ADDRESS_TEXT_SIZE;
    const struct Case {
        const char* name;
        const char* host;
        bool buffer; // false: a null buffer
        int size;    // what the call is told the buffer holds
        int result;
        int reason;       // for a result of 0
        std::string text; // the sentence starts so; the address, for 1
    } cases[] = {
        {"a dotted address", "192.168.10.20", true, kEnough, 1, 0, "192.168.10.20"},
        {"loopback's name", "localhost", true, kEnough, 1, 0, "127.0.0.1"},
        {"the longest address, a larger buffer", "255.255.255.254", true, 64, 1, 0, "255.255.255.254"},
        {"a name nothing resolves", "no-such-host.invalid", true, kEnough, 0, VANTOR_E_UNKNOWN_HOST, kUnknown + " ("},
        {"no host", nullptr, true, kEnough, 0, VANTOR_E_ARGUMENT, kRefused + "the host name is null"},
        {"an empty host", "", true, kEnough, 0, VANTOR_E_ARGUMENT, kRefused + "the host name is empty"},
        {"no buffer", "localhost", false, kEnough, 0, VANTOR_E_ARGUMENT, kRefused + "the address buffer is null"},
        {"a buffer one short", "127.0.0.1", true, kEnough - 1, 0, VANTOR_E_ARGUMENT,
         kRefused + "the address buffer's 15 bytes are short of the 16 an address takes"},
        {"a negative size", "127.0.0.1", true, -1, 0, VANTOR_E_ARGUMENT,
         kRefused + "the address buffer's -1 bytes are short of the 16 an address takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than any size the table passes, so even a call that ignored the size would stay
        // within it.
        char own[64];
        std::memset(own, 'x', sizeof own);
        // Clears the previous case's reason, so that a success can be seen to set none.
        mbtcpSetLastError(VANTOR_OK);
        ASSERT_EQ(mbtcpHostAddress(c.host, c.buffer ? own : nullptr, c.size), c.result);
        if (c.result == 1) {
            EXPECT_EQ(std::string(own), c.text);
            EXPECT_EQ(mbtcpLastError(), VANTOR_OK) << "a success leaves the reason";
            continue;
        }
        EXPECT_EQ(mbtcpLastError(), c.reason);
        const std::string text = mbtcpErrorText(mbtcpLastError());
        // rfind with position 0 tests only the start of the text; an unknown host's sentence goes
        // on in parentheses with details the table leaves open.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_EQ(own[0], 'x') << "a failure leaves the buffer untouched";
    }
}

TEST(HostAddress, TheHostStaysWithItsReasonOnly)
{
    char address[VANTOR_ADDRESS_TEXT_SIZE];
    ASSERT_EQ(mbtcpHostAddress("no-such-host.invalid", address, VANTOR_ADDRESS_TEXT_SIZE), 0);
    EXPECT_EQ(std::string(mbtcpErrorText(VANTOR_E_ARGUMENT)),
              "the call refused an argument (connection number, count, address or pointer)")
        << "another reason's sentence names no host";
    // Row 600 does not exist, so this close fails and replaces the last error; the host's name
    // then disappears from its sentence.
    ASSERT_EQ(mbtcpClose(600), 0);
    EXPECT_EQ(std::string(mbtcpErrorText(VANTOR_E_UNKNOWN_HOST)), "no IPv4 address was found for the host name")
        << "a later failure ends the host's sentence";
}

TEST(HostAddress, NonPrintableCharactersOfTheNameAreShownAsQuestionMarks)
{
    char address[VANTOR_ADDRESS_TEXT_SIZE];
    ASSERT_EQ(mbtcpHostAddress("bad\nname.invalid", address, VANTOR_ADDRESS_TEXT_SIZE), 0);
    const std::string text = mbtcpErrorText(mbtcpLastError());
    // The line feed becomes a single '?', which keeps the sentence on one line.
    EXPECT_EQ(text.rfind("no IPv4 address was found for the host name 'bad?name.invalid'", 0), 0u) << text;
}

class HostAddressConnect : public testsupport::SimTest {};

TEST_F(HostAddressConnect, LocalhostsAddressReachesTheServer)
{
    char address[VANTOR_ADDRESS_TEXT_SIZE];
    ASSERT_EQ(mbtcpHostAddress("localhost", address, VANTOR_ADDRESS_TEXT_SIZE), 1);
    // Stands before the asserts, since a failed ASSERT leaves the test at once.
    closeAtEnd(45);
    ASSERT_EQ(mbtcpConnectString(45, server.port(), address), 1);
    unsigned char answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn03(45, 1, 0, 2, answer, &received), 1);
}

} // namespace
