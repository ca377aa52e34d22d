/*
 * Adds the batch subcommand, which sends the typed entries to the controller as one list, prints
 * the values and, with --again, reads the list repeatedly. The entries are all parsed before the
 * link is opened, so a typing mistake sends nothing. One vector of BatchRegInfo, in the order
 * typed, serves the set call and every later read, and its values are matched to the entries by
 * position. Failures travel as an Outcome until reportCallFailure prints them and gives the exit
 * code.
 */
#include "batch_command.h"

#include "batch_entries.h"
#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "merrow/merrow.h"
#include "options.h"
#include "output.h"
#include "polling.h"
#include "vantor/vantor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

struct BatchSettings {
    std::vector<std::string> entries;
    int again = 0;
    int intervalMs = 1000;
};

const char* groupName(BatchGroup group)
{
    switch (group) {
    case BatchGroup::Bit: return "bit";
    case BatchGroup::Word: return "word";
    case BatchGroup::Double: return "double";
    }
    return "?";
}

// "35:7" by element type, the way vorn read names it.
std::string entryLabel(const BatchEntry& entry)
{
    // A type outside 0 to 15 was kept as typed and is shown that way. A known one is shown by its
    // element type, so 8:100 and 40:100 both read "40:100".
    const int type = isKnownBatchType(entry.batchType) ? elementTypeOf(entry.batchType) : entry.batchType;
    return std::to_string(type) + ":" + std::to_string(entry.index);
}

std::vector<int> valuesOf(const std::vector<BatchRegInfo>& list)
{
    std::vector<int> values;
    for (const BatchRegInfo& info : list)
        values.push_back(info.nValue);
    return values;
}

// A call's result: the entries' number, or what went wrong with its exit
// code. The error answer's code comes back as the result, and may equal the
// count; the last-error call tells the two apart, so it is cleared first.
template <typename Call>
Outcome callBatch(Call call, std::vector<BatchRegInfo>& list, int conn, const std::string& action)
{
    // `call` takes the list, its length and the connection, and leaves the values in the list's
    // nValue fields.
    mbtcpSetLastError(VANTOR_OK);
    const int count = static_cast<int>(list.size());
    const int result = call(list.data(), count, conn);
    const int reason = mbtcpLastError();
    // This has to come before the comparison with the count: for a list of three entries, an error
    // answer with code 3 also returns 3, and only the last error's kind shows that it failed.
    if (result != 0 && VANTOR_ERROR_KIND(reason) == VANTOR_E_PRIVATE_ERROR)
        return {kExitExchangeFailed,
                action + " failed: the controller answered error code " + std::to_string(VANTOR_ERROR_DETAIL(reason))};
    // The entries are a required option, so the count is at least 1 and a result of 0 never passes
    // as success.
    if (result == count)
        return {};
    // A result that is neither 0 nor the count is reported as the controller's code even when the
    // last error is of another kind.
    if (result != 0)
        return {kExitExchangeFailed, action + " failed: the controller answered error code " + std::to_string(result)};
    // A result of 0 carries no code of its own, so the last error decides between a refusal and a
    // failed exchange.
    return lastCallFailure(action);
}

// The entries as typed, or nothing, with the usage error printed.
std::optional<std::vector<BatchEntry>> parsedEntries(const BatchSettings& settings)
{
    std::vector<BatchEntry> entries;
    std::string error;
    for (const std::string& text : settings.entries) {
        const std::optional<BatchEntry> entry = parseBatchEntry(text, error);
        // The first bad entry ends the parsing; those after it are not looked at.
        if (!entry) {
            printError("ENTRY: " + error);
            return std::nullopt;
        }
        entries.push_back(*entry);
    }
    return entries;
}

// " entries", or " entry" for one.
std::string entriesWord(const std::vector<BatchEntry>& entries) { return entries.size() == 1 ? " entry" : " entries"; }

// The list as it was set: each entry with what it names and its value.
void printList(const std::vector<BatchEntry>& entries, const std::vector<BatchRegInfo>& list, const Shared& shared)
{
    // Call this only with a list the library has accepted: batchGroupOf and batchAddressOf look
    // the type up in a table without checking it.
    const ConnectionOptions& connection = shared.connection;
    if (shared.output.json) {
        nlohmann::json described = nlohmann::json::array();
        for (const BatchEntry& entry : entries)
            described.push_back({{"type", elementTypeOf(entry.batchType)},
                                 {"batch_type", entry.batchType},
                                 {"index", entry.index},
                                 {"address", batchAddressOf(entry)},
                                 {"group", groupName(batchGroupOf(entry.batchType))}});
        printJson(
            {{"host", connection.host}, {"port", connection.port}, {"entries", described}, {"values", valuesOf(list)}});
        return;
    }
    // The 2 stands for the brackets. With "[35:7]" and "[40:200]" the width is 8, so the first
    // label is followed by 4 spaces and the second by 2, and the targets line up. As the width is
    // the largest label, the subtraction below cannot go under zero.
    std::size_t width = 0;
    for (const BatchEntry& entry : entries)
        width = std::max(width, entryLabel(entry).size() + 2);
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string label = "[" + entryLabel(entries[i]) + "]";
        rows.emplace_back(label + std::string(width - label.size() + 2, ' ') + batchTargetText(entries[i]),
                          std::to_string(list[i].nValue));
    }
    printRows("vorn batch list of " + std::to_string(entries.size()) + entriesWord(entries) + " at " +
                  describeEndpoint(connection),
              rows);
}

