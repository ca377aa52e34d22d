// Why a call failed: every reason mbtcpLastError can give, brought about
// against the simulator, and the sentences mbtcpErrorText has for them.

#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"

#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/tcp_client.h"
#include "vantor/platform/system.h"

#include <set>
#include <string>

using plcsim::FaultKind;
using testsupport::faultOf;

namespace {

// Brings about failures with simulator faults, bad arguments, a refusing port and a half-closed
// socket, and compares the last error with the expected reason. A reason is a kind, VANTOR_E_...,
// combined by | with a detail where there is one: the code from the answer or the system's error
// number, which codes() supplies for the platform. A successful call does not clear it, so each
// check relies on the failure just before it. The last two tests call the classifying functions
// and the texts directly, with no connection.
const vantor::platform::programs::ErrorCodes& codes() { return vantor::platform::programs::errorCodes(); }

class LastErrorTest : public testsupport::SimTest {
protected:
    static constexpr int kRow = 30;
    void SetUp() override
    {
        SimTest::SetUp();
        ASSERT_EQ(connect(kRow), 1);
    }
    // A whole answer has 7 + 2 + 20 = 29 bytes, so the fault that cuts it to 20 leaves it short.
    // The values are dropped, as the tests look only at the result and the last error.
    int readTen()
    {
        std::uint8_t answer[64];
        int received = 0;
        return mbtcpfcn03(kRow, 1, 0, 10, answer, &received);
    }
};

TEST_F(LastErrorTest, EachFaultOfTheServerGivesItsReason)
{
    struct Case {
        const char* name;
        plcsim::Fault fault;
        int reason;
    } cases[] = {
        {"silent server", faultOf(FaultKind::Silent), VANTOR_E_NO_ANSWER},
        {"short answer", testsupport::truncatedTo(20), VANTOR_E_SHORT_ANSWER},
        {"wrong transaction id", faultOf(FaultKind::WrongTid), VANTOR_E_WRONG_ID},
        {"exception answer", testsupport::exception(2), VANTOR_E_EXCEPTION | 2},
        {"peer closes", faultOf(FaultKind::Close), VANTOR_E_CONNECTION_LOST},
        {"peer resets", faultOf(FaultKind::Reset), VANTOR_E_CONNECTION_LOST | codes().connectionReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two neighbouring cases share the kind VANTOR_E_CONNECTION_LOST, so a reason left from
        // the case before could hide a missing one.
        mbtcpSetLastError(VANTOR_OK);
        // Spoils one answer only; the second read below is answered properly.
        server.faultNext(1, c.fault);
        EXPECT_EQ(readTen(), 0);
        // Under Wine a reset may read as an orderly close; the reason is then the close's.
        const bool resetAsClose = c.fault.kind == FaultKind::Reset &&
                                  vantor::platform::programs::resetMayReadAsClose() &&
                                  mbtcpLastError() == VANTOR_E_CONNECTION_LOST;
        const int reason = resetAsClose ? VANTOR_E_CONNECTION_LOST : c.reason;
        EXPECT_EQ(mbtcpLastError(), reason) << mbtcpErrorText(mbtcpLastError());
        // Has to work after the close and the reset too, so the row must be usable again without
        // an explicit connect.
        EXPECT_EQ(readTen(), 1);
        EXPECT_EQ(mbtcpLastError(), reason) << "a successful call leaves the reason as it was";
    }
}

TEST_F(LastErrorTest, ConnectionsAndArgumentsGiveTheirReasons)
{
    testsupport::RefusingPort refusing;
    std::uint8_t answer[64];
    int received = 0;

    EXPECT_EQ(mbtcpfcn03(-1, 1, 0, 10, answer, &received), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
    EXPECT_EQ(mbtcpfcn03(kRow, 1, 0, 0, answer, &received), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT) << "a read of nothing";
    EXPECT_EQ(mbtcpConnect(kRow, server.port(), testsupport::loopback()), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ALREADY_OPEN);
    // Uses row 31 because row 30 is open and would give VANTOR_E_ALREADY_OPEN instead.
    EXPECT_EQ(mbtcpConnect(31, refusing.port(), testsupport::loopback()), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_CONNECT_REFUSED | codes().connectionRefused);

    // Ends only the sending direction, behind the library's back: the row still holds its socket,
    // and the next send on it fails with a known system error.
    ASSERT_TRUE(vantor::platform::programs::shutdownSending(vantor::core::sock[kRow].hSocket));
    EXPECT_EQ(readTen(), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_SEND | codes().sendAfterShutdown)
        << "the first send's error, not the closed row's";
    closeAtEnd(31);
}

TEST_F(LastErrorTest, APrivateCodesErrorAnswerGivesItsCode)
{
    unsigned short addresses[] = {100};
    int answer[16] = {};
    // The read below asks for the list defined here, so this has to succeed first. One register
    // and no bits make an answer of 16 bytes.
    ASSERT_EQ(BatchSetReadRegCfg(kRow, 0, 1, addresses, answer), 1);
    server.faultNext(1, testsupport::exception(2));
    EXPECT_EQ(BatchReadReg(kRow, 16, answer), 0);
    // The same fault gives VANTOR_E_EXCEPTION for a standard function code; for a private one the
    // kind differs and the code 2 is kept.
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_PRIVATE_ERROR | 2);
    EXPECT_EQ(BatchReadReg(kRow, 5, answer), 0);
    EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT) << "no list answer is that short";
}

TEST(LastErrorReasons, AnswersNameTheirReasonWithoutASocket)
{
    using vantor::core::AnswerVerdict;
    // 0x83 is function 3 with the error bit 0x80 set, and the last byte is the code. The length 3
    // counts unit, function and code, so the frame is whole at 6 + 3 = 9 bytes.
    const std::uint8_t exception[] = {0, 1, 0, 0, 0, 3, 1, 0x83, 4};
    // 0xE1 is the private function 0x61 with the same error bit.
    const std::uint8_t privateError[] = {0, 0, 0, 0, 0, 3, 1, 0xE1, 2};
    // No error bit here: the last byte is a data count of 2 whose data is absent, so the answer is
    // merely short.
    const std::uint8_t shortRead[] = {0, 1, 0, 0, 0, 5, 1, 0x03, 2};
    EXPECT_EQ(vantor::core::failureOf(AnswerVerdict::Short, exception, 9), VANTOR_E_EXCEPTION | 4);
    EXPECT_EQ(vantor::core::failureOf(AnswerVerdict::Short, privateError, 9), VANTOR_E_PRIVATE_ERROR | 2);
    EXPECT_EQ(vantor::core::failureOf(AnswerVerdict::Short, shortRead, 9), VANTOR_E_SHORT_ANSWER);
    // With 8 bytes the code itself has not arrived, so the error bit alone does not make it an
    // exception.
    EXPECT_EQ(vantor::core::failureOf(AnswerVerdict::Short, exception, 8), VANTOR_E_SHORT_ANSWER);
    const int timedOut = codes().timedOut, refused = codes().connectionRefused;
    // The system error selects the kind and is also kept as the detail.
    EXPECT_EQ(vantor::core::connectFailure(timedOut), VANTOR_E_CONNECT_TIMEOUT | timedOut);
    EXPECT_EQ(vantor::core::connectFailure(refused), VANTOR_E_CONNECT_REFUSED | refused);
}

TEST(LastErrorReasons, EveryReasonHasASentenceOfItsOwn)
{
    const int kinds[] = {VANTOR_OK,
                         VANTOR_E_ARGUMENT,
                         VANTOR_E_NOT_CONNECTED,
                         VANTOR_E_ALREADY_OPEN,
                         VANTOR_E_CONNECT_REFUSED,
                         VANTOR_E_CONNECT_TIMEOUT,
                         VANTOR_E_SEND,
                         VANTOR_E_NO_ANSWER,
                         VANTOR_E_SHORT_ANSWER,
                         VANTOR_E_WRONG_ID,
                         VANTOR_E_CONNECTION_LOST,
                         VANTOR_E_EXCEPTION,
                         VANTOR_E_PRIVATE_ERROR,
                         VANTOR_E_UNEXPECTED_ANSWER};
    // A set drops duplicates, so two kinds sharing a sentence would leave fewer than the 14
    // listed. A new kind has to be added to the list by hand to be covered.
    std::set<std::string> texts;
    for (int kind : kinds)
        texts.insert(mbtcpErrorText(kind));
    EXPECT_EQ(texts.size(), sizeof kinds / sizeof kinds[0]);
    EXPECT_EQ(std::string(mbtcpErrorText(VANTOR_E_EXCEPTION | 2)),
              "the server answered with a Modbus exception 2 (illegal data address)");
    const int refused = codes().connectionRefused;
    // The system's wording differs between platforms, so the expected text is built from the same
    // source.
    EXPECT_EQ(std::string(mbtcpErrorText(VANTOR_E_CONNECT_REFUSED | refused)),
              "the connect failed: " + vantor::platform::systemErrorText(refused) + " (system error " +
                  std::to_string(refused) + ")");
    // Without a system error as detail, the loss is worded as a close by the peer.
    EXPECT_EQ(std::string(mbtcpErrorText(VANTOR_E_CONNECTION_LOST)),
              "the connection was lost while waiting for the answer: closed by the peer");
    // A value that matches no kind still gets a text.
    EXPECT_EQ(std::string(mbtcpErrorText(0x7F0000)), "unknown reason");
}

} // namespace
