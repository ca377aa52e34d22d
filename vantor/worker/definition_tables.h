// The built-in definition tables of the worker's two modes, and the pure
// decisions drawn from them: which registers a definition asks for, how an
// answer to it splits into image blocks, which axis counts a mode takes.
// Tables in, numbers out; no I/O, no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::worker {

// An entry of a definition table: the block's first register address, the
// offset of its last register, the bytes per register in the image. An entry
// whose nLast is 0 ends a table.
struct DefinitionItem {
    int nBase;
    int nLast;
    int nSize;
};

constexpr int kAxisBlocksMode0 = 30;
constexpr int kAxisBlocksMode1 = 12;
constexpr unsigned kNoAxisLimit = ~0u;

// The mode's axis and Y tables, terminating entry included; null for a mode
// without tables (only 0 and 1 have them).
const DefinitionItem* axisTable(int mode);
const DefinitionItem* yTable(int mode);
bool hasTables(int mode);

// Number of entries of a table before its terminating one.
int blockCount(const DefinitionItem* table);
// Bytes of all blocks of a table, back to back.
std::size_t tableBytes(const DefinitionItem* table);

// What a definition request asks for: the mode's tables and the number of
// axis blocks. An answer to it, and to every read and write until the next
// definition, carries that layout.
struct Definition {
    int mode = -1;
    int axisCount = 0;
    bool operator==(const Definition& other) const { return mode == other.mode && axisCount == other.axisCount; }
};

// The axis blocks a definition lists: its count, but no more than the mode has.
int definedAxisBlocks(Definition definition);

// The register addresses of the definition request in order: every register
// of the listed axis blocks, then every register of the Y blocks.
std::vector<std::uint16_t> definitionAddresses(Definition definition);

// Where a piece of an answer's register data goes: a block of the main image
// (yImage false) or of the Y image, from byte `offset` of the data, `bytes` long.
struct AnswerBlock {
    bool yImage;
    int block;
    std::size_t offset;
    std::size_t bytes;
    bool operator==(const AnswerBlock& other) const
    {
        return yImage == other.yImage && block == other.block && offset == other.offset && bytes == other.bytes;
    }
};
// The blocks of an answer to `definition`, in the order its data carries them.
std::vector<AnswerBlock> answerBlocks(Definition definition);

// The largest axis count a mode takes (kNoAxisLimit for a mode without tables).
unsigned axisLimit(int mode);

} // namespace vantor::worker
