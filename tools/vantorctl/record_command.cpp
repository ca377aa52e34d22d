/*
 * Turns the command line into one gateway device with its tags, polls it on a schedule and hands
 * each result to a CSV recorder as a row of cells. parseTag reads one tag argument; runRecord
 * builds the device, opens the recorder and then the poller, and runs the loop. Tags, columns and
 * cells share one order, so a cell's place tells its tag. The callback holds the settings by
 * shared pointer, because it runs after addRecordCommand has returned.
 */
#include "record_command.h"

#include "csv_recorder.h"
#include "device_poller.h"
#include "elements.h"
#include "exit_codes.h"
#include "options.h"
#include "output.h"
#include "payloads.h"
#include "polling.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

struct RecordSettings {
    std::string family = "modbus";
    std::vector<std::string> tags;
    int intervalMs = 1000;
    long long count = 0; // 0: until interrupted
    // Empty means standard output, and maxBytes and keep then go unused.
    std::string csvPath;
    std::uint64_t maxBytes = 10 * 1024 * 1024;
    int keep = 5;
};

const std::vector<std::pair<std::string, gateway::DataType>> kTypes = {
    {"bool", gateway::DataType::Bool},   {"int16", gateway::DataType::Int16},   {"uint16", gateway::DataType::UInt16},
    {"int32", gateway::DataType::Int32}, {"uint32", gateway::DataType::UInt32}, {"float", gateway::DataType::Float},
};

// Keeps empty parts: "a,,b" gives a, an empty part and b, and an empty text gives one empty part.
// The caller can therefore rely on parts[0].
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// [NAME=]ELEMENT[,TYPE[,high_first]]: the element as vantor-gateway's tag
// files write it; without a type a bit element is bool, a register uint16.
std::optional<gateway::Tag> parseTag(gateway::DeviceFamily family, const std::string& text, std::string& error)
{
    gateway::Tag tag;
    std::string rest = text;
    // The first '=' ends the name: speed=40:100,uint16 gives the name speed and leaves
    // 40:100,uint16 to split. A text that begins with '=' has an empty name, which the element's
    // text replaces at the end.
    if (const auto equals = rest.find('='); equals != std::string::npos) {
        tag.name = rest.substr(0, equals);
        rest = rest.substr(equals + 1);
    }
    const auto parts = split(rest, ',');
    // True once the text names a known type; only an untyped tag may fall back to a bit element
    // below.
    bool typed = false;
    if (parts.size() > 1) {
        typed = false;
        for (const auto& type : kTypes)
            if (type.first == parts[1]) {
                tag.type = type.second;
                typed = true;
            }
        if (!typed) {
            error = "'" + text + "': type '" + parts[1] + "': expected bool, int16, uint16, int32, uint32 or float";
            return std::nullopt;
        }
    }
    // A word order needs a type before it: in 40:100,high_first the second part is taken for a
    // type and refused.
    if (parts.size() > 2) {
        if (parts[2] != "high_first" && parts[2] != "low_first") {
            error = "'" + text + "': word order '" + parts[2] + "': expected low_first or high_first";
            return std::nullopt;
        }
        tag.order = parts[2] == "high_first" ? WordOrder::HighFirst : WordOrder::LowFirst;
    }
    if (parts.size() > 3) {
        error = "'" + text + "': expected [NAME=]ELEMENT[,TYPE[,WORD_ORDER]]";
        return std::nullopt;
    }
    // Tried first with as many registers as the tag's type takes. If that fails and no type was
    // given, a second try with 0 registers asks for a bit element and makes the tag bool. That try
    // has its own error string, so the message reported stays the one of the first.
    auto element = gateway::parseElement(family, parts[0], gateway::registersOf(tag.type), error);
    if (!element && !typed) {
        std::string bitError;
        element = gateway::parseElement(family, parts[0], 0, bitError);
        if (element)
            tag.type = gateway::DataType::Bool;
    }
    if (!element) {
        error = "'" + text + "': " + error;
        return std::nullopt;
    }
    tag.element = *element;
    if (tag.name.empty())
        tag.name = parts[0];
    return tag;
}

