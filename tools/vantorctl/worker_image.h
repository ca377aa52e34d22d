// The worker's image as a host reads it: which registers each block holds in
// either mode, and the values in a copy of the image (every block back to
// back, two bytes a register, high byte first). Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorctl {

struct ImageBlock {
    int address;   // the block's first register
    int registers; // how many it holds
};

struct ImageLayout {
    std::vector<ImageBlock> axes; // one block per axis, in the main image
    std::vector<ImageBlock> y;    // the Y image
};

constexpr int kFirstMode = 0, kLastMode = 1;

// Mode 0: 30 axis blocks of 25 registers from 5000, 100 apart, and Y blocks
// of 64 at 8000 and 9000. Mode 1: 12 axis blocks of 18 (5000 to 5700, then
// 6100 to 6400) and Y blocks of 16 at 6000 and 6020.
const ImageLayout& imageLayout(int mode);

// The bytes of an image copy with these blocks.
int imageBytes(const std::vector<ImageBlock>& blocks);

// Register `offset` of block `block` in an image copy; 0 past its end.
std::uint16_t imageRegister(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block,
                            int offset);

// The block's first two registers as one 32-bit position, low word first.
std::int32_t axisPosition(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block);

// The value of the register at `address` in either image; nothing when no
// block holds it.
std::optional<std::uint16_t> registerAt(const std::vector<std::uint8_t>& main, const std::vector<std::uint8_t>& y,
                                        const ImageLayout& layout, int address);

} // namespace vantorctl
