#include "modbus_command.h"

#include "addressing.h"
#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "modbus_frames.h"
#include "numbers.h"
#include "options.h"
#include "output.h"
#include "polling.h"
#include "vantor/vantor.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

// The largest answer: 9 header bytes and 250 data bytes (2000 coils or 125 registers).
constexpr std::size_t kAnswerBytes = 260;

struct ReadSettings {
    std::string table;
    long long start = 0;
    // Read by plannedRead, which knows the limit of the table and view.
    std::string countText = "1";
    ViewOptions view;
    int intervalMs = 0;
    int polls = 0;
};

struct WriteSettings {
    std::string table;
    long long start = 0;
    std::vector<std::string> values;
    ViewOptions view;
};

// The count is appended only above one, so four items from 100 end in "100 x4" and a single one
// ends in "100".
std::string runText(Table table, long long start, int items)
{
    return std::string(tableName(table)) + " " + std::to_string(start) +
           (items > 1 ? " x" + std::to_string(items) : "");
}

// An exception frame in the answer buffer is looked for first, because it holds the device's own
// reason. Without one the reason comes from lastCallFailure.
Outcome failedCall(const std::string& action, const std::uint8_t* answer, int received)
{
    if (const std::optional<int> code = exceptionCode(answer, received))
        return {kExitExchangeFailed, action + " failed: the device answered " + exceptionText(*code)};
    return lastCallFailure(action);
}

// items counts coils or registers, never values of a wider view. The result is 0 on failure, which
// is also what a table outside the four cases gives.
int readCall(Table table, int conn, int unit, int address, int items, std::uint8_t* answer, int* received)
{
    switch (table) {
    case Table::Coils: return mbtcpfcn01(conn, unit, address, items, answer, received);
    case Table::Discrete: return mbtcpfcn02(conn, unit, address, items, answer, received);
    case Table::Holding: return mbtcpfcn03(conn, unit, address, items, answer, received);
    case Table::Input: return mbtcpfcn04(conn, unit, address, items, answer, received);
    }
    return 0;
}

// The values of one answer in the chosen view, with their labels.
struct ReadValues {
    std::vector<std::string> labels;
    std::vector<std::string> texts;
    nlohmann::json json = nlohmann::json::array();
};

// The three lists of the result run in parallel, one element per value. Labels are in the user's
// numbering, while address is the libraries'.
ReadValues valuesOf(Table table, const std::uint8_t* answer, int received, int address, int items,
                    const ReadSettings& settings, bool oneBased)
{
    ReadValues read;
    if (isBitTable(table)) {
        // The number of items is passed along because bits travel in whole bytes: ten coils arrive
        // in two bytes, and the last six bits are padding.
        const std::vector<bool> bits = answerBits(answer, received, items);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            read.labels.push_back("[" + std::to_string(userAddress(address + static_cast<int>(i), oneBased)) + "]");
            read.texts.push_back(bits[i] ? "1" : "0");
            read.json.push_back(bits[i] ? 1 : 0);
        }
        return read;
    }
    const View view = settings.view.view();
    const std::vector<Value> values =
        decodeRegisters(answerRegisters(answer, received, items), view, settings.view.order());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Labels step by the registers each value takes: with two per value from address 100 they
        // are 100, 102 and 104.
        const int at = address + static_cast<int>(i) * registersPerValue(view);
        read.labels.push_back("[" + std::to_string(userAddress(at, oneBased)) + "]");
        read.texts.push_back(formatValue(values[i], view));
        if (values[i].isFloat)
            read.json.push_back(jsonReal(values[i]));
        else
            read.json.push_back(values[i].integer);
    }
    return read;
}

// A read as the libraries take it: the table, the view, and the coils or
// registers asked for from the first one's address.
struct ReadRun {
    Table table;
    View view;
    int count; // values of the view
    int items;
    int address;
};

