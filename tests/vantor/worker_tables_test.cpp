// The worker's pure decisions, one table each: what a definition asks for,
// how its answers split into image blocks, which axis counts a mode takes,
// which queued writes a batch takes, how a write request is laid out and
// which answer is the request's own.

#include "vantor/worker/definition_tables.h"
#include "vantor/worker/own_answer.h"
#include "vantor/worker/write_queue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantor::worker;

namespace {

// Calls the worker's decision functions directly with literal inputs and expected numbers, without
// a simulator or a running worker. A definition's mode and axis count link the first tests:
// definitionAddresses turns them into a register list and answerBlocks cuts the answer to that
// list into image blocks, so the two must agree on order and size. The write tests follow queued
// entries from takeFront into the frame of BuildWriteCmd, and the last one decides which answer
// belongs to a request.
struct DefinitionCase {
    const char* name;
    Definition definition;
    std::size_t addressCount;
    std::vector<std::pair<std::size_t, std::uint16_t>> at; // index in the list, address there
};

TEST(WorkerDefinition, ListsTheAxisBlocksThenTheYBlocks)
{
    // A mode 0 axis block is 25 registers and a Y block 64, so 30 axes give 30 * 25 + 2 * 64 = 878
    // addresses. With 5 axes the Y part moves up to index 125, but its first address stays 8000. A
    // count of 40 is cut to the table's 30.
    const DefinitionCase cases[] = {
        {"mode 0, all 30 axes",
         {0, 30},
         878,
         {{0, 5000},
          {1, 5001},
          {24, 5024},
          {25, 5100},
          {749, 7924},
          {750, 8000},
          {813, 8063},
          {814, 9000},
          {877, 9063}}},
        {"mode 0, 5 axes", {0, 5}, 253, {{0, 5000}, {124, 5424}, {125, 8000}, {252, 9063}}},
        {"mode 0, no axis: only Y", {0, 0}, 128, {{0, 8000}, {127, 9063}}},
        {"mode 0, more axes than the table has", {0, 40}, 878, {{750, 8000}}},
        {"mode 1, all 12 axes",
         {1, 12},
         248,
         {{0, 5000},
          {17, 5017},
          {18, 5100},
          {143, 5717},
          {144, 6100},
          {215, 6417},
          {216, 6000},
          {231, 6015},
          {232, 6020},
          {247, 6035}}},
        {"mode 1, no axis", {1, 0}, 32, {{0, 6000}, {31, 6035}}},
        {"a mode without tables", {2, 30}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint16_t> addresses = definitionAddresses(c.definition);
        ASSERT_EQ(addresses.size(), c.addressCount);
        for (const auto& [index, address] : c.at)
            EXPECT_EQ(addresses[index], address) << "at " << index;
    }
}

TEST(WorkerDefinition, ModeOneSkipsTheBlocksUnderItsYImage)
{
    const std::vector<std::uint16_t> addresses = definitionAddresses({1, 12});
    // The whole list does contain 6000, as the start of the Y image, so the search covers just the
    // first 12 * 18 = 216 entries. 6017 would be the last register of an axis block based at 6000.
    for (std::uint16_t skipped : {5800, 5900, 6000 + 17}) {
        const auto axisPart = std::vector<std::uint16_t>(addresses.begin(), addresses.begin() + 12 * 18);
        EXPECT_EQ(std::count(axisPart.begin(), axisPart.end(), skipped), 0) << skipped;
    }
    EXPECT_EQ(addresses[8 * 18], 6100);
}

TEST(WorkerDefinition, AnAnswerSplitsByTheAxisCountOfItsDefinition)
{
    struct Case {
        const char* name;
        Definition definition;
        std::size_t blocks;
        AnswerBlock firstY;
        std::size_t dataBytes;
    };
    const Case cases[] = {
        {"mode 0, 30 axes", {0, 30}, 32, {true, 0, 1500, 128}, 1756},
        {"mode 0, 5 axes", {0, 5}, 7, {true, 0, 250, 128}, 506},
        {"mode 0, no axis", {0, 0}, 2, {true, 0, 0, 128}, 256},
        {"mode 1, 12 axes", {1, 12}, 14, {true, 0, 432, 32}, 496},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AnswerBlock> blocks = answerBlocks(c.definition);
        ASSERT_EQ(blocks.size(), c.blocks);
        // Two Y blocks close the list, so the first of them is second from the end; after 5 axes
        // of 50 bytes it starts at offset 250.
        EXPECT_EQ(blocks[blocks.size() - 2], c.firstY);
        EXPECT_EQ(blocks.back().offset + blocks.back().bytes, c.dataBytes);
        EXPECT_EQ(c.dataBytes, 2 * definitionAddresses(c.definition).size()) << "the answer carries every address";
        // Axis blocks lie end to end from offset 0, all as long as the first. With no axis the
        // loop body never runs, so blocks[0], then a Y block, is not checked as an axis.
        for (std::size_t i = 0; i + 2 < blocks.size(); ++i)
            EXPECT_EQ(blocks[i], (AnswerBlock{false, static_cast<int>(i), i * blocks[0].bytes, blocks[0].bytes}));
    }
    EXPECT_TRUE(answerBlocks({3, 30}).empty());
}

TEST(WorkerDefinition, ImageTablesHaveTheirSizes)
{
    EXPECT_EQ(tableBytes(axisTable(0)), 30u * 50);
    EXPECT_EQ(tableBytes(yTable(0)), 2u * 128);
    EXPECT_EQ(tableBytes(axisTable(1)), 12u * 36);
    EXPECT_EQ(tableBytes(yTable(1)), 2u * 32);
    EXPECT_EQ(axisTable(2), nullptr);
}

TEST(WorkerAxisCount, EachModeHasItsLimit)
{
    EXPECT_EQ(axisLimit(0), 30u);
    EXPECT_EQ(axisLimit(1), 12u);
    EXPECT_EQ(axisLimit(2), kNoAxisLimit);
    EXPECT_EQ(axisLimit(-1), kNoAxisLimit);
}

TEST(WorkerBatch, TakesTheOldestEntriesUpToTheLimit)
{
    struct Case {
        std::size_t queued, limit, taken;
    };
    for (const Case c : {Case{200, 180, 180}, Case{20, 180, 20}, Case{0, 30, 0}, Case{31, 30, 30}, Case{30, 30, 30}}) {
        std::deque<WRITE_ITEM> queue;
        for (std::size_t k = 0; k < c.queued; ++k)
            queue.push_back({static_cast<std::uint16_t>(k), 0});
        // takeFront returns the entries and also removes them, so the next call starts at the
        // first one left: after 180 of 200, at the entry numbered 180.
        const std::vector<WRITE_ITEM> batch = takeFront(queue, c.limit);
        ASSERT_EQ(batch.size(), c.taken);
        EXPECT_EQ(queue.size(), c.queued - c.taken);
        for (std::size_t k = 0; k < batch.size(); ++k)
            EXPECT_EQ(batch[k].wAddr, k);
        if (!queue.empty()) {
            EXPECT_EQ(queue.front().wAddr, c.taken);
        }
    }
}

// From byte 10 come the coil count, the word count, coil addresses, word addresses, coil states
// packed eight to a byte with the first coil in bit 0, and last the word values. Nine coils with
// the 1st, 3rd and 8th on give 0x01 + 0x04 + 0x80 = 0x85; the ninth goes to bit 0 of a second
// byte.
TEST(WorkerWriteRequest, LaysOutCoilsThenWords)
{
    struct Case {
        const char* name;
        std::vector<WRITE_ITEM> coils, words;
        std::vector<std::uint8_t> afterHeader; // from byte 10 on
    };
    const Case cases[] = {
        {"words only: values follow the addresses at once",
         {},
         {{100, 0x1234}, {100, 0x5678}},
         {0, 0, 0, 2, 0, 100, 0, 100, 0x12, 0x34, 0x56, 0x78}},
        {"nine coils, a state of 2 is on",
         {{1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 1}, {9, 1}},
         {},
         {0, 9, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0x85, 0x01}},
        {"one coil and two words",
         {{7, 1}},
         {{1000, 5}, {1001, 0}},
         {0, 1, 0, 2, 0, 7, 0x03, 0xE8, 0x03, 0xE9, 1, 0, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> frame(kFrameBufferBytes, 0xEE);
        const std::size_t length = BuildWriteCmd(c.coils, c.words, frame.data());
        ASSERT_EQ(length, 10 + c.afterHeader.size());
        // The first six bytes, up to the length field itself, are not counted: two words alone
        // make 22 bytes and a length of 16.
        EXPECT_EQ((frame[4] << 8) | frame[5], static_cast<int>(length - 6)) << "the length field counts the values";
        EXPECT_EQ(frame[6], 1);
        EXPECT_EQ(frame[7], 0x62);
        EXPECT_EQ(frame[8], 0x00);
        EXPECT_EQ(frame[9], 0x64);
        EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 10, frame.begin() + static_cast<long>(length)),
                  c.afterHeader);
        EXPECT_EQ(std::count(frame.begin() + static_cast<long>(length), frame.end(), 0),
                  static_cast<long>(kFrameBufferBytes - length))
            << "the rest of the buffer is cleared";
    }
    std::uint8_t frame[kFrameBufferBytes];
    // Nothing queued gives length 0 instead of a request with two zero counts.
    EXPECT_EQ(BuildWriteCmd({}, {}, frame), 0u);
}

TEST(WorkerWriteRequest, TheLargestBatchIs798Bytes)
{
    std::vector<std::uint8_t> frame(kFrameBufferBytes);
    // 14 bytes of header and counts, 2 * 30 of coil addresses, 4 of packed states and 4 * 180 of
    // word addresses and values.
    EXPECT_EQ(BuildWriteCmd(std::vector<WRITE_ITEM>(30), std::vector<WRITE_ITEM>(180), frame.data()), 798u);
}

// The answer is the request's when it carries the request's transaction id
// and function; the bytes between are not looked at.
TEST(WorkerAnswer, IsTheRequestsOwnByItsIdAndFunction)
{
    const std::uint8_t request[] = {0x12, 0x34, 0, 0, 0, 4, 1, 0x61, 0, 100};
    const struct {
        const char* name;
        std::vector<std::uint8_t> answer;
        bool own;
    } cases[] = {
        {"its own", {0x12, 0x34, 0, 0, 0, 8, 1, 0x61}, true},
        {"another length field and unit", {0x12, 0x34, 9, 9, 9, 9, 7, 0x61}, true},
        {"high byte of the id differs", {0x13, 0x34, 0, 0, 0, 8, 1, 0x61}, false},
        {"low byte of the id differs", {0x12, 0x35, 0, 0, 0, 8, 1, 0x61}, false},
        {"a definition's answer", {0x12, 0x34, 0, 0, 0, 8, 1, 0x60}, false},
        {"an error answer", {0x12, 0x34, 0, 0, 0, 3, 1, 0xE1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes 0, 1 and 7 alone decide. An error answer has the top bit of the function set, 0x61
        // becoming 0xE1, and so does not match.
        EXPECT_EQ(answersRequest(request, c.answer.data()), c.own);
    }
}

} // namespace