// --again: the list read again, one line or document per read with its
// time. Gives the exit code of the last read that failed, if one did.
int readAgain(const BatchSettings& settings, const Shared& shared, std::vector<BatchRegInfo>& list)
{
    // Interrupts are caught only when there is a loop to end, and before its first pause.
    if (settings.again > 0)
        catchInterrupt();
    int exitCode = kExitSuccess;
    for (int again = 1; again <= settings.again; ++again) {
        // The pause comes before the first read too, since printList has just shown fresh values.
        // An interrupt ends the loop but keeps the exit code gathered so far.
        if (!pauseUnlessInterrupted(std::chrono::milliseconds(settings.intervalMs)))
            break;
        const Outcome read = callBatch(VORN_Read_Batch_Reg_Info, list, shared.connection.conn, "read batch list again");
        const std::string time = timestampNow();
        if (read.code != kExitSuccess) {
            // A failed read does not end the polling, and later successes do not clear its code:
            // if read 2 of 5 fails, the command still exits with that failure.
            exitCode = reportCallFailure(read, shared.output.json, time);
            continue;
        }
        if (shared.output.json) {
            printJson({{"time", time}, {"again", again}, {"values", valuesOf(list)}});
        } else {
            std::string line = time;
            for (int value : valuesOf(list))
                line += "  " + std::to_string(value);
            std::printf("%s\n", line.c_str());
            // Flushed per read, so that a pipe or log file gets each line as it happens and not
            // when a buffer fills.
            std::fflush(stdout);
        }
    }
    return exitCode;
}

int runBatch(const BatchSettings& settings, const Shared& shared)
{
    const std::optional<std::vector<BatchEntry>> entries = parsedEntries(settings);
    if (!entries)
        return kExitUsage;
    std::vector<BatchRegInfo> list;
    // The value starts at 0 and is filled in by the set call.
    for (const BatchEntry& entry : *entries)
        list.push_back({entry.batchType, entry.index, 0});
    // `opened` stays in scope until the last read has returned; the calls below name the
    // connection only by its number.
    const OpenedLink opened = openLink(Library::Merrow, shared.connection);
    if (!opened.link)
        return opened.failure;
    const std::string action = "set batch list of " + std::to_string(entries->size()) + entriesWord(*entries);
    const Outcome set = callBatch(VORN_Set_Batch_Reg_Info, list, shared.connection.conn, action);
    if (set.code != kExitSuccess)
        return reportCallFailure(set, shared.output.json);
    printList(*entries, list, shared);
    // The set has succeeded by now, but a failed later read still decides the exit code.
    return readAgain(settings, shared, list);
}

} // namespace

void addBatchCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    // CLI11 writes into these settings while parsing and runs the callback after this function has
    // returned, so they live on the heap and the callback's copy of the pointer keeps them alive.
    // `shared` and `exitCode` are held by reference and must outlive the parsing.
    auto settings = std::make_shared<BatchSettings>();
    CLI::App* batch = app.add_subcommand("batch", "set a Vorn batch list and print its values; read it again");
    batch
        ->add_option("entries", settings->entries,
                     "TYPE:INDEX entries, 1 to 80: TYPE a Vorn element type 32-47 (or its batch type 0-15), INDEX "
                     "added to the type's first Modbus address")
        ->required();
    // Left out, the count stays 0 and the list is read only once, by the set call.
    batch->add_option("--again", settings->again, "read the list again N times (one line per read, with its time)")
        ->transform(numberIn(1, 1000000000))
        ->group("Polling");
    batch->add_option("--interval", settings->intervalMs, "milliseconds before each read again")
        ->transform(numberIn(10, 3600000))
        ->capture_default_str()
        ->group("Polling");
    addConnectionOptions(*batch, shared.connection);
    addOutputOptions(*batch, shared.output, false);
    batch->footer(
        "The list is sent once (code 0x60) and its values come back with it; --again asks for them again in one\n"
        "short request each (code 0x61). INDEX counts from the type's first address with no octal numbering:\n"
        "35:7 is coil 7, 40:200 register 200, 45:300 registers 300 (low half) and 301, 32:17 coil 0xFC00 + 17,\n"
        "and 41:0 and 41:1 are the two registers of element 200 of type 41. Bits read 0 or 1, words 0 to 65535,\n"
        "32-bit types the second register x 65536 + the first. Private codes always go to unit 1.\n"
        "With --json the values are under \"values\", in the order of the entries.");
    batch->callback([settings, &shared, &exitCode] { exitCode = runBatch(*settings, shared); });
}

} // namespace vantorctl
