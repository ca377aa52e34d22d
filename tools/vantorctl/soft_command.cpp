/*
 * Builds the read and write subcommands of two PLC families and runs them through Merrow's calls.
 * One path serves both families: a FamilyCalls table supplies the calls, and a SoftShape tells how
 * the values lie in memory and how they are counted. A run checks the typed text first, then opens
 * the link, makes one library call and prints the result, so usage errors are reported without a
 * connection. Register values pass through 16-bit words, low half first, on the way in and out,
 * which lets the shared code for views encode and decode them.
 */
#include "soft_command.h"

#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "merrow/merrow.h"
#include "numbers.h"
#include "options.h"
#include "output.h"
#include "soft_elements.h"
#include "views.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

// Merrow's calls of one family, by view.
using SoftCall = int (*)(int type, int start, int count, void* values, int conn);

// The tables below are filled by position, so their entries must keep this order. All the calls
// have one signature, so the compiler does not notice two that are swapped.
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
// The most one read of Merrow's carries. A count up to kMaxCount goes to the
// library, which names its own limit when it refuses one; a larger count
// never reaches it, and the tool names the limit instead.
constexpr int kMerrowReadBits = 1968;
constexpr int kMerrowReadRegisters = 123;
// The largest element number the libraries take.
constexpr long long kLargestElement = 0x7FFFFFFF;

// Hex is only a way of showing a value, so it shares the unsigned 16-bit call. The plain call
// after the switch is for a view not listed; bit types do not come through here, since runSoftRead
// picks the plain call for them itself.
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

// The option parser fills one of these, and the run works on a copy, in which it sets start and,
// for a read, count. A write leaves count at 1 and goes by the size of values.
struct SoftSettings {
    int type = 0;
    std::string startText;       // as typed: how it reads depends on the type
    long long start = 0;         // as the family writes it, once checkRun has read startText
    std::string countText = "1"; // a read's, read by runSoftRead
    long long count = 1;
    std::vector<std::string> values;
    ViewOptions view;
};

// Looks at the flags and not at view(), so that a bit type is refused only when the user asked for
// a view.
bool viewGiven(const ViewOptions& view)
{
    return view.int16 || view.uint16 || view.hex || view.int32 || view.uint32 || view.real;
}

// Gives for instance "vorn type 40 from 100 x3"; a count of 1 drops the last part. checkRun must
// have set settings.start before.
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
        error = "views apply to register types; " + std::string(calls.name) + " type " + std::to_string(settings.type) +
                " holds bits";
        return false;
    }
    // The octal types are written in octal by their users, "017" as much as
    // "17"; every other number is decimal, leading zeros and all.
    std::string reason;
    // Both readings turn "017" into 17, but for an octal type those are octal digits, and for the
    // others it is seventeen. "18" is refused for an octal type only.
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
        // The second register is the high half: 0x0000 and 0x4120 give 0x41200000, which is 10.0
        // as a float.
        const std::uint32_t bits = static_cast<std::uint32_t>(registers[2 * i + 1]) << 16 | registers[2 * i];
        // Copying the bytes keeps the bit pattern for every T, where a cast to float would convert
        // the number instead. T must be 32 bits wide.
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return values;
}

// The inverse of nativeValues: 10.0 as a float gives 0x0000 and then 0x4120. It lets the 32-bit
// results of a read go through the same decoder as 16-bit ones.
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

// How a run's values sit in Merrow's calls: bytes of bits, 16-bit registers,
// or 32-bit values; the pair type gives each element two registers.
struct SoftShape {
    bool bits = false;
    // This comes from the element type and wide from the view, so either can hold without the
    // other.
    bool pairs = false;
    bool wide = false; // one value of the view takes two registers
    View view = View::Int16;
};

SoftShape shapeOf(const FamilyCalls& calls, const SoftSettings& settings)
{
    SoftShape shape;
    shape.bits = isBitType(calls.family, settings.type);
    shape.pairs = isRegisterPairType(calls.family, settings.type);
    shape.view = settings.view.view();
    shape.wide = registersPerValue(shape.view) == 2;
    return shape;
}

