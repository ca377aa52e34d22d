#include "soft_command.h"

#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "merrow/merrow.h"
#include "options.h"
#include "output.h"
#include "soft_elements.h"
#include "numbers.h"
#include "views.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

// Merrow's calls of one family, by view.
using SoftCall = int (*)(int type, int start, int count, void* values, int conn);

struct FamilyCalls {
    Family family;
    const char* name;
    SoftCall read, readInt16, readUInt16, readInt32, readUInt32, readFloat;
    SoftCall write, writeInt16, writeUInt16, writeInt32, writeUInt32, writeFloat;
};

constexpr FamilyCalls kVorn = {
    Family::Vorn,
    "vorn",
    Vorn_Read_Soft_Elem,
    Vorn_Read_Soft_Elem_Int16,
    Vorn_Read_Soft_Elem_UInt16,
    Vorn_Read_Soft_Elem_Int32,
    Vorn_Read_Soft_Elem_UInt32,
    Vorn_Read_Soft_Elem_Float,
    Vorn_Write_Soft_Elem,
    Vorn_Write_Soft_Elem_Int16,
    Vorn_Write_Soft_Elem_UInt16,
    Vorn_Write_Soft_Elem_Int32,
    Vorn_Write_Soft_Elem_UInt32,
    Vorn_Write_Soft_Elem_Float,
};

constexpr FamilyCalls kZelt = {
    Family::Zelt,
    "zelt",
    Zelt_Read_Soft_Elem,
    Zelt_Read_Soft_Elem_Int16,
    Zelt_Read_Soft_Elem_UInt16,
    Zelt_Read_Soft_Elem_Int32,
    Zelt_Read_Soft_Elem_UInt32,
    Zelt_Read_Soft_Elem_Float,
    Zelt_Write_Soft_Elem,
    Zelt_Write_Soft_Elem_Int16,
    Zelt_Write_Soft_Elem_UInt16,
    Zelt_Write_Soft_Elem_Int32,
    Zelt_Write_Soft_Elem_UInt32,
    Zelt_Write_Soft_Elem_Float,
};

// Large enough for any run the library accepts (1968 bits, 123 registers),
// and bounded, so that a count typed by mistake never allocates much.
constexpr long long kMaxCount = 2000;
// The largest element number the libraries take.
constexpr long long kLargestElement = 0x7FFFFFFF;

SoftCall readCallFor(const FamilyCalls& calls, View view)
{
    switch (view) {
    case View::Int16: return calls.readInt16;
    case View::UInt16:
    case View::Hex: return calls.readUInt16;
    case View::Int32: return calls.readInt32;
    case View::UInt32: return calls.readUInt32;
    case View::Float: return calls.readFloat;
    }
    return calls.read;
}

SoftCall writeCallFor(const FamilyCalls& calls, View view)
{
    switch (view) {
    case View::Int16: return calls.writeInt16;
    case View::UInt16:
    case View::Hex: return calls.writeUInt16;
    case View::Int32: return calls.writeInt32;
    case View::UInt32: return calls.writeUInt32;
    case View::Float: return calls.writeFloat;
    }
    return calls.write;
}

struct SoftSettings {
    int type = 0;
    std::string startText; // as typed: how it reads depends on the type
    long long start = 0;   // as the family writes it, once checkRun has read startText
    long long count = 1;
    std::vector<std::string> values;
    ViewOptions view;
};

bool viewGiven(const ViewOptions& view)
{
    return view.int16 || view.uint16 || view.hex || view.int32 || view.uint32 || view.real;
}

std::string runText(const FamilyCalls& calls, const SoftSettings& settings, long long count)
{
    return std::string(calls.name) + " type " + std::to_string(settings.type) + " from " +
           std::to_string(settings.start) + (count > 1 ? " x" + std::to_string(count) : "");
}

