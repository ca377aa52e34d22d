// Reads answered with the right length and transaction id but without the
// data asked for: another function code, or a byte count short of the items.
// Vantor accepts such an answer; the soft-element read must not report
// success. The simulator always answers the code it was asked, so a peer of
// this test's own sends the scripted answer.
#include "sim_link.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/peer_io.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using merrow_test::SoftElemFn;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 11;
constexpr std::uint8_t kGuard = 0xEE;
constexpr int kRequestBytes = 12; // every soft-element read request

// A peer on 127.0.0.1 that accepts one connection and answers its first
// request with a scripted frame, the request's transaction id copied in. It
// keeps the connection until the client closes it. No wait of its thread
// lasts longer than kPatience, and each looks at the stop flag every 20 ms.
class ScriptedPeer {
public:
    explicit ScriptedPeer(Bytes answer) : answer_(std::move(answer))
    {
        if (listener_.listening())
            thread_ = std::thread([this] { Serve(); });
    }

    ~ScriptedPeer() { Stop(); }

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return listener_.port(); }

    // Stops and joins the thread; the number of answers it sent.
    int Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return answered_;
    }

private:
    static constexpr std::chrono::seconds kPatience{5};
    static constexpr int kSliceMs = 20;

    // Waits until the connection is readable; false on stop or time-out.
    bool WaitReadable(const vantor::platform::programs::Socket& conn, std::chrono::steady_clock::time_point deadline)
    {
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            if (testsupport::waitReadable(conn.get(), kSliceMs))
                return true;
        }
        return false;
    }

    void Serve()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        namespace programs = vantor::platform::programs;
        programs::Socket conn;
        while (!conn.valid() && !stop_ && std::chrono::steady_clock::now() < deadline)
            conn = listener_.accept(std::chrono::milliseconds(kSliceMs));
        if (!conn.valid())
            return;
        std::uint8_t request[kRequestBytes];
        int got = 0;
        while (got < kRequestBytes && WaitReadable(conn, deadline)) {
            const long n =
                programs::receiveSome(conn.get(), request + got, static_cast<std::size_t>(kRequestBytes - got));
            if (n == programs::kSocketFailed)
                break;
            got += static_cast<int>(n);
        }
        if (got == kRequestBytes) {
            answer_[0] = request[0];
            answer_[1] = request[1];
            if (testsupport::sendAllWithin(conn.get(), answer_.data(), answer_.size(), kSliceMs))
                ++answered_;
            // Until the client closes: a close of ours could be taken for a
            // broken exchange.
            std::uint8_t rest[64];
            while (WaitReadable(conn, deadline) && programs::receiveSome(conn.get(), rest, sizeof rest) >= 0) {
            }
        }
    }

    Bytes answer_;
    testsupport::LoopbackListener listener_{1};
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// An answer frame, transaction id to be filled in: MBAP header (unit 255),
// function, byte count, data.
Bytes Answer(std::uint8_t function, std::uint8_t byteCount, const Bytes& data)
{
    Bytes frame = {0, 0, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(3 + data.size()), 0xFF, function, byteCount};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Bytes NativeWords(std::initializer_list<std::uint16_t> words)
{
    Bytes bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}

struct PeerCase {
    const char* name;
    SoftElemFn read;
    int type;
    int start;
    int count;
    Bytes answer; // as long as Vantor expects for the read
    int result;
    int reason;     // mbtcpLastError afterwards
    Bytes expected; // the start of the caller's buffer afterwards; the rest keeps the guard
};

std::ostream& operator<<(std::ostream& os, const PeerCase& c) { return os << c.name; }

const PeerCase kPeerCases[] = {
    {"input_registers_answering_a_register_read",
     Vorn_Read_Soft_Elem,
     40,
     100,
     2,
     Answer(4, 4, {0x12, 0x34, 0x56, 0x78}),
     0,
     VANTOR_E_UNEXPECTED_ANSWER,
     {}},
    {"byte_count_of_one_register_out_of_two", Zelt_Read_Soft_Elem, 1, 100, 2, Answer(3, 2, {0x12, 0x34, 0x56, 0x78}), 0,
     VANTOR_E_UNEXPECTED_ANSWER, NativeWords({0x1234})},
    {"discrete_inputs_answering_a_coil_read",
     Vorn_Read_Soft_Elem,
     35,
     0,
     10,
     Answer(2, 2, {0x05, 0x02}),
     0,
     VANTOR_E_UNEXPECTED_ANSWER,
     {}},
    {"byte_count_of_eight_coils_out_of_ten",
     Zelt_Read_Soft_Elem,
     0,
     0,
     10,
     Answer(1, 1, {0x05, 0x02}),
     0,
     VANTOR_E_UNEXPECTED_ANSWER,
     {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
    {"larger_byte_count_fills_the_registers_asked", Vorn_Read_Soft_Elem_Int32, 40, 100, 2,
     Answer(3, 6, {0x12, 0x34, 0x56, 0x78}), 1, VANTOR_OK, NativeWords({0x1234, 0x5678})},
    // An exception answer as long as the answer asked for: Vantor takes it
    // for one; the read fails with the exception's code, the buffer untouched.
    {"exception_padded_to_the_answer_length",
     Vorn_Read_Soft_Elem,
     40,
     100,
     2,
     Answer(0x83, 2, {0, 0, 0, 0}),
     0,
     VANTOR_E_EXCEPTION | 2,
     {}},
};

class OddAnswers : public ::testing::TestWithParam<PeerCase> {
protected:
    void TearDown() override { Exit_ETH(kPort); }
};

TEST_P(OddAnswers, ReadSucceedsOnlyWithEveryItemOfTheCodeAsked)
{
    const PeerCase& c = GetParam();
    ScriptedPeer peer(c.answer);
    ASSERT_NE(peer.port(), 0);
    ASSERT_EQ(Set_ETH_Delay(merrow_test::kReceiveDelay, kPort), 1);
    ASSERT_EQ(Init_ETH(merrow_test::LoopbackAddress(), kPort, peer.port()), 1);

    Bytes buffer(32, kGuard);
    mbtcpSetLastError(VANTOR_OK);
    EXPECT_EQ(c.read(c.type, c.start, c.count, buffer.data(), kPort), c.result);
    EXPECT_EQ(mbtcpLastError(), c.reason);
    Exit_ETH(kPort);
    EXPECT_EQ(peer.Stop(), 1);

    Bytes expected(buffer.size(), kGuard);
    std::copy(c.expected.begin(), c.expected.end(), expected.begin());
    EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, OddAnswers, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

} // namespace
