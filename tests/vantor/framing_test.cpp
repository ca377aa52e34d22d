// The request builders: bytes of every standard frame, the lengths recorded
// in the row, the transaction id rule and the refusals.

#include "vantor/core/connection_table.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

using vantor::core::nTransID;
using vantor::core::sock;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Builder { Read, Write, MultipleWrite };

// One request and the frame it must give. The meaning of first and second depends on the builder,
// because the single write takes the value before the address.
struct FrameCase {
    const char* name;
    Builder builder;
    int unit;
    unsigned char function;
    int first;      // start address, or value for Builder::Write
    int second;     // quantity, or address for Builder::Write
    Bytes data;     // bytes of the data area of a multiple write
    Bytes expected; // from byte 2 on (bytes 0-1 are the id)
    int sendLength;
    int readLength;
};

int build(const FrameCase& c, std::uint8_t* frame)
{
    // Room for the data rounded up to whole words, and one spare word so that the pointer is valid
    // even without data: 2 bytes give 2 words, 4 bytes give 3.
    std::vector<unsigned short> words((c.data.size() + 1) / 2 + 1, 0);
    if (!c.data.empty())
        std::memcpy(words.data(), c.data.data(), c.data.size());
    switch (c.builder) {
    case Builder::Read: return WriteFilterOfRead(7, c.unit, c.function, frame, c.first, c.second);
    case Builder::Write: return WriteFilterOfWrite(7, c.unit, c.function, frame, c.first, c.second);
    case Builder::MultipleWrite:
        return WriteFilterOfMutlWrite(7, c.unit, c.function, frame, words.data(), c.first, c.second);
    }
    return -1;
}