// Checks shared by read and write, and the element number read from its
// text; the message names what is wrong.
bool checkRun(const FamilyCalls& calls, SoftSettings& settings, std::string& error)
{
    if (isBitType(calls.family, settings.type) && viewGiven(settings.view)) {
        error = "views apply to register types; " + std::string(calls.name) + " type " +
                std::to_string(settings.type) + " holds bits";
        return false;
    }
    // The octal types are written in octal by their users, "017" as much as
    // "17"; every other number is decimal, leading zeros and all.
    std::string reason;
    const std::optional<long long> start = isOctalType(calls.family, settings.type)
                                               ? parseOctalElement(settings.startText, reason)
                                               : parseNumber(settings.startText, 0, kLargestElement, reason);
    if (!start) {
        error = "START: " + std::string(calls.name) + " type " + std::to_string(settings.type) + ": " + reason;
        return false;
    }
    settings.start = *start;
    return true;
}

// The register words of 32-bit values, native, low half in the lower register.
template <typename T>
std::vector<T> nativeValues(const std::vector<std::uint16_t>& registers)
{
    std::vector<T> values(registers.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t bits = static_cast<std::uint32_t>(registers[2 * i + 1]) << 16 | registers[2 * i];
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return values;
}

template <typename T>
std::vector<std::uint16_t> registersOf(const std::vector<T>& values)
{
    std::vector<std::uint16_t> registers;
    for (const T& value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        registers.push_back(static_cast<std::uint16_t>(bits & 0xFFFF));
        registers.push_back(static_cast<std::uint16_t>(bits >> 16));
    }
    return registers;
}

int runSoftRead(const FamilyCalls& calls, SoftSettings settings, const Shared& shared)
{
    std::string error;
    if (!checkRun(calls, settings, error) || settings.count < 1 || settings.count > kMaxCount) {
        printError(error.empty() ? "COUNT: 1 to " + std::to_string(kMaxCount) : error);
        return kExitUsage;
    }
    const bool bits = isBitType(calls.family, settings.type);
    const bool pairs = isRegisterPairType(calls.family, settings.type);
    const View view = settings.view.view();
    const bool wide = registersPerValue(view) == 2;
    const int count = static_cast<int>(settings.count);
    // Merrow counts registers, two per 32-bit value, except for the pair type.
    const int libraryCount = wide && !pairs ? 2 * count : count;
    const std::size_t words = wide || pairs ? 2 * static_cast<std::size_t>(count) : static_cast<std::size_t>(count);

    const OpenedLink opened = openLink(Library::Merrow, shared.connection);
    if (!opened.link)
        return opened.failure;
    std::vector<std::uint8_t> bitBuffer(bits ? static_cast<std::size_t>(count) : 0);
    std::vector<std::uint16_t> registers(bits ? 0 : words);
    std::vector<std::int32_t> int32s(wide && view == View::Int32 ? static_cast<std::size_t>(count) : 0);
    std::vector<std::uint32_t> uint32s(wide && view == View::UInt32 ? static_cast<std::size_t>(count) : 0);
    std::vector<float> floats(wide && view == View::Float ? static_cast<std::size_t>(count) : 0);
    void* buffer = bits                     ? static_cast<void*>(bitBuffer.data())
                   : !wide                  ? static_cast<void*>(registers.data())
                   : view == View::Int32    ? static_cast<void*>(int32s.data())
                   : view == View::UInt32   ? static_cast<void*>(uint32s.data())
                                            : static_cast<void*>(floats.data());
    const SoftCall call = bits ? calls.read : readCallFor(calls, view);
    if (!call(settings.type, static_cast<int>(settings.start), libraryCount, buffer, shared.connection.conn))
        return reportCallFailure(lastCallFailure("read " + runText(calls, settings, count)), shared.output.json);
    if (wide)
        registers = view == View::Int32 ? registersOf(int32s) : view == View::UInt32 ? registersOf(uint32s)
                                                                                     : registersOf(floats);

    std::vector<std::pair<std::string, std::string>> rows;
    nlohmann::json elements = nlohmann::json::array();
    nlohmann::json values = nlohmann::json::array();
    const auto add = [&](long long element, const std::string& label, const std::string& text, nlohmann::json value) {
        rows.emplace_back("[" + label + "]", text);
        elements.push_back(element);
        values.push_back(std::move(value));
    };
    if (bits) {
        for (int i = 0; i < count; ++i) {
            const long long element = elementAfter(calls.family, settings.type, settings.start, i);
            add(element, std::to_string(element), bitBuffer[i] ? "1" : "0", bitBuffer[i] ? 1 : 0);
        }
    } else {
        const std::vector<Value> decoded = decodeRegisters(registers, view, WordOrder::LowFirst);
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const long long k = static_cast<long long>(i);
            const long long element = pairs ? settings.start + (wide ? k : k / 2) : settings.start + (wide ? 2 * k : k);
            const std::string label =
                std::to_string(element) + (pairs && !wide ? (k % 2 ? "+1" : "+0") : "");
            add(element, label, formatValue(decoded[i], view),
                decoded[i].isFloat ? nlohmann::json(jsonReal(decoded[i])) : nlohmann::json(decoded[i].integer));
        }
    }
    if (shared.output.json) {
        printJson({{"host", shared.connection.host},
                   {"port", shared.connection.port},
                   {"family", calls.name},
                   {"type", settings.type},
                   {"start", settings.start},
                   {"count", settings.count},
                   {"view", bits ? "bit" : viewName(view)},
                   {"elements", elements},
                   {"values", values}});
    } else {
        printRows(std::string(calls.name) + " type " + std::to_string(settings.type) + " from " +
                      std::to_string(settings.start) + " at " + describeEndpoint(shared.connection) +
                      (bits ? "" : std::string(", ") + viewName(view)),
                  rows);
    }
    return kExitSuccess;
}