// What Merrow's typed calls fill or send: bits, registers, or the 32-bit
// values of the view.
struct SoftBuffer {
    std::vector<std::uint8_t> bits;
    // Filled for a 32-bit write too: the values are encoded here first, and both the count sent
    // and the JSON answer are taken from here.
    std::vector<std::uint16_t> registers;
    std::vector<std::int32_t> int32s;
    std::vector<std::uint32_t> uint32s;
    std::vector<float> floats;

    // The order of the tests matters: bits come first because a bit type carries a view as well,
    // which means nothing there. The pointer is good only until the chosen vector is resized, so
    // the buffer must be complete before this is called.
    void* data(const SoftShape& shape)
    {
        return shape.bits                   ? static_cast<void*>(bits.data())
               : !shape.wide                ? static_cast<void*>(registers.data())
               : shape.view == View::Int32  ? static_cast<void*>(int32s.data())
               : shape.view == View::UInt32 ? static_cast<void*>(uint32s.data())
                                            : static_cast<void*>(floats.data());
    }
};

// Room for `count` elements, or values of a 32-bit view.
SoftBuffer readBuffer(const SoftShape& shape, int count)
{
    const std::size_t n = static_cast<std::size_t>(count);
    const View view = shape.view;
    SoftBuffer buffer;
    buffer.bits.resize(shape.bits ? n : 0);
    // The pair type needs two registers per element even in a 16-bit view: 3 elements make 6
    // registers. A 32-bit view gets the same room here, though its values arrive in one of the
    // vectors below.
    buffer.registers.resize(shape.bits ? 0 : shape.wide || shape.pairs ? 2 * n : n);
    buffer.int32s.resize(shape.wide && view == View::Int32 ? n : 0);
    buffer.uint32s.resize(shape.wide && view == View::UInt32 ? n : 0);
    buffer.floats.resize(shape.wide && view == View::Float ? n : 0);
    return buffer;
}

// The rows of a read, and its elements and values for --json.
struct SoftRows {
    std::vector<std::pair<std::string, std::string>> rows;
    nlohmann::json elements = nlohmann::json::array();
    nlohmann::json values = nlohmann::json::array();

    // Filling all three here keeps them equally long, with entry i of each for the same value.
    // Label and element are separate because the two registers of a pair share an element number
    // but not a label.
    void add(long long element, const std::string& label, const std::string& text, nlohmann::json value)
    {
        rows.emplace_back("[" + label + "]", text);
        elements.push_back(element);
        values.push_back(std::move(value));
    }
};

SoftRows readRows(const FamilyCalls& calls, const SoftSettings& settings, const SoftShape& shape,
                  const SoftBuffer& buffer, int count)
{
    SoftRows read;
    if (shape.bits) {
        for (int i = 0; i < count; ++i) {
            // Adding i would not do for every type: in octal numbering 17 is followed by 20.
            const long long element = elementAfter(calls.family, settings.type, settings.start, i);
            read.add(element, std::to_string(element), buffer.bits[i] ? "1" : "0", buffer.bits[i] ? 1 : 0);
        }
        return read;
    }
    const View view = shape.view;
    // Values of a 32-bit view came back in native form and are taken apart again, so that one
    // decoder serves every view. LowFirst below must match the order in which registersOf lays
    // down the halves.
    const std::vector<std::uint16_t> registers = !shape.wide            ? buffer.registers
                                                 : view == View::Int32  ? registersOf(buffer.int32s)
                                                 : view == View::UInt32 ? registersOf(buffer.uint32s)
                                                                        : registersOf(buffer.floats);
    const std::vector<Value> decoded = decodeRegisters(registers, view, WordOrder::LowFirst);
    const bool pairs = shape.pairs, wide = shape.wide;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const long long k = static_cast<long long>(i);
        // Starting from 200, a pair type gives 200, 201 for 32-bit values and 200, 200, 201, 201
        // for 16-bit ones, which the label tells apart as 200+0 and 200+1. Other types count
        // registers: 200, 202 for 32-bit values and 200, 201 for 16-bit ones.
        const long long element = pairs ? settings.start + (wide ? k : k / 2) : settings.start + (wide ? 2 * k : k);
        const std::string label = std::to_string(element) + (pairs && !wide ? (k % 2 ? "+1" : "+0") : "");
        read.add(element, label, formatValue(decoded[i], view),
                 decoded[i].isFloat ? nlohmann::json(jsonReal(decoded[i])) : nlohmann::json(decoded[i].integer));
    }
    return read;
}

