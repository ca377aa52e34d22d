// The record of one background worker: its queues, its thread, its images,
// its frame buffers and the flags that callers and the worker share.
#pragma once

#include "vantor/core/connection_table.h"
#include "vantor/platform/thread.h"
#include "vantor/vantor.h"
#include "vantor/worker/definition_tables.h"
#include "vantor/worker/stop_signal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor::worker {

constexpr std::size_t kFrameBufferBytes = 4096;
constexpr std::uint16_t kDefaultAxisCount = kAxisBlocksMode0;

// An entry of both write queues: coil address and state (nonzero: on), or
// register address and value.
struct WRITE_ITEM {
    std::uint16_t wAddr;
    std::uint16_t wValue;
};

// One image: the descriptor table handed to hosts, terminating entry
// included, and the buffers its entries point at. Made once, for the mode in
// force then, and never changed or moved afterwards.
struct ImageTable {
    int mode = -1;
    std::vector<PLC_DATA_ITEM> entries;
    std::vector<std::vector<std::uint8_t>> buffers;
};

struct APIEX_DATA {
    explicit APIEX_DATA(int nport) : wExPort(static_cast<std::uint16_t>(nport + core::kWorkerRowOffset)) {}
    APIEX_DATA(const APIEX_DATA&) = delete;
    APIEX_DATA& operator=(const APIEX_DATA&) = delete;

    // Queues, oldest first. Their locks are never held together, nor with a
    // row's lock.
    std::deque<WRITE_ITEM> lstCoilWrite;
    std::deque<WRITE_ITEM> lstWordWrite;
    std::mutex csCoilWrite;
    // Also guards the pairing of bReDefine and wAxisNum with the axis-count
    // write that _SetAxisNum queues (see takeWordBatch).
    std::mutex csWordWrite;

    // Thread: started once by StartApiExProcess, stopped and joined only at
    // unload. csStart serialises the starts of one record and the stop.
    std::mutex csStart;
    platform::WorkerThread hThread;
    std::atomic<bool> bRun{false};
    StopSignal stop;

    // Images: created under csImageCreate by whichever thread asks first,
    // then read without a lock. csImage is held while an answer lands in the
    // buffers and while a snapshot copies them.
    std::mutex csImageCreate;
    std::atomic<ImageTable*> pLocalBuf{nullptr};
    std::atomic<ImageTable*> pLocalBufY{nullptr};
    std::unique_ptr<ImageTable> mainImage;
    std::unique_ptr<ImageTable> yImage;
    std::mutex csImage;

    // Worker thread only. The definition request has a buffer of its own, so
    // that a reconnect's definition never overwrites a pending write request
    // in byCmd.
    std::uint8_t byCmd[kFrameBufferBytes] = {};
    std::uint8_t byDefineCmd[kFrameBufferBytes] = {};
    std::uint8_t byRecv[kFrameBufferBytes] = {};
    std::uint8_t byReadCmd[10] = {};
    std::uint16_t wReadLen = 0;
    int bDefined = 0;
    // The connection of the worker's row (its count of sockets) that the
    // definition in force was made on, and the one the running pass uses:
    // a definition holds only on the connection it was made on.
    std::uint32_t definedConnection = 0;
    std::uint32_t passConnection = 0;
    // Set by an exchange that found the row's socket replaced since the pass
    // began: nothing was sent, and the pass ends without closing the row.
    bool passReplaced = false;
    // The definition in force on the worker's connection and where each
    // piece of its answers goes: answers are split by it, not by wAxisNum,
    // which a caller may already have changed.
    Definition defined;
    std::vector<AnswerBlock> definedBlocks;

    // Shared between callers and the worker.
    std::atomic<int> nIpPort{0};
    std::atomic<std::uint32_t> nIpAddr{0};
    const std::uint16_t wExPort;
    std::atomic<int> hExSocket{-1};
    std::atomic<std::uint16_t> wAxisNum{kDefaultAxisCount};
    std::atomic<int> bReDefine{0};
    // Changed only under csImageCreate, and never away from the mode of an
    // image already made (setModeKeepingImage).
    std::atomic<int> nMode{0};
    std::atomic<int> bLinkOk{0};
};

} // namespace vantor::worker
