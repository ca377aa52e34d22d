/*
 * Holds the register layouts of modes 0 and 1 as constant tables and turns a Definition into the
 * address list of its request and the byte layout of its answer. Both results come from walking
 * the same tables, axis blocks first and then Y blocks, so the two orders must change together.
 * Each table ends in an entry with nLast 0, which is how blockCount finds its length.
 */
#include "vantor/worker/definition_tables.h"

#include <array>

namespace vantor::worker {

namespace {

constexpr int kAxisStride = 100;
constexpr int kRegisterBytes = 2;

constexpr std::array<DefinitionItem, kAxisBlocksMode0 + 1> makeAxisItems0()
{
    // Value-initialised with one slot more than the loop fills, so the last entry stays {0, 0, 0}
    // and ends the table.
    std::array<DefinitionItem, kAxisBlocksMode0 + 1> items{};
    for (int i = 0; i < kAxisBlocksMode0; ++i)
        items[i] = {5000 + kAxisStride * i, 24, kRegisterBytes};
    return items;
}

// Mode 1 skips 5800, 5900 and 6000: 6000 is where its Y image begins.
constexpr std::array<DefinitionItem, kAxisBlocksMode1 + 1> g_AxisItems1 = {{
    {5000, 17, kRegisterBytes},
    {5100, 17, kRegisterBytes},
    {5200, 17, kRegisterBytes},
    {5300, 17, kRegisterBytes},
    {5400, 17, kRegisterBytes},
    {5500, 17, kRegisterBytes},
    {5600, 17, kRegisterBytes},
    {5700, 17, kRegisterBytes},
    {6100, 17, kRegisterBytes},
    {6200, 17, kRegisterBytes},
    {6300, 17, kRegisterBytes},
    {6400, 17, kRegisterBytes},
    {0, 0, 0},
}};
constexpr std::array<DefinitionItem, kAxisBlocksMode0 + 1> g_AxisItems0 = makeAxisItems0();
constexpr std::array<DefinitionItem, 3> g_YItems0 = {
    {{8000, 63, kRegisterBytes}, {9000, 63, kRegisterBytes}, {0, 0, 0}}};
constexpr std::array<DefinitionItem, 3> g_YItems1 = {
    {{6000, 15, kRegisterBytes}, {6020, 15, kRegisterBytes}, {0, 0, 0}}};

std::size_t blockBytes(const DefinitionItem& item)
{
    // nLast is an offset, not a count, hence the + 1: nLast 24 at 2 bytes a register makes 25
    // registers, 50 bytes.
    return static_cast<std::size_t>(item.nLast + 1) * static_cast<std::size_t>(item.nSize);
}

} // namespace

const DefinitionItem* axisTable(int mode)
{
    return mode == 0 ? g_AxisItems0.data() : mode == 1 ? g_AxisItems1.data() : nullptr;
}

const DefinitionItem* yTable(int mode) { return mode == 0 ? g_YItems0.data() : mode == 1 ? g_YItems1.data() : nullptr; }

bool hasTables(int mode) { return axisTable(mode) != nullptr; }

int blockCount(const DefinitionItem* table)
{
    int n = 0;
    // A real block therefore needs an nLast of at least 1; a null table counts as 0 blocks.
    while (table != nullptr && table[n].nLast != 0)
        ++n;
    return n;
}

std::size_t tableBytes(const DefinitionItem* table)
{
    std::size_t bytes = 0;
    for (int i = 0; i < blockCount(table); ++i)
        bytes += blockBytes(table[i]);
    return bytes;
}

int definedAxisBlocks(Definition definition)
{
    const int available = blockCount(axisTable(definition.mode));
    if (definition.axisCount < 0)
        return 0;
    return definition.axisCount < available ? definition.axisCount : available;
}

std::vector<std::uint16_t> definitionAddresses(Definition definition)
{
    // Mode 1 with axisCount 2 gives 5000-5017, 5100-5117, 6000-6015 and 6020-6035, 68 addresses in
    // all.
    std::vector<std::uint16_t> addresses;
    const auto listBlocks = [&](const DefinitionItem* table, int count) {
        for (int i = 0; i < count; ++i)
            for (int k = 0; k <= table[i].nLast; ++k)
                addresses.push_back(static_cast<std::uint16_t>(table[i].nBase + k));
    };
    listBlocks(axisTable(definition.mode), definedAxisBlocks(definition));
    listBlocks(yTable(definition.mode), blockCount(yTable(definition.mode)));
    return addresses;
}

std::vector<AnswerBlock> answerBlocks(Definition definition)
{
    std::vector<AnswerBlock> blocks;
    // The offset runs on from the axis blocks into the Y blocks, while the block index starts
    // again at 0: mode 0 with axisCount 2 puts the axis blocks at 0 and 50, the Y blocks at 100
    // and 228.
    std::size_t offset = 0;
    const auto addBlocks = [&](const DefinitionItem* table, int count, bool yImage) {
        for (int i = 0; i < count; ++i) {
            blocks.push_back({yImage, i, offset, blockBytes(table[i])});
            offset += blockBytes(table[i]);
        }
    };
    addBlocks(axisTable(definition.mode), definedAxisBlocks(definition), false);
    addBlocks(yTable(definition.mode), blockCount(yTable(definition.mode)), true);
    return blocks;
}

unsigned axisLimit(int mode) { return mode == 0 ? kAxisBlocksMode0 : mode == 1 ? kAxisBlocksMode1 : kNoAxisLimit; }

} // namespace vantor::worker