// How "start" and "elements" count: Vorn's octal types with octal digits,
// as their users write them (17 then 20), Zelt's bits as byte digits and a
// bit digit, the rest in decimal.
const char* numberingOf(Family family, int type)
{
    if (isOctalType(family, type))
        return "octal";
    if (family == Family::Zelt && isBitType(family, type))
        return "byte-and-bit";
    return "decimal";
}

// What every document of a run begins with: where, which elements, and the view.
nlohmann::json runDocument(const FamilyCalls& calls, const SoftSettings& settings, const Shared& shared,
                           const SoftShape& shape)
{
    // Each inner list is a pair that begins with a string, which is what makes nlohmann::json
    // build an object here and not an array.
    return {{"host", shared.connection.host},
            {"port", shared.connection.port},
            {"family", calls.name},
            {"type", settings.type},
            {"start", settings.start},
            {"view", shape.bits ? "bit" : viewName(shape.view)},
            {"numbering", numberingOf(calls.family, settings.type)}};
}

void printSoftRead(const FamilyCalls& calls, const SoftSettings& settings, const Shared& shared, const SoftShape& shape,
                   const SoftRows& read)
{
    if (shared.output.json) {
        nlohmann::json document = runDocument(calls, settings, shared, shape);
        // This is the count asked for, and values can hold more: 3 elements of the pair type in a
        // 16-bit view come with 6 values.
        document["count"] = settings.count;
        document["elements"] = read.elements;
        document["values"] = read.values;
        printJson(document);
        return;
    }
    printRows(std::string(calls.name) + " type " + std::to_string(settings.type) + " from " +
                  std::to_string(settings.start) + " at " + describeEndpoint(shared.connection) +
                  (shape.bits ? "" : std::string(", ") + viewName(shape.view)),
              read.rows);
}

// The count of a read from its text, or nothing with the message: a number
// of any size that no read carries is refused with the type's limit.
std::optional<long long> softReadCount(const FamilyCalls& calls, const SoftSettings& settings, std::string& error)
{
    std::string reason;
    // The text is read twice: parseNumber tells whether it lies in 1 to 2000, and readNumber
    // whether it is a number at all, which picks the message. "abc" keeps parseNumber's reason, 0
    // and -5 are less than 1, and 5000 is more than one read carries. 1990 passes and is left to
    // the library.
    const std::optional<long long> count = parseNumber(settings.countText, 1, kMaxCount, reason);
    const std::optional<WrittenNumber> number = readNumber(settings.countText);
    if (count)
        return count;
    if (!number)
        error = "COUNT: " + reason;
    else if (number->minus || number->magnitude < 1)
        error = "COUNT: '" + settings.countText + "' is less than 1";
    else
        error = "COUNT: '" + settings.countText + "' is more than one read of " + calls.name + " type " +
                std::to_string(settings.type) + " carries (at most " +
                (isBitType(calls.family, settings.type) ? std::to_string(kMerrowReadBits) + " bits"
                                                        : std::to_string(kMerrowReadRegisters) + " registers") +
                ")";
    return std::nullopt;
}

