// Batch register lists without a network: what a list sends and how long its
// answer is, how an answer is spread over the entries, and what a call
// returns for each kind of answer.
#include "merrow/batch_list.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

using merrow::BatchGroup;
using Entries = std::vector<BatchRegInfo>;
using Addresses = std::vector<std::uint16_t>;
using Bytes = std::vector<unsigned char>;

// Marks a value that no call has written. It has to differ from the values the test answers carry;
// -1 would not do, because a double of all ones reads as -1.
constexpr int kUntouched = -12345;

// Entries of these types and indexes, their values not yet read.
Entries List(std::initializer_list<std::pair<int, int>> typeAndIndex)
{
    Entries entries;
    for (auto [type, index] : typeAndIndex)
        entries.push_back({type, index, kUntouched});
    return entries;
}

// Indexes run from 0 to count - 1, so the expected addresses or values can be written down in the
// same order.
Entries OfType(int type, int count)
{
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({type, i, kUntouched});
    return entries;
}

std::vector<int> Values(const Entries& entries)
{
    std::vector<int> values;
    for (const BatchRegInfo& e : entries)
        values.push_back(e.nValue);
    return values;
}

// The first three rows together name each batch type from 0 to 15 once. 32 is refused because it
// is an element type number, not a batch type.
TEST(BatchGroup, FollowsTheWidthOfTheTypesRowAndKnowsOnlyTheSixteenRows)
{
    const struct {
        std::vector<int> types;
        std::optional<BatchGroup> group;
    } cases[] = {
        {{0, 1, 2, 3, 4, 6, 10}, BatchGroup::Bit},
        {{5, 7, 8, 11, 12}, BatchGroup::Word},
        {{9, 13, 14, 15}, BatchGroup::Double},
        {{-1, 16, 32, INT_MIN, INT_MAX}, std::nullopt},
    };
    for (const auto& c : cases)
        for (int type : c.types)
            EXPECT_EQ(merrow::BatchGroupOf(type), c.group) << "type " << type;
}

// The answer length is 14 fixed bytes, then the bit bytes, 2 bytes for a word and 4 for a double.
// The bit bytes are bits / 8 + 1 when there are bits, and none otherwise: 7 bits take 1 byte, 8
// and 9 take 2.
struct ListCase {
    const char* name;
    Entries entries;
    Addresses addresses;
    // Counts of entries, not of registers: a double adds 1 here but two addresses to the list.
    int bits, words, doubles;
    int answerLength;
};