// Lays each word out low byte first, as a little-endian machine stores it: 0x1234 becomes 0x34,
// 0x12. The expected frame has 0x12, 0x34, which shows that the builder swaps register data. Coil
// data is copied as it lies.
Bytes words16(std::initializer_list<unsigned short> values)
{
    Bytes bytes;
    for (unsigned short v : values) { // as the words lie in memory
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

// Read requests are 12 bytes long and expect 9 bytes plus the data: 10 coils need 2 bytes, so 11,
// and 125 registers need 250, so 259. Multiple writes take 13 bytes plus the data and expect 12
// back. The length field counts what follows the first six bytes, so a frame of 15 has 9 there and
// one of 17 has 11.
const FrameCase kFrames[] = {
    {"read coils 10", Builder::Read, 255, 1, 100, 10, {}, {0, 0, 0, 6, 0xFF, 1, 0, 100, 0, 10}, 12, 11},
    {"read coils 8", Builder::Read, 1, 1, 0, 8, {}, {0, 0, 0, 6, 1, 1, 0, 0, 0, 8}, 12, 10},
    {"read inputs 9", Builder::Read, 1, 2, 0x1234, 9, {}, {0, 0, 0, 6, 1, 2, 0x12, 0x34, 0, 9}, 12, 11},
    {"read holding 10", Builder::Read, 1, 3, 0, 10, {}, {0, 0, 0, 6, 1, 3, 0, 0, 0, 10}, 12, 29},
    {"read holding 2", Builder::Read, 255, 3, 100, 2, {}, {0, 0, 0, 6, 0xFF, 3, 0, 0x64, 0, 2}, 12, 13},
    {"read input registers", Builder::Read, 9, 4, 0xFFFF, 125, {}, {0, 0, 0, 6, 9, 4, 0xFF, 0xFF, 0, 125}, 12, 259},
    {"unit id low byte", Builder::Read, 0x1FF, 3, 0, 1, {}, {0, 0, 0, 6, 0xFF, 3, 0, 0, 0, 1}, 12, 11},
    {"coil on", Builder::Write, 1, 5, 7, 20, {}, {0, 0, 0, 6, 1, 5, 0, 20, 0xFF, 0}, 12, 12},
    {"coil on high bits", Builder::Write, 1, 5, 0x10000, 20, {}, {0, 0, 0, 6, 1, 5, 0, 20, 0xFF, 0}, 12, 12},
    {"coil off", Builder::Write, 1, 5, 0, 20, {}, {0, 0, 0, 6, 1, 5, 0, 20, 0, 0}, 12, 12},
    {"register value before address",
     Builder::Write,
     1,
     6,
     0x1234,
     0x0102,
     {},
     {0, 0, 0, 6, 1, 6, 1, 2, 0x12, 0x34},
     12,
     12},
    {"register -1", Builder::Write, 1, 6, -1, 3, {}, {0, 0, 0, 6, 1, 6, 0, 3, 0xFF, 0xFF}, 12, 12},
    {"coils 10",
     Builder::MultipleWrite,
     1,
     15,
     16,
     10,
     {0xA5, 0x02},
     {0, 0, 0, 9, 1, 15, 0, 16, 0, 10, 2, 0xA5, 0x02},
     15,
     12},
    {"registers 2",
     Builder::MultipleWrite,
     1,
     16,
     5,
     2,
     words16({0x1234, 0xABCD}),
     {0, 0, 0, 11, 1, 16, 0, 5, 0, 2, 4, 0x12, 0x34, 0xAB, 0xCD},
     17,
     12},
};

class FramingTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramingTest, BuildsTheFrameAndRecordsItsLengths)
{
    const FrameCase& c = GetParam();
    // The two bytes differ, so a swapped id would show. The builder uses the value it finds and
    // leaves the counter one higher.
    nTransID = 0x0305;
    std::array<std::uint8_t, 300> frame{};
    ASSERT_EQ(build(c, frame.data()), 1);
    EXPECT_EQ(frame[0], 0x03);
    EXPECT_EQ(frame[1], 0x05);
    EXPECT_EQ(Bytes(frame.begin() + 2, frame.begin() + 2 + c.expected.size()), c.expected);
    EXPECT_EQ(sock[7].wSendLeg, c.sendLength);
    EXPECT_EQ(sock[7].wReadLeg, c.readLength);
    EXPECT_EQ(nTransID, 0x0306);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one once.
// "register -1" becomes "register__1", so two cases must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(StandardCodes, FramingTest, ::testing::ValuesIn(kFrames), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(FramingLengths, RegisterWriteOfTenIs33BytesWithLengthField27)
{
    std::array<unsigned short, 10> words{};
    std::array<std::uint8_t, 64> frame{};
    ASSERT_EQ(WriteFilterOfMutlWrite(1, 1, 16, frame.data(), words.data(), 0, 10), 1);
    // Ten registers are 20 bytes, and 13 + 20 = 33. The length field leaves out the first six
    // bytes, which gives 27.
    EXPECT_EQ(sock[1].wSendLeg, 33);
    EXPECT_EQ(frame[5], 27);
    EXPECT_EQ(frame[12], 20);
}

TEST(TransactionId, ConsecutiveRequestsCountUpAndWrapAfter65535)
{
    std::array<std::uint8_t, 16> frame{};
    nTransID = 65534;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(WriteFilterOfRead(2, 1, 3, frame.data(), 0, 1), 1);
        ids.push_back(frame[0] << 8 | frame[1]);
    }
    EXPECT_EQ(ids, (std::vector<int>{65534, 65535, 0}));
    EXPECT_EQ(nTransID, 65537); // the counter goes on; only its low 16 bits reach the wire
}

// For a code it does not know, a builder returns 1 all the same. It writes only the id and the two
// zero bytes after it, so byte 4 keeps its 0xEE.
TEST(TransactionId, UnsupportedCodeConsumesAnIdAndClearsTheLengths)
{
    std::array<std::uint8_t, 16> frame;
    frame.fill(0xEE);
    nTransID = 0x0102;
    // Set to something other than 0, so that the zeros below must come from the builder.
    sock[4].wSendLeg = 99;
    sock[4].wReadLeg = 99;
    EXPECT_EQ(WriteFilterOfRead(4, 1, 5, frame.data(), 0, 10), 1);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{1, 2, 0, 0, 0xEE}));
    EXPECT_EQ(sock[4].wSendLeg, 0);
    EXPECT_EQ(sock[4].wReadLeg, 0);
    EXPECT_EQ(nTransID, 0x0103);
    EXPECT_EQ(WriteFilterOfWrite(4, 1, 3, frame.data(), 0, 0), 1);
    // The missing data does not lead to a refusal here, because function 6 is unknown to this
    // builder. With function 16 a null pointer is refused.
    EXPECT_EQ(WriteFilterOfMutlWrite(4, 1, 6, frame.data(), nullptr, 0, 1), 1);
    EXPECT_EQ(nTransID, 0x0105);
}

TEST(TransactionId, ConcurrentBuildersNeverShareAnId)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // From 0, the 4 * 2000 ids run up to 7999, far below the wrap at 65536, so a repeated id can
    // only come from two builders sharing one.
    nTransID = 0;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            // Each thread builds for a row of its own and fills its own list. The counter is what
            // they share.
            std::array<std::uint8_t, 16> frame{};
            for (int i = 0; i < kEach; ++i) {
                WriteFilterOfRead(10 + t, 1, 3, frame.data(), 0, 1);
                seen[t].push_back(frame[0] << 8 | frame[1]);
            }
        });
    for (auto& th : threads)
        th.join();
    std::vector<bool> used(kThreads * kEach, false);
    for (const auto& ids : seen)
        for (int id : ids) {
            // Has to end the test before the id is used as an index into the 8000 flags.
            ASSERT_LT(id, kThreads * kEach);
            EXPECT_FALSE(used[id]) << "id " << id << " given twice";
            used[id] = true;
        }
}

struct Refusal {
    const char* name;
    int nport;
    Builder builder;
    unsigned char function;
    int quantity;
    bool nullFrame;
    bool nullData;
};

