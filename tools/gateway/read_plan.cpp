#include "read_plan.h"

#include "elements.h"
#include "worker_image.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace gateway {

namespace {

// Entries a tag takes in a batch list, and how they are filled.
std::vector<PlannedEntry> batchEntriesOf(const Tag& tag)
{
    const Element& element = tag.element;
    const int type = vornBatchType(element);
    if (element.bit)
        return {{type, element.index, vantorctl::BatchGroup::Bit}};
    if (registersOf(tag.type) == 1)
        return {{type, element.index, vantorctl::BatchGroup::Word}};
    // A 32-bit value: one double entry over the type's 32-bit view of the
    // same registers where there is one, else its two registers one by one.
    if (const int doubleType = vornDoubleTypeOf(element.type))
        return {{doubleType - 32, element.index, vantorctl::BatchGroup::Double}};
    return {{type, element.index, vantorctl::BatchGroup::Word}, {type, element.index + 1, vantorctl::BatchGroup::Word}};
}

int itemsOf(const Tag& tag) { return tag.element.bit ? 1 : registersOf(tag.type); }

int limitOf(const Device& device, bool bit)
{
    if (device.family == DeviceFamily::Modbus)
        return bit ? kMaxModbusBits : kMaxModbusRegisters;
    return bit ? kMaxFamilyBits : kMaxFamilyRegisters;
}

// Runs never cross element types: each run is one read call of its type.
int spaceOf(const Device& device, const Tag& tag)
{
    if (device.family == DeviceFamily::Modbus)
        return static_cast<int>(tag.element.table);
    return tag.element.type;
}

} // namespace

bool servedByWorker(const Device& device, const Tag& tag)
{
    if (!device.worker.enabled || tag.element.bit || device.family != DeviceFamily::Modbus ||
        tag.element.table != vantorctl::Table::Holding)
        return false;
    const auto& layout = vantorctl::imageLayout(device.worker.mode);
    for (int r = 0; r < registersOf(tag.type); ++r) {
        bool found = false;
        for (const auto* blocks : {&layout.axes, &layout.y})
            for (const auto& block : *blocks)
                if (tag.element.address + r >= block.address &&
                    tag.element.address + r < block.address + block.registers)
                    found = true;
        if (!found)
            return false;
    }
    return true;
}

ReadPlan planReads(const Device& device)
{
    ReadPlan plan;
    std::vector<int> rest;
    for (int t = 0; t < static_cast<int>(device.tags.size()); ++t) {
        const Tag& tag = device.tags[t];
        if (servedByWorker(device, tag))
            continue;
        if (device.family == DeviceFamily::Vorn && device.batch) {
            const auto entries = batchEntriesOf(tag);
            if (plan.batch.entries.size() + entries.size() <= kMaxBatchEntries) {
                plan.batch.tags.push_back({t, static_cast<int>(plan.batch.entries.size())});
                plan.batch.entries.insert(plan.batch.entries.end(), entries.begin(), entries.end());
                continue;
            }
        }
        rest.push_back(t);
    }

    // Runs: per space and kind, the tags in address order, joined while the
    // hole between them is at most `gap` items and the run fits one request.
    std::map<std::pair<int, bool>, std::vector<int>> spaces;
    for (int t : rest)
        spaces[{spaceOf(device, device.tags[t]), device.tags[t].element.bit}].push_back(t);
    for (auto& [key, tags] : spaces) {
        std::stable_sort(tags.begin(), tags.end(),
                         [&](int a, int b) { return device.tags[a].element.index < device.tags[b].element.index; });
        const int limit = limitOf(device, key.second);
        RunRead* run = nullptr;
        for (int t : tags) {
            const Tag& tag = device.tags[t];
            const int start = tag.element.index;
            const int end = start + itemsOf(tag);
            if (run == nullptr || start > run->start + run->count + device.gap ||
                std::max(end, run->start + run->count) - run->start > limit) {
                RunRead next;
                next.type = tag.element.type;
                next.table = tag.element.table;
                next.bit = tag.element.bit;
                next.start = start;
                next.count = 0;
                plan.runs.push_back(next);
                run = &plan.runs.back();
            }
            run->count = std::max(run->count, end - run->start);
            run->tags.push_back({t, start - run->start});
        }
    }
    return plan;
}

} // namespace gateway