int runSoftRead(const FamilyCalls& calls, SoftSettings settings, const Shared& shared)
{
    std::string error;
    if (!checkRun(calls, settings, error)) {
        printError(error);
        return kExitUsage;
    }
    const std::optional<long long> asked = softReadCount(calls, settings, error);
    if (!asked) {
        printError(error);
        return kExitUsage;
    }
    settings.count = *asked;
    const SoftShape shape = shapeOf(calls, settings);
    const int count = static_cast<int>(settings.count);
    // Merrow counts registers, two per 32-bit value, except for the pair type.
    const int libraryCount = shape.wide && !shape.pairs ? 2 * count : count;

    // Opened only after the typed text has passed its checks. The call below finds the link by the
    // same connection number, since it takes no other handle.
    const OpenedLink opened = openLink(Library::Merrow, shared.connection);
    if (!opened.link)
        return opened.failure;
    // Sized by count and not by libraryCount, because readBuffer does its own doubling. The
    // library gets a bare pointer, so room and count must agree: 3 values of a 32-bit view are 6
    // registers to the library and 3 slots of 4 bytes here.
    SoftBuffer buffer = readBuffer(shape, count);
    const SoftCall call = shape.bits ? calls.read : readCallFor(calls, shape.view);
    const int start = static_cast<int>(settings.start);
    // A result of 0 is a failure. It returns before any row is built, so the zeros the buffer
    // began with are not shown as values read.
    if (!call(settings.type, start, libraryCount, buffer.data(shape), shared.connection.conn))
        return reportCallFailure(lastCallFailure("read " + runText(calls, settings, count)), shared.output.json);
    printSoftRead(calls, settings, shared, shape, readRows(calls, settings, shape, buffer, count));
    return kExitSuccess;
}

// The values typed, as Merrow's call for the view takes them, or nothing,
// with the usage error printed.
std::optional<SoftBuffer> encodedWrite(const FamilyCalls& calls, const SoftSettings& settings, const SoftShape& shape)
{
    SoftBuffer buffer;
    std::string error;
    for (const std::string& text : settings.values) {
        if (shape.bits) {
            const std::optional<bool> bit = parseBit(text);
            if (!bit) {
                printError("VALUE: '" + text + "' is not a bit value (0, 1, off or on)");
                return std::nullopt;
            }
            buffer.bits.push_back(*bit ? 1 : 0);
        } else if (!encodeValue(text, shape.view, WordOrder::LowFirst, buffer.registers, error)) {
            printError("VALUE: " + error);
            return std::nullopt;
        }
    }
    // Half an element cannot be sent: 3 values would be one element and a half, and the division
    // by 2 in runSoftWrite would round that down to 1. A 32-bit view fills two registers with each
    // value, so it needs no such test.
    if (shape.pairs && !shape.wide && buffer.registers.size() % 2 != 0) {
        printError("VALUE: " + std::string(calls.name) + " type " + std::to_string(settings.type) +
                   " takes two registers per element: give an even number of 16-bit values");
        return std::nullopt;
    }
    if (shape.view == View::Int32)
        buffer.int32s = nativeValues<std::int32_t>(buffer.registers);
    if (shape.view == View::UInt32)
        buffer.uint32s = nativeValues<std::uint32_t>(buffer.registers);
    if (shape.view == View::Float)
        buffer.floats = nativeValues<float>(buffer.registers);
    return buffer;
}

// What a write sent, as numbers in its view: the values a read of the same
// elements gives back.
nlohmann::json writtenValues(const SoftShape& shape, const SoftBuffer& buffer)
{
    nlohmann::json values = nlohmann::json::array();
    if (shape.bits) {
        for (std::uint8_t bit : buffer.bits)
            values.push_back(bit ? 1 : 0);
        return values;
    }
    // Taken from the encoded registers and not from the typed text, so the output shows what was
    // sent, after any rounding to a float.
    for (const Value& value : decodeRegisters(buffer.registers, shape.view, WordOrder::LowFirst))
        values.push_back(value.isFloat ? nlohmann::json(jsonReal(value)) : nlohmann::json(value.integer));
    return values;
}