// The byte count of a multiple write has one byte in the frame. 2041 coils need (2041 + 7) / 8 =
// 256 bytes and 128 registers need 256, both one too many. INT_MAX / 2 + 1 registers would be 2^31
// bytes, past the range of an int. A register read of 32764 would expect 9 + 65528 = 65537 bytes,
// more than 16 bits can hold.
const Refusal kRefusals[] = {
    {"negative connection", -1, Builder::Read, 3, 1, false, false},
    {"connection past the table", 512, Builder::Write, 6, 1, false, false},
    {"null frame", 1, Builder::MultipleWrite, 16, 1, true, false},
    {"null data", 1, Builder::MultipleWrite, 16, 1, false, true},
    {"coil byte count past one byte", 1, Builder::MultipleWrite, 15, 2041, false, false},
    {"register byte count past one byte", 1, Builder::MultipleWrite, 16, 128, false, false},
    {"negative write quantity", 1, Builder::MultipleWrite, 16, -1, false, false},
    {"negative read quantity", 1, Builder::Read, 3, -1, false, false},
    {"register write quantity whose byte count overflows", 1, Builder::MultipleWrite, 16, INT_MAX / 2 + 1, false,
     false},
    {"largest coil write quantity", 1, Builder::MultipleWrite, 15, INT_MAX, false, false},
    {"smallest write quantity", 1, Builder::MultipleWrite, 16, INT_MIN, false, false},
    {"largest read quantity", 1, Builder::Read, 3, INT_MAX, false, false},
    {"smallest read quantity", 1, Builder::Read, 1, INT_MIN, false, false},
    {"read quantity past its field", 1, Builder::Read, 1, 65536, false, false},
    {"register read whose answer length cannot be recorded", 1, Builder::Read, 3, 32764, false, false},
};

TEST(FramingRefusals, RefusedRequestsWriteNothingAndTakeNoId)
{
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        std::array<std::uint8_t, 300> frame;
        // The frame and the counter are set again for each case, so a trace left by one refusal
        // cannot hide or cause a failure in the next.
        frame.fill(0xEE);
        std::array<unsigned short, 200> data{};
        nTransID = 40;
        std::uint8_t* f = r.nullFrame ? nullptr : frame.data();
        int result =
            r.builder == Builder::Read ? WriteFilterOfRead(r.nport, 1, r.function, f, 0, r.quantity)
            : r.builder == Builder::Write
                ? WriteFilterOfWrite(r.nport, 1, r.function, f, 1, 0)
                : WriteFilterOfMutlWrite(r.nport, 1, r.function, f, r.nullData ? nullptr : data.data(), 0, r.quantity);
        // A refusal returns 0, which tells it apart from an unknown function code, where the
        // builder returns 1 and uses up an id.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(nTransID, 40);
        EXPECT_EQ(frame[0], 0xEE);
    }
}

TEST(FramingLimits, LargestFramableWritesAreAccepted)
{
    std::array<std::uint8_t, 300> frame{};
    std::array<unsigned short, 200> data{};
    // 2040 coils fill exactly 255 bytes, the most the byte count can hold. 127 registers take 254,
    // and one more would need 256.
    EXPECT_EQ(WriteFilterOfMutlWrite(1, 1, 15, frame.data(), data.data(), 0, 2040), 1);
    EXPECT_EQ(sock[1].wSendLeg, 255 + 13);
    EXPECT_EQ(WriteFilterOfMutlWrite(1, 1, 16, frame.data(), data.data(), 0, 127), 1);
    EXPECT_EQ(sock[1].wSendLeg, 254 + 13);
}

TEST(CheckData, ComparesTheTransactionIds)
{
    std::uint8_t a[] = {0x12, 0x34, 9};
    std::uint8_t b[] = {0x12, 0x34, 7};
    std::uint8_t c[] = {0x12, 0x35, 9};
    // The third bytes differ and the result is still 1, so only the first two count. A null
    // pointer gives 0.
    EXPECT_EQ(CheckData(a, b), 1);
    EXPECT_EQ(CheckData(a, c), 0);
    EXPECT_EQ(CheckData(a, nullptr), 0);
}

TEST(RecordAssignment, CopiesEveryField)
{
    // No field of the source is 0 while the target starts out all zero, so a field left out of the
    // assignment would show in the comparison.
    SOCKET_DATA source{5, 502, 0x0100007F, 3000, 400, 12, 29};
    SOCKET_DATA target{};
    SOCKET_DATA& same = (target = source);
    EXPECT_EQ(&same, &target);
    EXPECT_EQ(std::memcmp(&source, &target, sizeof source), 0);
    tcp_keepalive k1{1, 2, 3}, k2{};
    EXPECT_EQ(&(k2 = k1), &k2);
    EXPECT_EQ(k2.keepaliveinterval, 3u);
}

} // namespace