int runSoftWrite(const FamilyCalls& calls, SoftSettings settings, const Shared& shared)
{
    std::string error;
    if (!checkRun(calls, settings, error)) {
        printError(error);
        return kExitUsage;
    }
    if (static_cast<long long>(settings.values.size()) > kMaxCount) {
        printError("VALUE: at most " + std::to_string(kMaxCount) + " values");
        return kExitUsage;
    }
    const bool bits = isBitType(calls.family, settings.type);
    const bool pairs = isRegisterPairType(calls.family, settings.type);
    const View view = settings.view.view();
    const bool wide = registersPerValue(view) == 2;
    std::vector<std::uint8_t> bitBuffer;
    std::vector<std::uint16_t> registers;
    for (const std::string& text : settings.values) {
        if (bits) {
            const std::optional<bool> bit = parseBit(text);
            if (!bit) {
                printError("VALUE: '" + text + "' is not a bit value (0, 1, off or on)");
                return kExitUsage;
            }
            bitBuffer.push_back(*bit ? 1 : 0);
        } else if (!encodeValue(text, view, WordOrder::LowFirst, registers, error)) {
            printError("VALUE: " + error);
            return kExitUsage;
        }
    }
    if (pairs && !wide && registers.size() % 2 != 0) {
        printError("VALUE: " + std::string(calls.name) + " type " + std::to_string(settings.type) +
                   " takes two registers per element: give an even number of 16-bit values");
        return kExitUsage;
    }
    // Merrow counts registers, except elements for the pair type.
    const int libraryCount = static_cast<int>(bits ? bitBuffer.size() : pairs ? registers.size() / 2 : registers.size());
    std::vector<std::int32_t> int32s = view == View::Int32 ? nativeValues<std::int32_t>(registers) : std::vector<std::int32_t>();
    std::vector<std::uint32_t> uint32s =
        view == View::UInt32 ? nativeValues<std::uint32_t>(registers) : std::vector<std::uint32_t>();
    std::vector<float> floats = view == View::Float ? nativeValues<float>(registers) : std::vector<float>();
    void* buffer = bits                     ? static_cast<void*>(bitBuffer.data())
                   : !wide                  ? static_cast<void*>(registers.data())
                   : view == View::Int32    ? static_cast<void*>(int32s.data())
                   : view == View::UInt32   ? static_cast<void*>(uint32s.data())
                                            : static_cast<void*>(floats.data());
    const OpenedLink opened = openLink(Library::Merrow, shared.connection);
    if (!opened.link)
        return opened.failure;
    const SoftCall call = bits ? calls.write : writeCallFor(calls, view);
    if (!call(settings.type, static_cast<int>(settings.start), libraryCount, buffer, shared.connection.conn)) {
        const long long count = static_cast<long long>(settings.values.size());
        return reportCallFailure(lastCallFailure("write " + runText(calls, settings, count)), shared.output.json);
    }
    if (shared.output.json) {
        printJson({{"host", shared.connection.host},
                   {"port", shared.connection.port},
                   {"family", calls.name},
                   {"type", settings.type},
                   {"start", settings.start},
                   {"written", settings.values.size()},
                   {"view", bits ? "bit" : viewName(view)},
                   {"values", settings.values}});
    } else {
        const bool one = settings.values.size() == 1;
        const std::string what = bits ? (one ? "bit" : "bits") : std::string(viewName(view)) + (one ? " value" : " values");
        std::printf("wrote %zu %s of %s type %d from %lld at %s\n", settings.values.size(), what.c_str(), calls.name,
                    settings.type, settings.start, describeEndpoint(shared.connection).c_str());
    }
    return kExitSuccess;
}

