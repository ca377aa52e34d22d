// How the tool reads a typed number, by tables: decimal whatever its leading
// zeros, hexadecimal only after 0x, a minus sign refused where no negative
// number fits (on zero too), the octal element numbers of Vorn as that
// family writes them, hosts written in numbers, and numbers that the option
// parser would take for options.
#include "assignments.h"
#include "batch_entries.h"
#include "numbers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace vantorctl;

TEST(Numbers, DecimalUnlessHexadecimalAndSignsWhereTheyFit)
{
    struct Case {
        const char* text;
        long long lowest, highest;
        std::optional<long long> number;
        const char* reason; // a part of the message when refused
    };
    const Case cases[] = {
        // Leading zeros are decimal: an address 0100 is one hundred, never octal 64.
        {"0100", 0, 65535, 100, ""},
        {"017", 0, 65535, 17, ""},
        {"00", 0, 65535, 0, ""},
        {"0x40", 0, 65535, 64, ""},
        {"0X0040", 0, 65535, 64, ""},
        {"0xfF", 0, 255, 255, ""},
        {"08", 0, 65535, 8, ""},
        {"09", 0, 65535, 9, ""},
        // No sign where no negative number fits, not even on zero.
        {"-1", 0, 65535, {}, "takes no minus sign"},
        {"-0", 0, 65535, {}, "takes no minus sign"},
        {"-0x0", 0, 65535, {}, "takes no minus sign"},
        {"-00", 1, 255, {}, "takes no minus sign"},
        // A value may be negative; "-0" is 0.
        {"-1", -32768, 65535, -1, ""},
        {"-0", -32768, 65535, 0, ""},
        {"-0x10", -32768, 65535, -16, ""},
        {"-010", -32768, 65535, -10, ""},
        {"-32768", -32768, 65535, -32768, ""},
        {"-32769", -32768, 65535, {}, "out of range"},
        {"65536", -32768, 65535, {}, "out of range"},
        {"0", 1, 65535, {}, "out of range: 1 to 65535"},
        {"9223372036854775807", kLowestNumber, kHighestNumber, kHighestNumber, ""},
        {"-9223372036854775808", kLowestNumber, kHighestNumber, kLowestNumber, ""},
        {"9223372036854775808", kLowestNumber, kHighestNumber, {}, "out of range"},
        {"-9223372036854775809", kLowestNumber, kHighestNumber, {}, "out of range"},
        {"99999999999999999999999", 0, 65535, {}, "out of range"},
        {"0x10000000000000000", 0, 65535, {}, "out of range"},
        // Nothing around the number, one sign at most, no other notation.
        {"", 0, 65535, {}, "not a number"},
        {"-", -5, 5, {}, "not a number"},
        {"0x", 0, 65535, {}, "not a number"},
        {"-0x", -5, 5, {}, "not a number"},
        {"+1", 0, 65535, {}, "not a number"},
        {"--1", -5, 5, {}, "not a number"},
        {" 1", 0, 65535, {}, "not a number"},
        {"1 ", 0, 65535, {}, "not a number"},
        {"1e3", 0, 65535, {}, "not a number"},
        {"1.0", 0, 65535, {}, "not a number"},
        {"0o17", 0, 65535, {}, "not a number"},
        {"0b101", 0, 65535, {}, "not a number"},
        {"0x1g", 0, 65535, {}, "not a number"},
        {"12abc", 0, 65535, {}, "not a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parseNumber(c.text, c.lowest, c.highest, error), c.number)
            << "'" << c.text << "' in " << c.lowest << ".." << c.highest << ": " << error;
        if (c.number) {
            EXPECT_TRUE(error.empty()) << c.text << ": " << error;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
            EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
        }
    }
}

TEST(Numbers, VornOctalElementNumbersAsTheFamilyWritesThem)
{
    const std::pair<const char*, std::optional<long long>> cases[] = {
        // Read once as octal: 017 and 17 are both octal 17, which the library
        // takes and the tool prints as 17.
        {"17", 17},
        {"017", 17},
        {"0017", 17},
        {"0", 0},
        {"00", 0},
        {"377", 377},
        {"400", 400}, // the library's range check refuses it
        {"8", {}},
        {"18", {}},
        {"019", {}},
        {"-0", {}},
        {"-1", {}},
        {"0x17", {}},
        {"", {}},
        {"+17", {}},
        {"1 7", {}},
        {"17 ", {}},
        {"7777777777", {}}, // more than a 32-bit number
        {"1777777777", 1777777777},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_EQ(parseOctalElement(text, error), expected) << "'" << text << "': " << error;
        EXPECT_EQ(error.empty(), expected.has_value()) << text << ": " << error;
    }
}

TEST(Numbers, AssignmentsAndBatchEntriesFollowTheSameRules)
{
    struct Case {
        const char* text;
        std::optional<long long> address, value;
    };
    const Case assignments[] = {
        {"0100=010", 100, 10}, {"3000=-0", 3000, 0}, {"0x10=-0x10", 16, -16}, {"-0=1", {}, {}},
        {"-1=1", {}, {}},      {"3000=+1", {}, {}},  {"3000=--1", {}, {}},    {"3000=1e3", {}, {}},
    };
    for (const Case& c : assignments) {
        std::string error;
        const std::optional<Assignment> parsed = parseAssignment(c.text, kLowest32, kHighest32, error);
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text << ": " << error;
        if (parsed) {
            EXPECT_EQ(parsed->address, *c.address) << c.text;
            EXPECT_EQ(parsed->value, *c.value) << c.text;
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
    const Case entries[] = {
        // address: the batch type, value: the index
        {"040:0100", 8, 100}, {"32:017", 0, 17}, {"0x28:0x10", 8, 16}, {"-0:1", {}, {}},
        {"40:-0", {}, {}},    {"-8:1", {}, {}},  {"40:+1", {}, {}},
    };
    for (const Case& c : entries) {
        std::string error;
        const std::optional<BatchEntry> parsed = parseBatchEntry(c.text, error);
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text << ": " << error;
        if (parsed) {
            EXPECT_EQ(parsed->batchType, *c.address) << c.text;
            EXPECT_EQ(parsed->index, *c.value) << c.text;
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

TEST(Numbers, HostsWrittenInNumbersAndNumbersWrittenAsOptions)
{
    struct Case {
        const char* host;
        bool numeric;
        std::optional<std::string> address;
    };
    const Case hosts[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"010.0.0.1", true, "10.0.0.1"}, // decimal, not the resolver's octal 8
        {"127.000.000.001", true, "127.0.0.1"},
        {"0x7f.0.0.1", true, "127.0.0.1"},
        {"127.1", true, {}},
        {"2130706433", true, {}},
        {"0x7f000001", true, {}},
        {"1.2.3.256", true, {}},
        {"1.2.3.-4", true, {}},
        {"1.2.3.4.5", true, {}},
        {"localhost", false, {}},
        {"plc-7.example", false, {}},
        {"1.2.3.x", false, {}},
        {"", false, {}},
    };
    for (const Case& c : hosts) {
        bool numeric = !c.numeric;
        std::string error;
        EXPECT_EQ(numericHost(c.host, numeric, error), c.address) << c.host;
        EXPECT_EQ(numeric, c.numeric) << c.host;
        EXPECT_EQ(error.empty(), !c.numeric || c.address.has_value()) << c.host << ": " << error;
    }
    for (const char* suspect : {"--1", "--0", "--0x10", "---1", "-.5", "--.5"})
        EXPECT_TRUE(looksLikeNumberAsOption(suspect)) << suspect;
    for (const char* plain : {"-1", "-0", "1", "--one-based", "--json", "-h", "--", "-", "--x1", "-0.5"})
        EXPECT_FALSE(looksLikeNumberAsOption(plain)) << plain;
}

} // namespace