// The read the settings ask for, or nothing, with the usage error printed.
std::optional<ReadRun> plannedRead(const ReadSettings& settings, bool oneBased)
{
    const Table table = *tableNamed(settings.table);
    const View view = settings.view.view();
    if (isBitTable(table) && (view != View::Int16 || settings.view.int16)) {
        printError("views apply to registers; " + settings.table + " are bits");
        return std::nullopt;
    }
    const int perValue = isBitTable(table) ? 1 : registersPerValue(view);
    const int most = maxReadItems(table) / perValue;
    std::string reason;
    const std::optional<long long> count = parseNumber(settings.countText, 1, most, reason);
    if (!count) {
        // A number of any size or sign is refused with this read's own limit.
        printError(!readNumber(settings.countText)
                       ? "COUNT: " + reason
                       : std::string("COUNT: a read of ") + tableTitle(table) + " takes 1 to " + std::to_string(most) +
                             (perValue > 1 ? std::string(" ") + viewName(view) + " values" : std::string()));
        return std::nullopt;
    }
    const int items = static_cast<int>(*count) * perValue;
    std::string error;
    const std::optional<int> address = libraryAddress(settings.start, items, oneBased, error);
    if (!address) {
        printError(error);
        return std::nullopt;
    }
    return ReadRun{table, view, static_cast<int>(*count), items, *address};
}

// The values of one read: a JSON document (with its time when polling), a
// line with its time when polling, or else rows under a heading.
void printRead(const ReadRun& run, const ReadValues& read, const ReadSettings& settings, const Shared& shared,
               bool polling, const std::string& time)
{
    const ConnectionOptions& connection = shared.connection;
    if (shared.output.json) {
        nlohmann::json document = {
            {"host", connection.host}, {"port", connection.port},
            {"unit", connection.unit}, {"table", settings.table},
            {"start", settings.start}, {"address", run.address},
            {"count", run.count},      {"view", isBitTable(run.table) ? "bit" : viewName(run.view)},
            {"values", read.json}};
        if (polling)
            document["time"] = time;
        printJson(document);
    } else if (polling) {
        std::string line = time;
        for (const std::string& text : read.texts)
            line += "  " + text;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    } else {
        std::vector<std::pair<std::string, std::string>> rows;
        for (std::size_t i = 0; i < read.texts.size(); ++i)
            rows.emplace_back(read.labels[i], read.texts[i]);
        const std::string numbering = shared.output.oneBased ? "1-based" : "0-based";
        printRows(std::string(tableTitle(run.table)) + " from " + std::to_string(settings.start) + " (" + numbering +
                      "), unit " + std::to_string(connection.unit) + " at " + describeEndpoint(connection) +
                      (isBitTable(run.table) ? "" : std::string(", ") + viewName(run.view)),
                  rows);
    }
}

// One read on the open link, its values or its failure told; gives its exit code.
int readOnce(const ReadRun& run, const ReadSettings& settings, const Shared& shared, bool polling)
{
    const ConnectionOptions& connection = shared.connection;
    // A fresh zeroed buffer for each read keeps bytes of an earlier poll from being taken for this
    // answer.
    std::array<std::uint8_t, kAnswerBytes> answer{};
    int received = 0;
    const int ok =
        readCall(run.table, connection.conn, connection.unit, run.address, run.items, answer.data(), &received);
    // Taken right after the call, so values and failures alike carry the moment at which the call
    // ended.
    const std::string time = timestampNow();
    if (!ok) {
        const std::string action = "read " + runText(run.table, settings.start, run.items);
        // The answer buffer is handed on even though the call failed, since it may hold the
        // device's exception.
        return reportCallFailure(failedCall(action, answer.data(), received), shared.output.json, time);
    }
    const ReadValues read =
        valuesOf(run.table, answer.data(), received, run.address, run.items, settings, shared.output.oneBased);
    printRead(run, read, settings, shared, polling, time);
    return kExitSuccess;
}

// One connection serves all polls. A failed poll is reported and the next is still made; the exit
// code is that of the latest failure, and a later success does not clear it.
int runRead(const ReadSettings& settings, const Shared& shared)
{
    const std::optional<ReadRun> run = plannedRead(settings, shared.output.oneBased);
    if (!run)
        return kExitUsage;
    // Either option turns polling on. --interval alone runs until interrupted, --polls alone waits
    // 1000 ms between reads, and with neither there is one read and no time in its output.
    const bool polling = settings.intervalMs > 0 || settings.polls > 0;
    const int intervalMs = settings.intervalMs > 0 ? settings.intervalMs : 1000;

    const OpenedLink opened = openLink(Library::Vantor, shared.connection);
    if (!opened.link)
        return opened.failure;
    if (polling)
        catchInterrupt();
    int exitCode = kExitSuccess;
    const int polls = polling ? settings.polls : 1; // 0: until interrupted
    for (int poll = 0; polls == 0 || poll < polls; ++poll) {
        // The pause comes before each poll but the first, so three polls wait twice and nothing is
        // waited for after the last.
        if (poll > 0 && !pauseUnlessInterrupted(std::chrono::milliseconds(intervalMs)))
            break;
        const int code = readOnce(*run, settings, shared, polling);
        if (code != kExitSuccess)
            exitCode = code;
    }
    return exitCode;
}

