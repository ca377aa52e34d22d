// Which answers give a soft-element read its data: the function code of the
// request, and a byte count that announces every item asked for.
#include "merrow/read_answer.h"

#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An answer frame: MBAP header (transaction 0x0102, unit 255), function,
// byte count, then `dataBytes` data bytes (0x5A), however many the byte
// count announces.
Bytes Answer(std::uint8_t function, std::uint8_t byteCount, int dataBytes)
{
    // The data starts at index 9, after seven header bytes, the function and the byte count. The
    // length field counts what follows it, which is unit, function, byte count and data: 4 data
    // bytes give 7.
    Bytes frame = {0x01, 0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(3 + dataBytes), 0xFF, function, byteCount};
    frame.insert(frame.end(), static_cast<std::size_t>(dataBytes), 0x5A);
    return frame;
}

TEST(ReadAnswerComplete, OnlyAnAnswerOfTheSameCodeWithEveryItemIsASuccess)
{
    struct Case {
        const char* what;
        Bytes frame;
        int received; // -1: the whole frame
        int n;
        int requested;
        bool complete;
    };
    // Registers need 2 * n bytes and coils n / 8 rounded up, so nine coils need two. The byte
    // count may exceed the need, and only the needed bytes must have arrived: two registers pass
    // with 9 + 4 = 13 bytes received although 6 are announced. In the INT_MAX rows, 2 * n or n + 7
    // computed in int would overflow. The row with code 4 on both sides shows that matching codes
    // are not enough.
    const Case cases[] = {
        {"two registers, four bytes", Answer(3, 4, 4), -1, 2, 3, true},
        {"a larger byte count, the asked-for bytes there", Answer(3, 6, 4), -1, 2, 3, true},
        {"a larger byte count with all its bytes", Answer(3, 6, 6), -1, 2, 3, true},
        {"a byte count one short", Answer(3, 3, 4), -1, 2, 3, false},
        {"a byte count of one register out of two", Answer(3, 2, 4), -1, 2, 3, false},
        {"a byte count of 0", Answer(3, 0, 4), -1, 2, 3, false},
        {"input registers answering a holding-register read", Answer(4, 4, 4), -1, 2, 3, false},
        {"coils answering a register read", Answer(1, 4, 4), -1, 2, 3, false},
        {"an exception to a register read", Answer(0x83, 2, 0), -1, 2, 3, false},
        {"ten coils, two bytes", Answer(1, 2, 2), -1, 10, 1, true},
        {"eight coils, one byte", Answer(1, 1, 1), -1, 8, 1, true},
        {"nine coils, one byte", Answer(1, 1, 2), -1, 9, 1, false},
        {"discrete inputs answering a coil read", Answer(2, 2, 2), -1, 10, 1, false},
        {"registers answering a coil read", Answer(3, 2, 2), -1, 10, 1, false},
        {"an exception to a coil read", Answer(0x81, 2, 0), -1, 10, 1, false},
        {"123 registers, the most a read asks", Answer(3, 246, 246), -1, 123, 3, true},
        {"1968 coils, the most a read asks", Answer(1, 246, 246), -1, 1968, 1, true},
        {"announced bytes not received", Answer(3, 4, 4), 11, 2, 3, false},
        {"cut before the byte count", Answer(3, 4, 4), 8, 2, 3, false},
        {"nothing received", Answer(3, 4, 4), 0, 2, 3, false},
        {"more coils than a byte count can announce", Answer(1, 255, 255), -1, INT_MAX, 1, false},
        {"more registers than a byte count can announce", Answer(3, 255, 255), -1, INT_MAX, 3, false},
        {"no items asked", Answer(3, 0, 0), -1, 0, 3, false},
        {"a code no soft-element read uses", Answer(4, 4, 4), -1, 2, 4, false},
    };
    for (const Case& c : cases) {
        // A shortened length leaves the frame itself whole, so only the received argument can tell
        // the function where to stop: 8 ends just before the byte count, 11 after two data bytes.
        const int received = c.received < 0 ? static_cast<int>(c.frame.size()) : c.received;
        EXPECT_EQ(merrow::ReadAnswerComplete(c.n, c.requested, c.frame.data(), received), c.complete) << c.what;
    }
}

// 11 bytes would be exactly enough for one register (9 + 2), so the null pointer alone has to
// cause the refusal.
TEST(ReadAnswerComplete, NoFrameIsNoSuccess) { EXPECT_FALSE(merrow::ReadAnswerComplete(1, 3, nullptr, 11)); }

TEST(IncompleteReadReason, AnExceptionAnswerOfTheCodeAskedKeepsItsCode)
{
    struct Case {
        const char* what;
        Bytes frame;
        int received; // -1: the whole frame
        int requested;
        int reason;
    };
    const Case cases[] = {
        {"an exception to a register read, padded", Answer(0x83, 2, 2), -1, 3, VANTOR_E_EXCEPTION | 2},
        {"an exception to a coil read, padded", Answer(0x81, 4, 1), -1, 1, VANTOR_E_EXCEPTION | 4},
        {"an exception code beyond the standard's", Answer(0x83, 0xFF, 2), -1, 3, VANTOR_E_EXCEPTION | 0xFF},
        {"an exception to another code", Answer(0x84, 2, 2), -1, 3, VANTOR_E_UNEXPECTED_ANSWER},
        {"input registers answering a register read", Answer(4, 4, 4), -1, 3, VANTOR_E_UNEXPECTED_ANSWER},
        {"a byte count short of the items", Answer(3, 2, 4), -1, 3, VANTOR_E_UNEXPECTED_ANSWER},
        {"cut before the exception code", Answer(0x83, 2, 0), 8, 3, VANTOR_E_UNEXPECTED_ANSWER},
    };
    for (const Case& c : cases) {
        const int received = c.received < 0 ? static_cast<int>(c.frame.size()) : c.received;
        EXPECT_EQ(merrow::IncompleteReadReason(c.requested, c.frame.data(), received), c.reason) << c.what;
    }
    EXPECT_EQ(merrow::IncompleteReadReason(3, nullptr, 11), VANTOR_E_UNEXPECTED_ANSWER);
}

} // namespace
