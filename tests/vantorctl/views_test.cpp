// Register views: what a user reads from registers and what the registers
// become for a value typed in, in both word orders.
#include "numbers.h"
#include "views.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorctl;

// Runs the register conversions against tables of cases, in both directions and both word orders.
// One way, decodeRegisters splits registers into values and formatValue turns each into text; the
// other way, encodeValue takes typed text and yields registers or an error. The last two tests
// cover the text of floats in JSON and the parsing of plain integers and bits. The tests share no
// state, and a table row that fails is named by its text or its view.
TEST(Views, DecodeRegisters)
{
    struct Case {
        std::vector<std::uint16_t> registers;
        View view;
        WordOrder order;
        std::vector<std::string> texts;
    };
    // A 32-bit view takes two registers per value, so the Float row with four registers expects
    // two texts. In a 16-bit view only the reading of the sign differs: 0x8000 is 32768 as UInt16
    // and 32768 - 65536 = -32768 as Int16.
    const Case cases[] = {
        {{1234, 0xFFFE, 0x8000}, View::Int16, WordOrder::LowFirst, {"1234", "-2", "-32768"}},
        {{0xFFFE, 0x8000}, View::UInt16, WordOrder::LowFirst, {"65534", "32768"}},
        {{0x002A, 0xBEEF}, View::Hex, WordOrder::LowFirst, {"0x002A", "0xBEEF"}},
        // -100000 is 0xFFFE7960: low half first, as mbpoll without -B and Merrow store it.
        {{0x7960, 0xFFFE}, View::Int32, WordOrder::LowFirst, {"-100000"}},
        {{0xFFFE, 0x7960}, View::Int32, WordOrder::HighFirst, {"-100000"}},
        {{0xFFFF, 0xFFFF}, View::UInt32, WordOrder::LowFirst, {"4294967295"}},
        // 3.25f is 0x40500000, -1.5f is 0xBFC00000.
        {{0x0000, 0x4050, 0x0000, 0xBFC0}, View::Float, WordOrder::LowFirst, {"3.25", "-1.5"}},
        {{0x4050, 0x0000}, View::Float, WordOrder::HighFirst, {"3.25"}},
        // A last register without its partner is no value.
        {{0x0001, 0x0000, 0x0005}, View::Int32, WordOrder::LowFirst, {"1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const Value& value : decodeRegisters(c.registers, c.view, c.order))
            texts.push_back(formatValue(value, c.view));
        EXPECT_EQ(texts, c.texts) << viewName(c.view);
    }
}

TEST(Views, EncodeValues)
{
    struct Case {
        const char* text;
        View view;
        WordOrder order;
        std::vector<std::uint16_t> registers; // empty: refused
    };
    // The 16-bit rows accept -32768 to 65535 whatever the view's sign, a negative value being
    // stored as two's complement: -2 becomes 65536 - 2 = 0xFFFE. The 32-bit rows keep to the sign
    // of their view, so -1 is refused as UInt32 and 2147483648, one past the top, as Int32.
    const Case cases[] = {
        {"1234", View::Int16, WordOrder::LowFirst, {1234}},
        {"-2", View::Int16, WordOrder::LowFirst, {0xFFFE}},
        {"65535", View::Int16, WordOrder::LowFirst, {0xFFFF}}, // a word either way
        {"-32768", View::UInt16, WordOrder::LowFirst, {0x8000}},
        {"0xBEEF", View::Hex, WordOrder::LowFirst, {0xBEEF}},
        {"65536", View::Int16, WordOrder::LowFirst, {}},
        {"-32769", View::Hex, WordOrder::LowFirst, {}},
        {"-100000", View::Int32, WordOrder::LowFirst, {0x7960, 0xFFFE}},
        {"-100000", View::Int32, WordOrder::HighFirst, {0xFFFE, 0x7960}},
        {"2147483648", View::Int32, WordOrder::LowFirst, {}},
        {"4294967295", View::UInt32, WordOrder::LowFirst, {0xFFFF, 0xFFFF}},
        {"-1", View::UInt32, WordOrder::LowFirst, {}},
        {"3.25", View::Float, WordOrder::LowFirst, {0x0000, 0x4050}},
        {"-1.5", View::Float, WordOrder::HighFirst, {0xBFC0, 0x0000}},
        {"inf", View::Float, WordOrder::LowFirst, {}},
        {"1e40", View::Float, WordOrder::LowFirst, {}}, // beyond a float
        {"12abc", View::Int16, WordOrder::LowFirst, {}},
        {"", View::Int16, WordOrder::LowFirst, {}},
        {"1.5", View::Int32, WordOrder::LowFirst, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> registers;
        std::string error;
        const bool ok = encodeValue(c.text, c.view, c.order, registers, error);
        // An empty list in the table means a refusal, so a row for an accepted value has to list
        // its registers.
        EXPECT_EQ(ok, !c.registers.empty()) << c.text << " " << viewName(c.view);
        if (ok) {
            EXPECT_EQ(registers, c.registers) << c.text;
        } else {
            // A refusal has to quote the text as typed; for the empty text that means a bare pair
            // of quotes.
            EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
        }
    }
}

TEST(Views, FloatsKeepTheirShortestTextInJson)
{
    Value value;
    value.isFloat = true;
    value.real = 3.14f;
    EXPECT_EQ(formatValue(value, View::Float), "3.14");
    // 3.14f widened to double is about 3.1400001, so this exact comparison holds only if the JSON
    // number is the double nearest to the short text.
    EXPECT_EQ(jsonReal(value), 3.14);
}

TEST(Views, IntegersAndBits)
{
    // An empty optional marks text that must be refused. A leading zero does not mean octal (010
    // is 10), and the last row is one past the largest long long, which has to be refused and not
    // wrap round.
    const std::pair<const char*, std::optional<long long>> integers[] = {
        {"0", 0},
        {"-7", -7},
        {"0x10", 16},
        {"0XfF", 255},
        {"010", 10},
        {"0x", {}},
        {"-", {}},
        {" 1", {}},
        {"1 ", {}},
        {"+1", {}},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},
    };
    for (const auto& [text, expected] : integers) {
        std::string error;
        EXPECT_EQ(parseNumber(text, kLowestNumber, kHighestNumber, error), expected) << text;
    }
    EXPECT_EQ(parseBit("1"), true);
    EXPECT_EQ(parseBit("on"), true);
    // An empty optional does not compare equal to false, so this line tells a parsed "off" from a
    // refusal.
    EXPECT_EQ(parseBit("off"), false);
    EXPECT_EQ(parseBit("2"), std::nullopt);
}

} // namespace
