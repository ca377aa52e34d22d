#include "vantor/worker/write_queue.h"

#include "vantor/core/private_frames.h"

#include <cstring>

namespace vantor::worker {

std::atomic<std::uint32_t> g_dwCoilTick{0};

std::vector<WRITE_ITEM> takeFront(std::deque<WRITE_ITEM>& queue, std::size_t limit)
{
    // Nearly every cycle finds its queues empty: nothing to copy or erase.
    if (queue.empty())
        return {};
    const std::size_t count = queue.size() < limit ? queue.size() : limit;
    std::vector<WRITE_ITEM> batch(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    return batch;
}

int writeRefusal(const APIEX_DATA* rec)
{
    // Tested before the link, so a mode without tables is reported as an argument error even while
    // disconnected.
    if (!hasTables(rec->nMode))
        return VANTOR_E_ARGUMENT;
    if (core::bConnected == 0 || rec->bLinkOk == 0)
        return VANTOR_E_NOT_CONNECTED;
    return 0;
}

bool refusesWrites(const APIEX_DATA* rec) { return writeRefusal(rec) != 0; }

int PushCoilWrite(APIEX_DATA* rec, WRITE_ITEM item)
{
    if (refusesWrites(rec))
        return 0;
    std::lock_guard<std::mutex> guard(rec->csCoilWrite);
    rec->lstCoilWrite.push_back(item);
    return 1;
}

int PushWordWrite(APIEX_DATA* rec, const WRITE_ITEM* items, std::size_t count)
{
    if (refusesWrites(rec))
        return 0;
    std::lock_guard<std::mutex> guard(rec->csWordWrite);
    rec->lstWordWrite.insert(rec->lstWordWrite.end(), items, items + count);
    return 1;
}

int setAxisNum(APIEX_DATA* rec, unsigned axisCount)
{
    // Taken before the mode is read: startApiExProcess changes mode and axis count under this
    // lock, so the limit belongs to the mode in force.
    std::lock_guard<std::mutex> guard(rec->csWordWrite);
    if (axisCount > axisLimit(rec->nMode))
        return 0;
    rec->wAxisNum = static_cast<std::uint16_t>(axisCount);
    rec->bReDefine = 1;
    // Appends directly because PushWordWrite would lock csWordWrite again, and a std::mutex is not
    // recursive. When writes are refused, the count and the flag still stand for the next
    // definition.
    if (!refusesWrites(rec))
        rec->lstWordWrite.push_back({kAxisCountRegister, static_cast<std::uint16_t>(axisCount)});
    return 1;
}

bool takeRedefinition(APIEX_DATA* rec, bool takeWords, std::vector<WRITE_ITEM>& words)
{
    std::lock_guard<std::mutex> guard(rec->csWordWrite);
    if (takeWords)
        words = takeFront(rec->lstWordWrite, kMaxWordsPerRequest);
    // Reads and clears the flag in one step; `words` is left untouched when takeWords is false.
    return rec->bReDefine.exchange(0) != 0;
}

std::vector<WRITE_ITEM> takeCoilBatch(APIEX_DATA* rec)
{
    std::lock_guard<std::mutex> guard(rec->csCoilWrite);
    return takeFront(rec->lstCoilWrite, kMaxCoilsPerRequest);
}

std::size_t BuildWriteCmd(const std::vector<WRITE_ITEM>& coils, const std::vector<WRITE_ITEM>& words,
                          std::uint8_t* frame)
{
    // Returns before the frame is cleared or a transaction id is used up.
    if (coils.empty() && words.empty())
        return 0;
    std::uint16_t coilAddresses[kMaxCoilsPerRequest], coilStates[kMaxCoilsPerRequest];
    std::uint16_t wordAddresses[kMaxWordsPerRequest], wordValues[kMaxWordsPerRequest];
    // The clamps keep the copies inside the fixed arrays; entries past the limit would not be
    // sent, so batches should come from takeFront with these same limits.
    const std::size_t coilCount = coils.size() < kMaxCoilsPerRequest ? coils.size() : kMaxCoilsPerRequest;
    const std::size_t wordCount = words.size() < kMaxWordsPerRequest ? words.size() : kMaxWordsPerRequest;
    for (std::size_t k = 0; k < coilCount; ++k) {
        coilAddresses[k] = coils[k].wAddr;
        coilStates[k] = coils[k].wValue;
    }
    for (std::size_t k = 0; k < wordCount; ++k) {
        wordAddresses[k] = words[k].wAddr;
        wordValues[k] = words[k].wValue;
    }
    std::memset(frame, 0, kFrameBufferBytes);
    return core::buildWriteList(frame, core::takeTransactionId(), core::kWorkerTag, coilAddresses, coilStates,
                                static_cast<int>(coilCount), wordAddresses, wordValues, static_cast<int>(wordCount));
}

} // namespace vantor::worker
