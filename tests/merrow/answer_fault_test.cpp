// Reads whose answer goes wrong: an exception, a short answer, an answer of
// another transaction, no answer at all. The result is 0 in every case; the
// caller's buffer receives what the answer held, and nothing else.
#include "sim_link.h"
#include "tests/support/fault_builders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

using merrow_test::SimLink;
using merrow_test::SoftElemFn;

constexpr int kPort = 9;
constexpr std::uint8_t kGuard = 0xEE;

using Bytes = std::vector<std::uint8_t>;

Bytes NativeWords(std::initializer_list<std::uint16_t> words)
{
    Bytes bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}

struct FaultCase {
    const char* name;
    SoftElemFn read;
    int type;
    int start;
    int count;
    plcsim::Fault fault;
    Bytes expected; // the start of the caller's buffer afterwards; the rest keeps the guard
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

using plcsim::FaultKind;
using testsupport::exception;
using testsupport::faultOf;
using testsupport::truncatedTo;

// Registers 100 to 103 hold 0x1111 to 0x4444; coils 0 to 7 alternate on and
// off, coils 8 to 15 are on.
const FaultCase kFaultCases[] = {
    {"Vorn_register_exception", Vorn_Read_Soft_Elem, 40, 100, 4, exception(2), {}},
    {"Vorn_coil_exception", Vorn_Read_Soft_Elem, 35, 0, 8, exception(2), {}},
    {"Zelt_register_exception", Zelt_Read_Soft_Elem, 1, 100, 4, exception(2), {}},
    {"Zelt_coil_exception", Zelt_Read_Soft_Elem, 0, 0, 8, exception(2), {}},
    {"answer_of_another_transaction", Vorn_Read_Soft_Elem, 40, 100, 4, faultOf(FaultKind::WrongTid),
     NativeWords({0x1111, 0x2222, 0x3333, 0x4444})},
    {"coil_answer_of_another_transaction",
     Zelt_Read_Soft_Elem,
     0,
     0,
     8,
     faultOf(FaultKind::WrongTid),
     {1, 0, 1, 0, 1, 0, 1, 0}},
    {"short_answer_gives_what_it_held", Vorn_Read_Soft_Elem, 40, 100, 4, truncatedTo(11),
     NativeWords({0x1111, 0, 0, 0})},
    {"short_coil_answer_gives_zeros_for_the_rest",
     Vorn_Read_Soft_Elem,
     35,
     0,
     16,
     truncatedTo(10),
     {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"answer_cut_before_its_byte_count", Vorn_Read_Soft_Elem, 40, 100, 4, truncatedTo(8), {}},
    {"no_answer", Vorn_Read_Soft_Elem, 40, 100, 4, faultOf(FaultKind::Silent), {}},
};

using AnswerFaults = merrow_test::LinkedTest<kPort, ::testing::TestWithParam<FaultCase>>;

TEST_P(AnswerFaults, ReadReturnsZeroAndCopiesOnlyWhatTheAnswerHeld)
{
    const FaultCase& c = GetParam();
    for (int k = 0; k < 4; ++k)
        link.sim.setHolding(static_cast<std::uint16_t>(100 + k), static_cast<std::uint16_t>(0x1111 * (k + 1)));
    for (int i = 0; i < 16; ++i)
        link.sim.setCoil(static_cast<std::uint16_t>(i), i >= 8 || i % 2 == 0);
    link.sim.faultNext(1, c.fault);

    Bytes buffer(64, kGuard);
    EXPECT_EQ(c.read(c.type, c.start, c.count, buffer.data(), kPort), 0);
    EXPECT_EQ(link.sim.requestCount(), 1u);

    Bytes expected(buffer.size(), kGuard);
    std::copy(c.expected.begin(), c.expected.end(), expected.begin());
    EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, AnswerFaults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A write whose answer is an exception reports Vantor's failure.
TEST(WriteFaults, ExceptionAnswerGivesZero)
{
    SimLink link(kPort);
    ASSERT_TRUE(link.Open());
    struct Case {
        const char* what;
        SoftElemFn write;
        int type;
        int count;
    };
    const Case cases[] = {
        {"one register", Vorn_Write_Soft_Elem, 40, 1},
        {"registers", Zelt_Write_Soft_Elem, 1, 3},
        {"one coil", Zelt_Write_Soft_Elem, 0, 1},
        {"coils", Vorn_Write_Soft_Elem, 35, 3},
    };
    for (const Case& c : cases) {
        link.sim.faultNext(1, exception(2));
        std::uint16_t values[3] = {1, 1, 1};
        EXPECT_EQ(c.write(c.type, 0, c.count, values, kPort), 0) << c.what;
    }
}

} // namespace