TEST(BatchList, SendsBitsThenWordsThenPairsAndSizesTheAnswerFromThem)
{
    // An address is the type's base plus the index, cut to 16 bits: type 0 with index 0x400 gives
    // 0xFC00 + 0x400 = 0x10000, so 0. The index of a double counts registers, not pairs: type 9
    // with index 2 covers 0xF702 and 0xF703, and index 1 would overlap index 0.
    const ListCase cases[] = {
        {"one word of type 8", List({{8, 100}}), {100}, 0, 1, 0, 16},
        {"one double of type 13: a and a + 1", List({{13, 10}}), {10, 11}, 0, 0, 1, 18},
        {"word, bit, word: the bit goes first", List({{8, 1}, {3, 2}, {8, 3}}), {2, 1, 3}, 1, 2, 0, 19},
        {"seven bits take one byte", OfType(3, 7), {0, 1, 2, 3, 4, 5, 6}, 7, 0, 0, 15},
        {"eight bits take two bytes", OfType(3, 8), {0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, 0, 16},
        {"nine bits still two", OfType(3, 9), {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0, 0, 16},
        {"type 0 index 17 is no octal number", List({{0, 17}}), {0xFC00 + 17}, 1, 0, 0, 15},
        {"type 9 index is a plain offset", List({{9, 0}, {9, 2}}), {0xF700, 0xF701, 0xF702, 0xF703}, 0, 0, 2, 22},
        {"each group in entry order, whatever the mix",
         List({{15, 1}, {5, 2}, {14, 4}, {6, 3}, {12, 7}}),
         {0xF400 + 3, 0xF000 + 2, 0x3000 + 7, 0x3000 + 1, 0x3000 + 2, 0x2400 + 4, 0x2400 + 5},
         1,
         2,
         2,
         27},
        {"an index beyond the 16 bits wraps", List({{0, 0x400}, {13, 0xFFFF}}), {0, 0xFFFF, 0}, 1, 0, 1, 19},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.entries.size());
        const auto counts = merrow::CountBatchEntries(c.entries.data(), n);
        // Without this check the dereferences below would be undefined for a refused list. A
        // failure ends the test, so later cases do not run.
        ASSERT_TRUE(counts.has_value());
        EXPECT_EQ(counts->bits, c.bits);
        EXPECT_EQ(counts->words, c.words);
        EXPECT_EQ(counts->doubles, c.doubles);
        EXPECT_EQ(merrow::BatchAnswerLength(*counts), c.answerLength);
        const auto addresses = merrow::BatchAddressList(c.entries.data(), n);
        ASSERT_TRUE(addresses.has_value());
        EXPECT_EQ(*addresses, c.addresses);
        // A bit takes one address, a word one and a double two. The mixed case has 1 + 2 + 2 * 2 =
        // 7.
        EXPECT_EQ(static_cast<int>(addresses->size()), c.bits + merrow::BatchRegisterCount(*counts));
    }
}

TEST(BatchList, EightyDoublesAreTheLongestList)
{
    const Entries entries = OfType(15, merrow::kMaxBatchEntries);
    const auto counts = merrow::CountBatchEntries(entries.data(), merrow::kMaxBatchEntries);
    ASSERT_TRUE(counts.has_value());
    // A double needs the most room of the three groups, so 80 of them set the upper bound: 160
    // registers of 2 bytes, with no bit byte.
    EXPECT_EQ(merrow::BatchRegisterCount(*counts), 160);
    EXPECT_EQ(merrow::BatchAnswerLength(*counts), 14 + 320);
}

TEST(BatchList, AnEntryWithoutARowInTheElementTableRefusesTheList)
{
    for (int badType : {16, -1, INT_MAX}) {
        // The bad entry stands between two good ones. Both functions must return no value at all
        // rather than counts or addresses for the good part.
        const Entries entries = List({{8, 0}, {badType, 0}, {3, 0}});
        EXPECT_FALSE(merrow::CountBatchEntries(entries.data(), 3).has_value()) << badType;
        EXPECT_FALSE(merrow::BatchAddressList(entries.data(), 3).has_value()) << badType;
    }
}

// A normal answer with these data bytes after the 14 fixed ones.
Bytes Answer(unsigned char function, const Bytes& data)
{
    Bytes answer(14 + data.size(), 0);
    // Low byte of the Modbus TCP length field, which counts what follows the first 6 bytes: a
    // 16-byte answer stores 10. The high byte stays 0, so this helper suits at most 247 data
    // bytes.
    answer[5] = static_cast<unsigned char>(answer.size() - 6);
    answer[6] = 1;
    answer[7] = function;
    // The parser takes the data only when the letters R and D stand in bytes 8 and 9. In an error
    // answer byte 8 holds the code instead, which the tests below write over the R.
    answer[8] = 'R';
    answer[9] = 'D';
    std::copy(data.begin(), data.end(), answer.begin() + 14);
    return answer;
}

struct ParseCase {
    const char* name;
    Entries entries;
    Bytes answer;
    // The number of entries filled, or 0 when the answer was not taken.
    int result;
    std::vector<int> values;
};

TEST(ParseBatchData, SpreadsBitsWordsAndDoublesOverTheEntriesInTheirOrder)
{
    // Data bytes hold the bits first, lowest bit first, then the words, then the doubles, with the
    // high byte of a register leading. In the case of bit, double, word, bit, 0x02 gives the bits
    // 0 and 1, 0xABCD is the word, and registers 3 and 4 make 4 * 65536 + 3 = 0x40003. The values
    // then return to the entries' own order.
    const ParseCase cases[] = {
        {"a word", List({{8, 100}}), Answer(0x60, {0x12, 0x34}), 1, {0x1234}},
        {"a word is unsigned", List({{8, 100}}), Answer(0x60, {0xFF, 0xFF}), 1, {65535}},
        {"a double: second register high",
         List({{13, 10}}),
         Answer(0x60, {0x00, 0x01, 0x00, 0x02}),
         1,
         {2 * 65536 + 1}},
        {"a double of all ones is -1", List({{13, 10}}), Answer(0x60, {0xFF, 0xFF, 0xFF, 0xFF}), 1, {-1}},
        {"word, bit, word: the bit is bit 0 of byte 14",
         List({{8, 1}, {3, 2}, {8, 3}}),
         Answer(0x60, {0x01, 0x00, 0x05, 0x00, 0x06}),
         3,
         {5, 1, 6}},
        {"the ninth bit is bit 0 of byte 15", OfType(3, 9), Answer(0x60, {0xFE, 0x01}), 9, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"eight bits leave their second byte unread",
         OfType(3, 8),
         Answer(0x60, {0x81, 0xFF}),
         8,
         {1, 0, 0, 0, 0, 0, 0, 1}},
        {"bit, double, word, bit",
         List({{3, 0}, {13, 0}, {8, 0}, {6, 0}}),
         Answer(0x61, {0x02, 0xAB, 0xCD, 0x00, 0x03, 0x00, 0x04}),
         4,
         {0, 0x40003, 0xABCD, 1}},
        {"no RD letters: nothing changes",
         List({{8, 100}}),
         Bytes({0, 0, 0, 0, 0, 10, 1, 0x60, 'R', 'X', 0, 0, 0, 0, 0x12, 0x34}),
         0,
         {kUntouched}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the parser writes into the entries and the cases are const.
        Entries entries = c.entries;
        const int n = static_cast<int>(entries.size());
        const auto counts = merrow::CountBatchEntries(entries.data(), n);
        ASSERT_TRUE(counts.has_value());
        // The parser is given no length, so a test answer shorter than the list calls for would be
        // read past its end.
        ASSERT_EQ(static_cast<int>(c.answer.size()), merrow::BatchAnswerLength(*counts));
        EXPECT_EQ(merrow::ParseBatchData(counts->bits, counts->words, c.answer.data(), entries.data(), n), c.result);
        EXPECT_EQ(Values(entries), c.values);
    }
}

TEST(ParseBatchData, CountsThatAreNotTheEntriesOwnAreRefused)
{
    // Two words: two more bits or words would read past the 18-byte answer.
    Entries entries = List({{8, 0}, {8, 1}});
    const Bytes answer = Answer(0x60, {0, 1, 0, 2});
    // With two bits claimed, the words would start at byte 15 and end at byte 18, one past the
    // last. Four words, as in the next call, would end at byte 21.
    EXPECT_EQ(merrow::ParseBatchData(2, 2, answer.data(), entries.data(), 2), 0);
    EXPECT_EQ(merrow::ParseBatchData(0, 4, answer.data(), entries.data(), 2), 0);
    EXPECT_EQ(Values(entries), std::vector<int>({kUntouched, kUntouched}));
}

// A result of 2 can mean two entries filled or error code 2. The field parsed tells them apart by
// whether the values changed.
struct ResultCase {
    const char* name;
    unsigned char normal; // the call's normal function byte
    unsigned char function;
    unsigned char byte8;
    int result;
    bool parsed;
};

// An error answer carries the normal function byte with its top bit set: 0x60 becomes 0xE0 and
// 0x61 becomes 0xE1. Only the pair that belongs to the call counts, and anything else gives 0.
TEST(BatchAnswerResult, TheFunctionByteDecidesBetweenValuesAnErrorCodeAndFailure)
{
    const ResultCase cases[] = {
        {"definition answered", merrow::kSetBatchAnswer, 0x60, 'R', 2, true},
        {"definition refused with code 2", merrow::kSetBatchAnswer, 0xE0, 2, 2, false},
        {"definition answered with the read's error", merrow::kSetBatchAnswer, 0xE1, 2, 0, false},
        {"definition answered with the read's answer", merrow::kSetBatchAnswer, 0x61, 'R', 0, false},
        {"read answered", merrow::kReadBatchAnswer, 0x61, 'R', 2, true},
        {"read refused with code 7", merrow::kReadBatchAnswer, 0xE1, 7, 7, false},
        {"read refused with code 0: the same as a failure", merrow::kReadBatchAnswer, 0xE1, 0, 0, false},
        {"read answered with the definition's error", merrow::kReadBatchAnswer, 0xE0, 7, 0, false},
        {"read answered with a standard code", merrow::kReadBatchAnswer, 0x03, 'R', 0, false},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The word comes first in the list but the bit comes first in the data, so 0x01 goes to
        // the second entry and 0x1234 to the first.
        Entries entries = List({{8, 0}, {3, 0}});
        Bytes answer = Answer(c.function, {0x01, 0x12, 0x34});
        answer[8] = c.byte8;
        EXPECT_EQ(merrow::BatchAnswerResult(c.normal, answer.data(), entries.data(), 2), c.result);
        EXPECT_EQ(Values(entries),
                  c.parsed ? std::vector<int>({0x1234, 1}) : std::vector<int>({kUntouched, kUntouched}));
    }
}

TEST(BatchCallRefusal, TheLinkFlagComesFirstThenTheListItsCountAndTheConnection)
{
    // One entry backs the pointer even where a case claims 80 or 81, so the check has to judge the
    // count without reading the entries.
    const Entries list = List({{8, 0}});
    const BatchRegInfo* entries = list.data();
    const struct {
        const char* name;
        bool linked;
        const BatchRegInfo* pInfo;
        int nCount, nport;
        int reason;
    } cases[] = {
        {"one entry on connection 0", true, entries, 1, 0, VANTOR_OK},
        {"eighty entries on the table's last row", true, entries, 80, 511, VANTOR_OK},
        {"link flag clear", false, entries, 1, 0, VANTOR_E_NOT_CONNECTED},
        {"link flag clear beats every bad argument", false, nullptr, 0, -1, VANTOR_E_NOT_CONNECTED},
        {"no list", true, nullptr, 1, 0, VANTOR_E_ARGUMENT},
        {"no entries", true, entries, 0, 0, VANTOR_E_ARGUMENT},
        {"a negative count", true, entries, -1, 0, VANTOR_E_ARGUMENT},
        {"eighty-one entries", true, entries, 81, 0, VANTOR_E_ARGUMENT},
        {"connection -1", true, entries, 1, -1, VANTOR_E_ARGUMENT},
        {"connection past the table", true, entries, 1, 512, VANTOR_E_ARGUMENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merrow::BatchCallRefusal(c.linked, c.pInfo, c.nCount, c.nport), c.reason) << c.name;
}

// The result alone is ambiguous: 0 may be a refusal with code 0 or an answer that does not belong
// to the call. The reason separates the two.
struct OutcomeCase {
    const char* name;
    unsigned char normal; // the call's normal function byte
    Bytes answer;
    int result;
    int reason;
    bool parsed;
};

TEST(BatchAnswerOutcome, GivesTheResultAndTheReasonTheCallLeavesForItsCaller)
{
    Bytes noTag = Answer(0x61, {0x01, 0x12, 0x34});
    noTag[9] = 'X';
    // The function byte 0xE1 makes this the read's error answer. Given to the definition call it
    // is an unexpected answer, and its code 7 is not passed on.
    Bytes refused = Answer(0xE1, {0x01, 0x12, 0x34});
    refused[8] = 7;
    Bytes refusedWithZero = refused;
    refusedWithZero[8] = 0;
    // For a refusal the code is combined into the reason by OR, so code 7 gives
    // VANTOR_E_PRIVATE_ERROR | 7 and code 0 leaves the bare constant.
    const OutcomeCase cases[] = {
        {"definition answered", merrow::kSetBatchAnswer, Answer(0x60, {0x01, 0x12, 0x34}), 2, VANTOR_OK, true},
        {"read answered", merrow::kReadBatchAnswer, Answer(0x61, {0x01, 0x12, 0x34}), 2, VANTOR_OK, true},
        {"read answered without RD", merrow::kReadBatchAnswer, noTag, 0, VANTOR_E_UNEXPECTED_ANSWER, false},
        {"read refused with code 7", merrow::kReadBatchAnswer, refused, 7, VANTOR_E_PRIVATE_ERROR | 7, false},
        {"read refused with code 0", merrow::kReadBatchAnswer, refusedWithZero, 0, VANTOR_E_PRIVATE_ERROR, false},
        {"definition answered with the read's error", merrow::kSetBatchAnswer, refused, 0, VANTOR_E_UNEXPECTED_ANSWER,
         false},
        {"definition answered with the read's answer", merrow::kSetBatchAnswer, Answer(0x61, {0x01, 0x12, 0x34}), 0,
         VANTOR_E_UNEXPECTED_ANSWER, false},
        {"read answered with a standard code", merrow::kReadBatchAnswer, Answer(0x03, {0x01, 0x12, 0x34}), 0,
         VANTOR_E_UNEXPECTED_ANSWER, false},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entries entries = List({{8, 0}, {3, 0}});
        const merrow::BatchOutcome outcome = merrow::BatchAnswerOutcome(c.normal, c.answer.data(), entries.data(), 2);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(Values(entries),
                  c.parsed ? std::vector<int>({0x1234, 1}) : std::vector<int>({kUntouched, kUntouched}));
    }
}

TEST(BatchAnswerOutcome, AnEntryWithoutARowIsAnArgumentTheAnswerIsNotRead)
{
    Entries entries = List({{8, 0}, {16, 0}});
    // A well-formed answer for the one valid entry, so the refusal can only come from type 16.
    // That first entry must stay unwritten too.
    const Bytes answer = Answer(0x60, {0x12, 0x34});
    const merrow::BatchOutcome outcome =
        merrow::BatchAnswerOutcome(merrow::kSetBatchAnswer, answer.data(), entries.data(), 2);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.reason, VANTOR_E_ARGUMENT);
    EXPECT_EQ(Values(entries), std::vector<int>({kUntouched, kUntouched}));
}

} // namespace
