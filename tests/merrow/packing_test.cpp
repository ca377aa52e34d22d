// Packing of bit values for coil writes and unpacking of read answers.
#include "merrow/value_packing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills bytes the code under test must not write, so a stray write shows up when whole buffers are
// compared.
constexpr std::uint8_t kGuard = 0xEE;

// Native in-memory form of 16-bit words, as the caller's buffer holds them.
Bytes NativeWords(std::initializer_list<std::uint16_t> words)
{
    Bytes bytes;
    for (std::uint16_t word : words) {
        std::uint8_t two[2];
        // Copying the memory keeps the host's own byte order: on a little-endian machine 0x1234
        // becomes 0x34, 0x12.
        std::memcpy(two, &word, sizeof word);
        bytes.insert(bytes.end(), two, two + 2);
    }
    return bytes;
}

// An answer frame: MBAP header (transaction 0x0102, unit 255), function,
// byte count, data.
Bytes Answer(std::uint8_t function, std::uint8_t byteCount, Bytes data)
{
    // The length field covers unit, function, byte count and data, so 4 data bytes give 7 in a
    // frame of 13. The byte count is a separate argument, which lets a case make it disagree with
    // the data really present.
    const Bytes header = {0x01, 0x02,     0x00,     0x00, 0x00, static_cast<std::uint8_t>(3 + data.size()),
                          0xFF, function, byteCount};
    Bytes frame(header.size() + data.size());
    std::copy(header.begin(), header.end(), frame.begin());
    std::copy(data.begin(), data.end(), frame.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return frame;
}

TEST(PackCoilBits, PacksInPlaceLowestElementFirst)
{
    struct Case {
        const char* what;
        Bytes buffer;
        int n;
        Bytes expected;
    };
    // Element i is shifted left by i % 8 and merged into byte i / 8, and only the low 8 bits
    // survive. A 3 at element 1 becomes 0x06, and 0x81 at element 7 becomes 0x4080, cut to 0x80.
    // With nine bits, byte 1 is both an input and an output, so element 1 must be read before the
    // second packed byte replaces it. Bytes after the packed ones keep their old values.
    const Case cases[] = {
        {"three bits, the rest stays", {1, 0, 1, 0xAA}, 3, {0x05, 0, 1, 0xAA}},
        {"nine bits take two bytes", {1, 1, 1, 1, 1, 1, 1, 1, 1, kGuard}, 9, {0xFF, 0x01, 1, 1, 1, 1, 1, 1, 1, kGuard}},
        {"sixteen alternating bits",
         {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1},
         16,
         {0x55, 0xAA, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1}},
        {"one bit", {1, kGuard}, 1, {0x01, kGuard}},
        {"a value of 2 sets the next bit up", {2, 0}, 2, {0x02, 0}},
        {"a value of 3 at element 1 sets bits 1 and 2", {0, 3}, 2, {0x06, 3}},
        {"bits shifted past bit 7 are cut", {0, 0, 0, 0, 0, 0, 0, 0x81}, 8, {0x80, 0, 0, 0, 0, 0, 0, 0x81}},
        {"no bits leave the buffer alone", {1, 1}, 0, {1, 1}},
        {"a negative count leaves the buffer alone", {1, 1}, -3, {1, 1}},
    };
    for (const Case& c : cases) {
        Bytes buffer = c.buffer;
        merrow::PackCoilBits(buffer.data(), c.n);
        EXPECT_EQ(buffer, c.expected) << c.what;
    }
}

TEST(UnpackReadData, MovesAnswerDataIntoTheCallersBuffer)
{
    struct Case {
        const char* what;
        Bytes frame;
        int received; // -1: the whole frame
        int n;
        int requested;  // the function code of the read
        Bytes expected; // what lands at the start of out; the rest keeps the guard
        // The byte at index 8 of the frame, returned even when nothing is copied: an exception
        // gives its code here. It is 0 when fewer than 9 bytes were received.
        int result;
    };
    // The number of words is the smaller of n and the byte count halved, rounded up: a count of 3
    // gives two words even for n = 4, and the second is 0x5600 because its low byte is absent.
    // With 11 bytes received only one register's data arrived, so the other three words read as 0.
    // A function code other than the requested one leaves the buffer untouched.
    const Case cases[] = {
        {"coils: one byte of 0 or 1 each", Answer(1, 2, {0x05, 0x02}), -1, 10, 1, {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 2},
        {"coils: only n bytes, whatever the byte count", Answer(1, 2, {0xFF, 0xFF}), -1, 3, 1, {1, 1, 1}, 2},
        {"coils the short answer lacks read as 0",
         Answer(1, 2, {0xFF}),
         -1,
         16,
         1,
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         2},
        {"registers: big-endian to native", Answer(3, 4, {0x12, 0x34, 0xAB, 0xCD}), -1, 2, 3,
         NativeWords({0x1234, 0xABCD}), 4},
        {"registers: never more than n words", Answer(3, 6, {0x12, 0x34, 0xAB, 0xCD, 0x55, 0x66}), -1, 2, 3,
         NativeWords({0x1234, 0xABCD}), 6},
        {"registers: fewer when the byte count says so", Answer(3, 2, {0x12, 0x34}), -1, 4, 3, NativeWords({0x1234}),
         2},
        {"registers: an odd byte count rounds up", Answer(3, 3, {0x12, 0x34, 0x56}), -1, 4, 3,
         NativeWords({0x1234, 0x5600}), 3},
        {"registers the short answer lacks read as 0", Answer(3, 8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}),
         11, 4, 3, NativeWords({0x1234, 0, 0, 0}), 8},
        {"exception to a register read leaves out alone", Answer(0x83, 2, {}), -1, 4, 3, {}, 2},
        {"exception to a coil read leaves out alone", Answer(0x81, 4, {}), -1, 4, 1, {}, 4},
        {"a frame cut before its byte count gives no words", Answer(3, 4, {0x12, 0x34, 0x56, 0x78}), 8, 2, 3, {}, 0},
        {"a frame cut before its function leaves out alone", Answer(1, 1, {0xFF}), 7, 2, 1, {}, 0},
        {"registers answering a coil read leave out alone",
         Answer(3, 6, {0x12, 0x34, 0xAB, 0xCD, 0x55, 0x66}),
         -1,
         3,
         1,
         {},
         6},
        {"coils answering a register read leave out alone", Answer(1, 1, {0xFF}), -1, 2, 3, {}, 1},
        {"nothing received leaves out alone", Answer(3, 2, {0x12, 0x34}), 0, 1, 3, {}, 0},
    };
    for (const Case& c : cases) {
        // out starts at an odd address: the caller's buffer need not be
        // aligned for 16-bit words.
        Bytes storage(64, kGuard);
        // Where a case gives a smaller length, the rest of the frame is still in memory, so using
        // bytes past that length would change the output.
        const int received = c.received < 0 ? static_cast<int>(c.frame.size()) : c.received;
        EXPECT_EQ(merrow::UnpackReadData(c.n, c.requested, c.frame.data(), received, storage.data() + 1), c.result)
            << c.what;

        Bytes expected(storage.size(), kGuard);
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 1);
        // Comparing all 64 bytes also catches a write before the start of the output or past its
        // last item.
        EXPECT_EQ(storage, expected) << c.what;
    }
}

TEST(UnpackReadData, RefusesMissingBuffers)
{
    const Bytes frame = Answer(3, 2, {0x12, 0x34});
    Bytes out(4, kGuard);
    // 11 is the true length of this frame, 9 header bytes and 2 of data, so the null pointer is
    // the only reason to refuse.
    EXPECT_EQ(merrow::UnpackReadData(1, 3, nullptr, 11, out.data()), 0);
    EXPECT_EQ(merrow::UnpackReadData(1, 3, frame.data(), static_cast<int>(frame.size()), nullptr), 0);
    EXPECT_EQ(out, Bytes(4, kGuard));
}

} // namespace