// A failed poll does not stop the run but decides its exit code, however many others succeed. A
// bad tag or a recorder that does not open ends the run before the first poll.
int runRecord(const RecordSettings& settings, const Shared& shared)
{
    gateway::Device device;
    device.name = "record";
    device.family = settings.family == "vorn"   ? gateway::DeviceFamily::Vorn
                    : settings.family == "zelt" ? gateway::DeviceFamily::Zelt
                                                : gateway::DeviceFamily::Modbus;
    device.host = shared.connection.host;
    device.port = shared.connection.port;
    device.unit = shared.connection.unit;
    device.timeoutMs = shared.connection.timeoutMs;
    device.receiveWaitMs = shared.connection.delayMs;
    device.intervalMs = settings.intervalMs;
    std::vector<std::string> columns;
    for (const std::string& text : settings.tags) {
        std::string error;
        const auto tag = parseTag(device.family, text, error);
        if (!tag) {
            printError("record: " + error);
            return kExitUsage;
        }
        device.tags.push_back(*tag);
        columns.push_back(tag->name);
    }
    // Standard output when no file is named: no rotation there.
    auto recorder = settings.csvPath.empty() ? std::make_unique<gateway::CsvRecorder>(std::cout, columns)
                                             : std::make_unique<gateway::CsvRecorder>(settings.csvPath, columns,
                                                                                      settings.maxBytes, settings.keep);
    std::string error;
    // Opened before the poller, so that a file that cannot be used is reported without contacting
    // the device.
    if (!recorder->open(error)) {
        printError("record: " + error);
        return kExitUsage;
    }
    gateway::DevicePoller poller(device, shared.connection.conn);
    poller.open(error); // a failed connect shows in the first poll
    catchInterrupt();
    int failures = 0;
    // With count 0 this test never ends the loop; only an interrupt seen by the pause does.
    for (long long n = 0; settings.count == 0 || n < settings.count; ++n) {
        const auto started = std::chrono::steady_clock::now();
        const gateway::PollResult result = poller.poll();
        std::vector<std::optional<std::string>> cells;
        // Read at every tag's index, so result.values must have one entry per tag even after a
        // failed poll. An absent value becomes an empty cell, and the later columns keep their
        // places.
        for (std::size_t t = 0; t < device.tags.size(); ++t)
            cells.push_back(result.values[t]
                                ? std::optional<std::string>(gateway::valueText(device.tags[t], *result.values[t]))
                                : std::nullopt);
        recorder->record(gateway::isoTime(std::chrono::system_clock::now()), cells);
        if (!result.ok) {
            ++failures;
            printError("record: poll " + std::to_string(n + 1) + " failed: " + result.reason);
        }
        // Leaves before the pause, so that no idle interval follows the last poll.
        if (settings.count != 0 && n + 1 == settings.count)
            break;
        // Counted from the start of the poll: at 1000 ms, a poll that took 300 ms is followed by a
        // pause of 700 ms. One that took 1200 ms gets a pause of zero instead of a negative one,
        // and the next interval counts from the new start, with no catching up.
        const auto next = started + std::chrono::milliseconds(settings.intervalMs);
        if (!pauseUnlessInterrupted(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(next - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()))))
            break;
    }
    return failures == 0 ? kExitSuccess : kExitExchangeFailed;
}

} // namespace

void addRecordCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<RecordSettings>();
    CLI::App* record = app.add_subcommand("record", "poll elements of one device and append one CSV row per poll");
    record->add_option("tags", settings->tags, "[NAME=]ELEMENT[,TYPE[,high_first]], e.g. speed=40:100,uint16")
        ->required();
    record->add_option("--family", settings->family, "vorn, zelt or modbus (default modbus)")
        ->check(CLI::IsMember({"vorn", "zelt", "modbus"}));
    record->add_option("--interval", settings->intervalMs, "milliseconds from one poll to the next")
        ->transform(numberIn(10, 3600000))
        ->capture_default_str();
    record->add_option("--count", settings->count, "polls to record, 0 until interrupted")
        ->transform(numberIn(0, 1000000000));
    record->add_option("--csv", settings->csvPath, "append to this file instead of standard output");
    record->add_option("--max-bytes", settings->maxBytes,
                       "rotate the file past this size, in bytes (default 10 MiB): FILE.1 .. FILE.N");
    record->add_option("--keep", settings->keep, "rotated files kept (default 5)")->transform(numberIn(1, 100));
    addConnectionOptions(*record, shared.connection);
    record->footer(
        "Elements as vantor-gateway's tag files write them: Vorn and Zelt TYPE:NUMBER (40:100, 35:7,\n"
        "0:123), plain Modbus TABLE:ADDRESS (holding:10, input:3, coils:5, discrete:7). The Vorn tags\n"
        "that fit one batch list are read in one request; the others in runs of neighbours. A failed\n"
        "poll writes a row with empty cells and is said on standard error; the exit code is then 1.");
    record->callback([settings, &shared, &exitCode] { exitCode = runRecord(*settings, shared); });
}

} // namespace vantorctl
