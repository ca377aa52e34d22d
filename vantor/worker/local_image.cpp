/*
 * Keeps the main and Y images of a worker record: buffers made on first use from the mode's
 * tables, filled from an answer by CopyToLocalBuf and read out by takeSnapshot. csImageCreate
 * guards the making of an image and the change of mode, csImage the bytes copied in and out here.
 * Each image remembers its mode, because its buffer sizes follow from it. BuildDefineCmd builds
 * the request whose answer carries the blocks that land here.
 */
#include "vantor/worker/local_image.h"

#include "vantor/core/private_frames.h"

#include <cstring>

namespace vantor::worker {

namespace {

std::unique_ptr<ImageTable> makeImage(int mode, const DefinitionItem* table)
{
    auto image = std::make_unique<ImageTable>();
    image->mode = mode;
    const int blocks = blockCount(table);
    image->buffers.resize(static_cast<std::size_t>(blocks));
    for (int i = 0; i < blocks; ++i) {
        auto& buffer = image->buffers[static_cast<std::size_t>(i)];
        buffer.assign(static_cast<std::size_t>(table[i].nLast + 1) * static_cast<std::size_t>(table[i].nSize), 0);
        // The entry points straight into the buffer, so a buffer must not be resized once its
        // entry exists.
        image->entries.push_back({buffer.data(), table[i].nLast, table[i].nSize});
    }
    image->entries.push_back({nullptr, 0, 0});
    return image;
}

// The table, made on first use. Two threads asking at once get the same one.
ImageTable* imageOf(APIEX_DATA* rec, bool y)
{
    std::atomic<ImageTable*>& published = y ? rec->pLocalBufY : rec->pLocalBuf;
    if (ImageTable* image = published.load(std::memory_order_acquire))
        return image;
    std::lock_guard<std::mutex> creating(rec->csImageCreate);
    // Another thread may have published a table between the first look and the lock; without this
    // second look its table would be replaced and freed while callers hold pointers into it.
    if (ImageTable* image = published.load(std::memory_order_acquire))
        return image;
    const int mode = rec->nMode;
    const DefinitionItem* table = y ? yTable(mode) : axisTable(mode);
    if (table == nullptr)
        return nullptr;
    std::unique_ptr<ImageTable>& owner = y ? rec->yImage : rec->mainImage;
    owner = makeImage(mode, table);
    // Published last: the release store pairs with the acquire loads above, so a thread that sees
    // the pointer also sees the finished table.
    published.store(owner.get(), std::memory_order_release);
    return owner.get();
}

ImageTable* availableImage(APIEX_DATA* rec, bool y)
{
    if (core::bConnected == 0)
        return nullptr;
    return imageOf(rec, y);
}

std::size_t imageBytes(const ImageTable& image)
{
    std::size_t bytes = 0;
    for (const auto& buffer : image.buffers)
        bytes += buffer.size();
    return bytes;
}

} // namespace

PLC_DATA_ITEM* GetLocalBuf(APIEX_DATA* rec)
{
    ImageTable* image = availableImage(rec, false);
    return image != nullptr ? image->entries.data() : nullptr;
}

PLC_DATA_ITEM* GetLocalBufY(APIEX_DATA* rec)
{
    ImageTable* image = availableImage(rec, true);
    return image != nullptr ? image->entries.data() : nullptr;
}

bool setModeKeepingImage(APIEX_DATA* rec, int mode)
{
    std::lock_guard<std::mutex> creating(rec->csImageCreate);
    // An image already made pins the mode: a different one is refused and nMode stays as it was,
    // while the same mode is accepted again.
    for (const ImageTable* image : {rec->mainImage.get(), rec->yImage.get()})
        if (image != nullptr && image->mode != mode)
            return false;
    rec->nMode = mode;
    return true;
}

std::size_t BuildDefineCmd(Definition definition, std::uint8_t* frame, int& expected)
{
    expected = 0;
    if (frame == nullptr || !hasTables(definition.mode))
        return 0;
    const std::vector<std::uint16_t> addresses = definitionAddresses(definition);
    const int count = static_cast<int>(addresses.size());
    const std::size_t length = core::defineListLength(0, count);
    if (length > kFrameBufferBytes)
        return 0;
    // The transaction id is taken only after the checks, so a refused definition uses none up.
    core::buildDefineList(frame, core::takeTransactionId(), core::kWorkerTag, nullptr, 0, addresses.data(), count);
    expected = core::listAnswerLength(0, count);
    return length;
}

void CopyToLocalBuf(APIEX_DATA* rec, const std::uint8_t* data, int mode, const std::vector<AnswerBlock>& blocks)
{
    ImageTable* main = availableImage(rec, false);
    // Block sizes follow the mode: a 50-byte axis block of mode 0 would overrun a 36-byte buffer
    // of mode 1.
    if (main == nullptr || main->mode != mode)
        return;
    ImageTable* y = availableImage(rec, true);
    if (y != nullptr && y->mode != mode)
        y = nullptr;
    std::lock_guard<std::mutex> landing(rec->csImage);
    for (const AnswerBlock& block : blocks) {
        ImageTable* image = block.yImage ? y : main;
        if (image == nullptr)
            continue;
        auto& buffer = image->buffers[static_cast<std::size_t>(block.block)];
        std::memcpy(buffer.data(), data + block.offset, block.bytes);
    }
}

SnapshotCopy takeSnapshot(APIEX_DATA* rec, bool y, std::uint8_t* dest, int room)
{
    ImageTable* image = availableImage(rec, y);
    if (image == nullptr)
        return {};
    const std::size_t size = imageBytes(*image);
    const SnapshotCopy whole{static_cast<int>(size), static_cast<int>(size)};
    if (dest == nullptr)
        return whole;
    // The main image of mode 1 has 12 blocks of 36 bytes, 432 in all: a room of 400 copies nothing
    // and returns 0 with the 432 needed.
    if (room < 0 || static_cast<std::size_t>(room) < size)
        return {0, whole.imageBytes};
    // Shares the lock with CopyToLocalBuf, so a snapshot cannot catch an answer half landed.
    std::lock_guard<std::mutex> copying(rec->csImage);
    std::size_t at = 0;
    for (const auto& buffer : image->buffers) {
        std::memcpy(dest + at, buffer.data(), buffer.size());
        at += buffer.size();
    }
    return whole;
}

} // namespace vantor::worker