void addFamily(CLI::App& app, const FamilyCalls& calls, const char* description, const char* types, Shared& shared,
               int& exitCode)
{
    CLI::App* family = app.add_subcommand(calls.name, description);
    family->require_subcommand(1);
    family->footer(types);

    auto readSettings = std::make_shared<SoftSettings>();
    CLI::App* read = family->add_subcommand("read", std::string("read ") + calls.name + " soft elements");
    read->add_option("type", readSettings->type, "element type")->transform(numberIn(0, kLargestElement))->required();
    read->add_option("start", readSettings->startText, "first element number, as the family writes it")->required();
    read->add_option("count", readSettings->count,
                     "number of elements, or of values under --int32, --uint32 and --float (default 1)")
        ->transform(numberIn(0, kMaxCount));
    addViewOptions(*read, readSettings->view, false);
    addConnectionOptions(*read, shared.connection);
    addOutputOptions(*read, shared.output, false);
    read->footer(types);
    read->callback([&calls, readSettings, &shared, &exitCode] { exitCode = runSoftRead(calls, *readSettings, shared); });

    auto writeSettings = std::make_shared<SoftSettings>();
    CLI::App* write = family->add_subcommand("write", std::string("write ") + calls.name + " soft elements");
    write->add_option("type", writeSettings->type, "element type")->transform(numberIn(0, kLargestElement))->required();
    write->add_option("start", writeSettings->startText, "first element number, as the family writes it")->required();
    write->add_option("values", writeSettings->values,
                      "0 or 1 for bit types; numbers in the view for register types "
                      "(-1 is a value, wherever it stands)")
        ->required();
    addViewOptions(*write, writeSettings->view, false);
    addConnectionOptions(*write, shared.connection);
    addOutputOptions(*write, shared.output, false);
    write->footer(types);
    write->callback(
        [&calls, writeSettings, &shared, &exitCode] { exitCode = runSoftWrite(calls, *writeSettings, shared); });
}

} // namespace

void addSoftElementCommands(CLI::App& app, Shared& shared, int& exitCode)
{
    addFamily(app, kVorn, "read and write soft elements of Vorn PLCs",
              "Vorn element types: bits 32, 33 (octal numbers 0-377, digits 0-7: 017 and 17 are both octal 17), 34, 35, 36, 38, 42; 16-bit registers 37, 39, "
              "40, 43, 44;\n41 (200-255, two registers per element); 32-bit 45, 46, 47. Under --int32, --uint32 and "
              "--float\ntwo registers make one value, low half first. The library always sends unit 255.",
              shared, exitCode);
    addFamily(app, kZelt, "read and write soft elements of Zelt PLCs",
              "Zelt element types: 0 bits (element 123 is byte 12, bit 3), 1 registers (0-65535). Under --int32,\n"
              "--uint32 and --float two registers make one value, low half first. The library always sends unit "
              "255.",
              shared, exitCode);
}

} // namespace vantorctl