// What a write sends: coils for the coil table, registers in the view for
// the holding registers.
struct WriteValues {
    // Decides which of the two lists is filled; the other stays empty.
    bool bits = false;
    std::vector<std::uint8_t> coils;
    std::vector<std::uint16_t> registers;

    // Counts what goes over the wire: three values of two registers each give 6.
    int items() const { return static_cast<int>(bits ? coils.size() : registers.size()); }
};

// The values as the table takes them, or nothing, with the usage error printed.
std::optional<WriteValues> encodedWrite(const WriteSettings& settings, Table table, View view)
{
    WriteValues values;
    values.bits = isBitTable(table);
    if (values.bits && (view != View::Int16 || settings.view.int16)) {
        printError("views apply to registers; coils are bits");
        return std::nullopt;
    }
    std::string error;
    for (const std::string& text : settings.values) {
        if (values.bits) {
            const std::optional<bool> bit = parseBit(text);
            if (!bit) {
                printError("VALUE: '" + text + "' is not a coil value (0, 1, off or on)");
                return std::nullopt;
            }
            // Stored as exactly 0 or 1, which writeCall needs when it shifts a coil into its bit.
            values.coils.push_back(*bit ? 1 : 0);
        } else if (!encodeValue(text, view, settings.view.order(), values.registers, error)) {
            printError("VALUE: " + error);
            return std::nullopt;
        }
    }
    // Checked after encoding, because only then is the number of registers known; a wide view
    // reaches the limit with fewer values.
    if (values.items() > maxWriteItems(table)) {
        printError(std::string("VALUE: a write of ") + tableTitle(table) + " takes at most " +
                   std::to_string(maxWriteItems(table)) + (values.bits ? " values" : " registers"));
        return std::nullopt;
    }
    return values;
}

// One value with code 5 or 6, several with code 15 or 16.
int writeCall(const ConnectionOptions& connection, int address, const WriteValues& values, std::uint8_t* answer,
              int* received)
{
    // Expected to be at least 1; the parser ensures it by making the values required.
    const int items = values.items();
    if (values.bits && items == 1)
        return mbtcpfcn05(connection.conn, connection.unit, address, 1, values.coils[0], answer, received);
    if (values.bits) {
        // Eight coils to a byte, first coil in the least significant bit.
        std::vector<unsigned short> packed((values.coils.size() + 15) / 16, 0);
        // The buffer is made of 16-bit words, rounded up, so 17 coils take two. It is filled byte
        // by byte, which keeps the coil order the same whatever the host's byte order. Coils 1, 0,
        // 1, 1 give a first byte of 0x0D, and the tenth coil lands in bit 1 of the second byte.
        auto* bytes = reinterpret_cast<std::uint8_t*>(packed.data());
        for (std::size_t i = 0; i < values.coils.size(); ++i)
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | values.coils[i] << (i % 8));
        return mbtcpfcn15(connection.conn, connection.unit, address, items, packed.data(), answer, received);
    }
    if (items == 1)
        return mbtcpfcn06(connection.conn, connection.unit, address, 1, values.registers[0], answer, received);
    std::vector<unsigned short> words(values.registers.begin(), values.registers.end());
    return mbtcpfcn16(connection.conn, connection.unit, address, items, words.data(), answer, received);
}

void printWritten(const WriteSettings& settings, const Shared& shared, const WriteValues& values, View view,
                  int address)
{
    const ConnectionOptions& connection = shared.connection;
    const int items = values.items();
    if (shared.output.json) {
        // What was sent, in the view: the values a read of the same registers gives back.
        nlohmann::json sent = nlohmann::json::array();
        if (values.bits)
            for (std::uint8_t coil : values.coils)
                sent.push_back(coil ? 1 : 0);
        else
            for (const Value& value : decodeRegisters(values.registers, view, settings.view.order()))
                sent.push_back(value.isFloat ? nlohmann::json(jsonReal(value)) : nlohmann::json(value.integer));
        printJson({{"host", connection.host},
                   {"port", connection.port},
                   {"unit", connection.unit},
                   {"table", settings.table},
                   {"start", settings.start},
                   {"address", address},
                   {"written", items},
                   {"view", values.bits ? "bit" : viewName(view)},
                   {"values", sent}});
        return;
    }
    const char* what = values.bits ? (items == 1 ? "coil" : "coils") : (items == 1 ? "register" : "registers");
    std::printf("wrote %d %s from %lld (%s), unit %d at %s\n", items, what, settings.start,
                shared.output.oneBased ? "1-based" : "0-based", connection.unit, describeEndpoint(connection).c_str());
}