void printSoftWritten(const FamilyCalls& calls, const SoftSettings& settings, const Shared& shared,
                      const SoftShape& shape, const SoftBuffer& buffer)
{
    if (shared.output.json) {
        nlohmann::json document = runDocument(calls, settings, shared, shape);
        // Counts the values typed: 4 values for the pair type in a 16-bit view are 4 here, though
        // the library was given 2 elements.
        document["written"] = settings.values.size();
        document["values"] = writtenValues(shape, buffer);
        printJson(document);
        return;
    }
    const bool one = settings.values.size() == 1;
    const std::string what =
        shape.bits ? (one ? "bit" : "bits") : std::string(viewName(shape.view)) + (one ? " value" : " values");
    std::printf("wrote %zu %s of %s type %d from %lld at %s\n", settings.values.size(), what.c_str(), calls.name,
                settings.type, settings.start, describeEndpoint(shared.connection).c_str());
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
    const SoftShape shape = shapeOf(calls, settings);
    std::optional<SoftBuffer> buffer = encodedWrite(calls, settings, shape);
    if (!buffer)
        return kExitUsage;
    // Merrow counts registers, except elements for the pair type.
    const std::size_t registers = buffer->registers.size();
    // Three values of a 32-bit view are 6 registers and count as 6, or as 3 elements for the pair
    // type. Four 16-bit values count as 4, or as 2 elements.
    const int libraryCount = static_cast<int>(shape.bits    ? buffer->bits.size()
                                              : shape.pairs ? registers / 2
                                                            : registers);

    const OpenedLink opened = openLink(Library::Merrow, shared.connection);
    if (!opened.link)
        return opened.failure;
    const SoftCall call = shape.bits ? calls.write : writeCallFor(calls, shape.view);
    const int start = static_cast<int>(settings.start);
    if (!call(settings.type, start, libraryCount, buffer->data(shape), shared.connection.conn)) {
        const long long count = static_cast<long long>(settings.values.size());
        return reportCallFailure(lastCallFailure("write " + runText(calls, settings, count)), shared.output.json);
    }
    printSoftWritten(calls, settings, shared, shape, *buffer);
    return kExitSuccess;
}

// The callbacks keep a reference to calls and run after this function has returned, so calls must
// be an object that lives on, as the two tables at namespace scope do.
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
    // Kept as text without a number check, so that softReadCount can name the limit of the type
    // when the count is too large; the type name still shows INT in the help.
    read->add_option("count", readSettings->countText,
                     "number of elements, or of values under --int32, --uint32 and --float (default 1)")
        ->type_name("INT");
    // The false leaves out the word order option, since these commands encode and decode low half
    // first throughout.
    addViewOptions(*read, readSettings->view, false);
    addConnectionOptions(*read, shared.connection);
    addOutputOptions(*read, shared.output, false);
    read->footer(types);
    read->callback(
        [&calls, readSettings, &shared, &exitCode] { exitCode = runSoftRead(calls, *readSettings, shared); });

    auto writeSettings = std::make_shared<SoftSettings>();
    CLI::App* write = family->add_subcommand("write", std::string("write ") + calls.name + " soft elements");
    write->add_option("type", writeSettings->type, "element type")->transform(numberIn(0, kLargestElement))->required();
    write->add_option("start", writeSettings->startText, "first element number, as the family writes it")->required();
    write
        ->add_option("values", writeSettings->values,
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

// The two calls differ only in table and texts. A further family takes a table of its own, and its
// types must be known to isBitType, isOctalType and isRegisterPairType, which decide how a run is
// read and counted.
void addSoftElementCommands(CLI::App& app, Shared& shared, int& exitCode)
{
    addFamily(app, kVorn, "read and write soft elements of Vorn PLCs",
              "Vorn element types: bits 32, 33 (octal numbers 0-377, digits 0-7: 017 and 17 are both octal 17), 34, "
              "35, 36, 38, 42; 16-bit registers 37, 39, "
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
