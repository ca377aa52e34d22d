// Which requests one poll of a device takes: the tags of a Vorn device that
// fit one batch list are read in one batch request; the others in runs of
// neighbouring elements, one function-code read per run, each run as long as
// one request may be. Pure functions.
#pragma once

#include "batch_entries.h"
#include "config.h"

#include <vector>

namespace gateway {

// The libraries' limits: a batch list holds 80 entries; libmerrow reads at
// most 123 registers or 1968 bits at a time, libvantor's codes the Modbus
// protocol's 125 registers or 2000 bits.
constexpr int kMaxBatchEntries = 80;
constexpr int kMaxFamilyRegisters = 123, kMaxFamilyBits = 1968;
constexpr int kMaxModbusRegisters = 125, kMaxModbusBits = 2000;

struct PlannedEntry {
    int batchType = 0;
    int index = 0;
    vantorctl::BatchGroup group = vantorctl::BatchGroup::Word;
};

// A tag's place in a read: its first entry of the batch list, or its first
// item (coil or register) from the run's start.
struct TagSlot {
    int tag = 0;
    int at = 0;
};

struct BatchRead {
    std::vector<PlannedEntry> entries;
    std::vector<TagSlot> tags;
};

struct RunRead {
    int type = 0;                                       // Vorn or Zelt element type
    vantorctl::Table table = vantorctl::Table::Holding; // plain Modbus
    bool bit = false;
    int start = 0; // index of the first item (Element::index)
    int count = 0; // coils or registers
    std::vector<TagSlot> tags;
};

struct ReadPlan {
    BatchRead batch; // no entries: no batch request
    std::vector<RunRead> runs;
    int requests() const { return (batch.entries.empty() ? 0 : 1) + static_cast<int>(runs.size()); }
};

ReadPlan planReads(const Device& device);

// Tags a worker's image serves (registers inside its blocks) are read from
// the image; planReads leaves them out for a device with a worker.
bool servedByWorker(const Device& device, const Tag& tag);

} // namespace gateway