int runWrite(const WriteSettings& settings, const Shared& shared)
{
    const Table table = *tableNamed(settings.table);
    const View view = settings.view.view();
    // Encoding comes before the address, since libraryAddress needs the number of items that the
    // values fill.
    const std::optional<WriteValues> values = encodedWrite(settings, table, view);
    if (!values)
        return kExitUsage;
    std::string error;
    const std::optional<int> address = libraryAddress(settings.start, values->items(), shared.output.oneBased, error);
    if (!address) {
        printError(error);
        return kExitUsage;
    }
    const OpenedLink opened = openLink(Library::Vantor, shared.connection);
    if (!opened.link)
        return opened.failure;
    std::array<std::uint8_t, kAnswerBytes> answer{};
    int received = 0;
    // As with a read, the answer buffer is kept for the failure path, where failedCall searches it
    // for an exception.
    if (!writeCall(shared.connection, *address, *values, answer.data(), &received)) {
        const std::string action = "write " + runText(table, settings.start, values->items());
        return reportCallFailure(failedCall(action, answer.data(), received), shared.output.json);
    }
    printWritten(settings, shared, *values, view, *address);
    return kExitSuccess;
}

} // namespace

void addReadCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<ReadSettings>();
    CLI::App* read = app.add_subcommand("read", "read coils, discrete inputs, holding or input registers");
    read->add_option("table", settings->table, "coils | discrete | holding | input")
        ->required()
        ->check(CLI::IsMember({"coils", "discrete", "holding", "input"}));
    read->add_option("start", settings->start, "first address (0-based unless --one-based)")
        ->transform(numberIn(0, kAddressCount))
        ->required();
    read->add_option("count", settings->countText, "number of values (default 1; the table and view set the most)")
        ->type_name("INT");
    addViewOptions(*read, settings->view, true);
    read->add_option("--interval", settings->intervalMs, "poll every MS milliseconds until interrupted (Ctrl-C)")
        ->transform(numberIn(10, 3600000))
        ->group("Polling");
    read->add_option("--polls", settings->polls, "stop after N polls (every 1000 ms without --interval)")
        ->transform(numberIn(1, 1000000000))
        ->group("Polling");
    addConnectionOptions(*read, shared.connection);
    addOutputOptions(*read, shared.output, true);
    read->footer(
        "Addresses count from 0 as the libraries and the wire do; --one-based counts from 1 as mbpoll "
        "does (mbpoll -r 1 is address 0).\nWith --json each read is one document; its values are under "
        "\"values\".");
    read->callback([settings, &shared, &exitCode] { exitCode = runRead(*settings, shared); });
}

void addWriteCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<WriteSettings>();
    CLI::App* write = app.add_subcommand("write", "write coils or holding registers");
    // Discrete inputs and input registers are left out, as Modbus has no code to write them. The
    // list matters beyond the message: writeCall looks only at bits or registers, so "input" added
    // here would be written to holding registers.
    write->add_option("table", settings->table, "coils | holding")
        ->required()
        ->check(CLI::IsMember({"coils", "holding"}));
    write->add_option("start", settings->start, "first address (0-based unless --one-based)")
        ->transform(numberIn(0, kAddressCount))
        ->required();
    write
        ->add_option("values", settings->values,
                     "values to write: 0 or 1 for coils; numbers in the view for registers "
                     "(-1 is a value, wherever it stands)")
        ->required();
    addViewOptions(*write, settings->view, true);
    addConnectionOptions(*write, shared.connection);
    addOutputOptions(*write, shared.output, true);
    write->footer(
        "One value is written with code 5 or 6, several with code 15 or 16.\nAddresses count from 0; "
        "--one-based counts from 1 as mbpoll does.");
    // Like the read callback, it refers to shared and exitCode in the caller, which must outlive
    // the parse.
    write->callback([settings, &shared, &exitCode] { exitCode = runWrite(*settings, shared); });
}

} // namespace vantorctl
