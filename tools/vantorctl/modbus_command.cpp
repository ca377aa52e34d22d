#include "modbus_command.h"

#include "addressing.h"
#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "modbus_frames.h"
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
    long long count = 1;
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

std::string runText(Table table, long long start, int items)
{
    return std::string(tableName(table)) + " " + std::to_string(start) + (items > 1 ? " x" + std::to_string(items) : "");
}

Outcome failedCall(const std::string& action, const std::uint8_t* answer, int received)
{
    if (const std::optional<int> code = exceptionCode(answer, received))
        return {kExitExchangeFailed, action + " failed: the device answered " + exceptionText(*code)};
    return lastCallFailure(action);
}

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

ReadValues valuesOf(Table table, const std::uint8_t* answer, int received, int address, int items,
                    const ReadSettings& settings, bool oneBased)
{
    ReadValues read;
    if (isBitTable(table)) {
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

int runRead(const ReadSettings& settings, const Shared& shared)
{
    const Table table = *tableNamed(settings.table);
    const View view = settings.view.view();
    if (isBitTable(table) && (view != View::Int16 || settings.view.int16)) {
        printError("views apply to registers; " + settings.table + " are bits");
        return kExitUsage;
    }
    const int perValue = isBitTable(table) ? 1 : registersPerValue(view);
    if (settings.count < 1 || settings.count * perValue > maxReadItems(table)) {
        printError(std::string("COUNT: a read of ") + tableTitle(table) + " takes 1 to " +
                   std::to_string(maxReadItems(table) / perValue) +
                   (perValue > 1 ? std::string(" ") + viewName(view) + " values" : std::string()));
        return kExitUsage;
    }
    const int items = static_cast<int>(settings.count) * perValue;
    std::string error;
    const std::optional<int> address = libraryAddress(settings.start, items, shared.output.oneBased, error);
    if (!address) {
        printError(error);
        return kExitUsage;
    }
    const bool polling = settings.intervalMs > 0 || settings.polls > 0;
    const int intervalMs = settings.intervalMs > 0 ? settings.intervalMs : 1000;
    const std::string action = "read " + runText(table, settings.start, items);
    const ConnectionOptions& connection = shared.connection;

    const OpenedLink opened = openLink(Library::Vantor, connection);
    if (!opened.link)
        return opened.failure;
    if (polling)
        catchInterrupt();
    int exitCode = kExitSuccess;
    const int polls = polling ? settings.polls : 1; // 0: until interrupted
    for (int poll = 0; polls == 0 || poll < polls; ++poll) {
        if (poll > 0 && !pauseUnlessInterrupted(std::chrono::milliseconds(intervalMs)))
            break;
        std::array<std::uint8_t, kAnswerBytes> answer{};
        int received = 0;
        const int ok = readCall(table, connection.conn, connection.unit, *address, items, answer.data(), &received);
        const std::string time = timestampNow();
        if (!ok) {
            exitCode = reportCallFailure(failedCall(action, answer.data(), received), shared.output.json, time);
            if (!polling)
                break;
            continue;
        }
        const ReadValues read = valuesOf(table, answer.data(), received, *address, items, settings, shared.output.oneBased);
        if (shared.output.json) {
            nlohmann::json document = {{"host", connection.host},
                                       {"port", connection.port},
                                       {"unit", connection.unit},
                                       {"table", settings.table},
                                       {"start", settings.start},
                                       {"address", *address},
                                       {"count", settings.count},
                                       {"view", isBitTable(table) ? "bit" : viewName(view)},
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
            printRows(std::string(tableTitle(table)) + " from " + std::to_string(settings.start) + " (" + numbering +
                          "), unit " + std::to_string(connection.unit) + " at " + describeEndpoint(connection) +
                          (isBitTable(table) ? "" : std::string(", ") + viewName(view)),
                      rows);
        }
    }
    return exitCode;
}

int runWrite(const WriteSettings& settings, const Shared& shared)
{
    const Table table = *tableNamed(settings.table);
    const View view = settings.view.view();
    const bool bits = isBitTable(table);
    if (bits && (view != View::Int16 || settings.view.int16)) {
        printError("views apply to registers; coils are bits");
        return kExitUsage;
    }
    std::vector<std::uint16_t> registers;
    std::vector<std::uint8_t> coils;
    std::string error;
    for (const std::string& text : settings.values) {
        if (bits) {
            const std::optional<bool> bit = parseBit(text);
            if (!bit) {
                printError("VALUE: '" + text + "' is not a coil value (0, 1, off or on)");
                return kExitUsage;
            }
            coils.push_back(*bit ? 1 : 0);
        } else if (!encodeValue(text, view, settings.view.order(), registers, error)) {
            printError("VALUE: " + error);
            return kExitUsage;
        }
    }
    const int items = static_cast<int>(bits ? coils.size() : registers.size());
    if (items > maxWriteItems(table)) {
        printError(std::string("VALUE: a write of ") + tableTitle(table) + " takes at most " +
                   std::to_string(maxWriteItems(table)) + (bits ? " values" : " registers"));
        return kExitUsage;
    }
    const std::optional<int> address = libraryAddress(settings.start, items, shared.output.oneBased, error);
    if (!address) {
        printError(error);
        return kExitUsage;
    }
    const ConnectionOptions& connection = shared.connection;
    const OpenedLink opened = openLink(Library::Vantor, connection);
    if (!opened.link)
        return opened.failure;
    std::array<std::uint8_t, kAnswerBytes> answer{};
    int received = 0;
    int ok = 0;
    if (bits && items == 1) {
        ok = mbtcpfcn05(connection.conn, connection.unit, *address, 1, coils[0], answer.data(), &received);
    } else if (bits) {
        // Eight coils to a byte, first coil in the least significant bit.
        std::vector<unsigned short> packed((coils.size() + 15) / 16, 0);
        auto* bytes = reinterpret_cast<std::uint8_t*>(packed.data());
        for (std::size_t i = 0; i < coils.size(); ++i)
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | coils[i] << (i % 8));
        ok = mbtcpfcn15(connection.conn, connection.unit, *address, items, packed.data(), answer.data(), &received);
    } else if (items == 1) {
        ok = mbtcpfcn06(connection.conn, connection.unit, *address, 1, registers[0], answer.data(), &received);
    } else {
        std::vector<unsigned short> words(registers.begin(), registers.end());
        ok = mbtcpfcn16(connection.conn, connection.unit, *address, items, words.data(), answer.data(), &received);
    }
    const std::string action = "write " + runText(table, settings.start, items);
    if (!ok)
        return reportCallFailure(failedCall(action, answer.data(), received), shared.output.json);
    if (shared.output.json) {
        nlohmann::json values = nlohmann::json::array();
        for (const std::string& text : settings.values)
            values.push_back(text);
        printJson({{"host", connection.host},
                   {"port", connection.port},
                   {"unit", connection.unit},
                   {"table", settings.table},
                   {"start", settings.start},
                   {"address", *address},
                   {"written", items},
                   {"view", bits ? "bit" : viewName(view)},
                   {"values", values}});
    } else {
        const char* what = bits ? (items == 1 ? "coil" : "coils") : (items == 1 ? "register" : "registers");
        std::printf("wrote %d %s from %lld (%s), unit %d at %s\n", items, what,
                    settings.start, shared.output.oneBased ? "1-based" : "0-based", connection.unit,
                    describeEndpoint(connection).c_str());
    }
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
    read->add_option("count", settings->count, "number of values (default 1)")->transform(numberIn(0, kAddressCount));
    addViewOptions(*read, settings->view, true);
    read->add_option("--interval", settings->intervalMs, "poll every MS milliseconds until interrupted (Ctrl-C)")
        ->transform(numberIn(10, 3600000))
        ->group("Polling");
    read->add_option("--polls", settings->polls, "stop after N polls (every 1000 ms without --interval)")
        ->transform(numberIn(1, 1000000000))
        ->group("Polling");
    addConnectionOptions(*read, shared.connection);
    addOutputOptions(*read, shared.output, true);
    read->footer("Addresses count from 0 as the libraries and the wire do; --one-based counts from 1 as mbpoll "
                 "does (mbpoll -r 1 is address 0).\nWith --json each read is one document; its values are under "
                 "\"values\".");
    read->callback([settings, &shared, &exitCode] { exitCode = runRead(*settings, shared); });
}

void addWriteCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<WriteSettings>();
    CLI::App* write = app.add_subcommand("write", "write coils or holding registers");
    write->add_option("table", settings->table, "coils | holding")
        ->required()
        ->check(CLI::IsMember({"coils", "holding"}));
    write->add_option("start", settings->start, "first address (0-based unless --one-based)")
        ->transform(numberIn(0, kAddressCount))
        ->required();
    write->add_option("values", settings->values,
                      "values to write: 0 or 1 for coils; numbers in the view for registers "
                      "(-1 is a value, wherever it stands)")
        ->required();
    addViewOptions(*write, settings->view, true);
    addConnectionOptions(*write, shared.connection);
    addOutputOptions(*write, shared.output, true);
    write->footer("One value is written with code 5 or 6, several with code 15 or 16.\nAddresses count from 0; "
                  "--one-based counts from 1 as mbpoll does.");
    write->callback([settings, &shared, &exitCode] { exitCode = runWrite(*settings, shared); });
}

} // namespace vantorctl
