/*
 * Finds registers in byte copies of the worker's image by walking the block list of the mode's
 * layout. A block's place in a copy is the summed size of the blocks before it, so a copy must
 * hold its list's blocks in order and without gaps. Position and address lookups end in the same
 * bounds-checked register read.
 */
#include "worker_image.h"

namespace vantorctl {

namespace {

ImageLayout layoutOfMode0()
{
    ImageLayout layout;
    // The last axis block starts at 7900 and ends at 7924, below the first Y block.
    for (int axis = 0; axis < 30; ++axis)
        layout.axes.push_back({5000 + 100 * axis, 25});
    layout.y = {{8000, 64}, {9000, 64}};
    return layout;
}

ImageLayout layoutOfMode1()
{
    ImageLayout layout;
    // The addresses jump from 5700 to 6100, so the ninth axis is at 6100; the Y blocks lie in that
    // gap.
    for (int address : {5000, 5100, 5200, 5300, 5400, 5500, 5600, 5700, 6100, 6200, 6300, 6400})
        layout.axes.push_back({address, 18});
    layout.y = {{6000, 16}, {6020, 16}};
    return layout;
}

// Where a block's registers start in an image copy, in bytes.
std::size_t blockOffset(const std::vector<ImageBlock>& blocks, int block)
{
    // Gaps between addresses take no room in a copy: in mode 1, block 2 starts at byte 2 x (18 +
    // 18) = 72.
    std::size_t offset = 0;
    for (int i = 0; i < block; ++i)
        offset += 2 * static_cast<std::size_t>(blocks[static_cast<std::size_t>(i)].registers);
    return offset;
}

} // namespace

const ImageLayout& imageLayout(int mode)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ImageLayout mode0 = layoutOfMode0();
    static const ImageLayout mode1 = layoutOfMode1();
    // Any mode other than 1 gets mode 0's layout.
    return mode == 1 ? mode1 : mode0;
}

int imageBytes(const std::vector<ImageBlock>& blocks)
{
    // The offset one past the last block is the whole size: 30 x 25 x 2 = 1500 bytes for mode 0's
    // axes.
    return static_cast<int>(blockOffset(blocks, static_cast<int>(blocks.size())));
}

std::uint16_t imageRegister(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block,
                            int offset)
{
    if (block < 0 || block >= static_cast<int>(blocks.size()) || offset < 0 ||
        offset >= blocks[static_cast<std::size_t>(block)].registers)
        return 0;
    const std::size_t at = blockOffset(blocks, block) + 2 * static_cast<std::size_t>(offset);
    // Both bytes must be there: a copy cut off in the middle of a register reads as 0.
    if (at + 1 >= image.size())
        return 0;
    return static_cast<std::uint16_t>(image[at] << 8 | image[at + 1]);
}

std::int32_t axisPosition(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block)
{
    // Unsigned halves keep the shift well defined; low 0xFFFE with high 0xFFFF gives -2.
    const std::uint32_t low = imageRegister(image, blocks, block, 0);
    const std::uint32_t high = imageRegister(image, blocks, block, 1);
    return static_cast<std::int32_t>(high << 16 | low);
}

std::optional<std::uint16_t> registerAt(const std::vector<std::uint8_t>& main, const std::vector<std::uint8_t>& y,
                                        const ImageLayout& layout, int address)
{
    const auto find = [address](const std::vector<std::uint8_t>& image,
                                const std::vector<ImageBlock>& blocks) -> std::optional<std::uint16_t> {
        // In mode 0, address 5103 is register 3 of block 1, while 5025 falls between blocks and
        // gives nothing. A listed address beyond a short copy gives 0, not nothing.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (address >= blocks[i].address && address < blocks[i].address + blocks[i].registers)
                return imageRegister(image, blocks, static_cast<int>(i), address - blocks[i].address);
        return std::nullopt;
    };
    if (const std::optional<std::uint16_t> value = find(main, layout.axes))
        return value;
    return find(y, layout.y);
}

} // namespace vantorctl
