#include "watch_command.h"

#include "assignments.h"
#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "options.h"
#include "output.h"
#include "polling.h"
#include "screen.h"
#include "vantor/platform/programs/ipv4_text.h"
#include "vantor/vantor.h"
#include "worker_image.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

// The worker of connection n has row n + VANTOR_WORKER_ROW_OFFSET of the
// libraries' table.
constexpr int kWorkerRowOffset = VANTOR_WORKER_ROW_OFFSET;
// Raw registers shown after the position, from offset 2 of the block.
constexpr int kFirstRawOffset = 2;
constexpr int kRawShown = 6;
// Registers of each Y block shown on a line.
constexpr int kYShown = 8;
// Under --json the documents are the refreshes; a worker that never started
// is told on standard error alone.
constexpr bool kRefreshesOnly = false;

struct WatchSettings {
    int mode = 0;
    int axes = 0; // 0: every axis of the mode
    double seconds = 0;
    int intervalMs = 200;
    std::vector<std::string> sets;
};

struct QueuedWrite {
    int address;
    int value;
};

// One copy of both images, or why there is none.
struct Snapshot {
    std::vector<std::uint8_t> main, y;
    std::string failure;
};

bool copyImage(int conn, int y, int expected, std::vector<std::uint8_t>& image, std::string& failure)
{
    const int size = CopyPlcDataFromLocalBuf(conn, y, nullptr, 0);
    if (size <= 0) {
        failure = "no image: " + failureReason();
        return false;
    }
    if (size != expected) {
        failure = "the worker's " + std::string(y ? "Y image" : "image") + " has " + std::to_string(size) +
                  " bytes, not the " + std::to_string(expected) + " of its mode";
        return false;
    }
    image.assign(static_cast<std::size_t>(size), 0);
    if (CopyPlcDataFromLocalBuf(conn, y, image.data(), size) != size) {
        failure = "no image: " + failureReason();
        return false;
    }
    return true;
}

Snapshot takeSnapshot(int conn, const ImageLayout& layout)
{
    Snapshot snapshot;
    if (copyImage(conn, 0, imageBytes(layout.axes), snapshot.main, snapshot.failure))
        copyImage(conn, 1, imageBytes(layout.y), snapshot.y, snapshot.failure);
    return snapshot;
}

bool allZero(const std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t byte : bytes)
        if (byte != 0)
            return false;
    return true;
}

std::string formatted(const char* format, long long a, long long b, long long c)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::vector<std::string> screenLines(const Snapshot& snapshot, const ImageLayout& layout, int axes,
                                     const std::vector<QueuedWrite>& writes, const std::string& heading)
{
    std::vector<std::string> lines = {heading};
    std::string columns = "AXIS  ADDR     POSITION";
    for (int offset = kFirstRawOffset; offset < kFirstRawOffset + kRawShown; ++offset) {
        const std::string label = "+" + std::to_string(offset);
        columns += std::string(2 + 5 - label.size(), ' ') + label;
    }
    lines.push_back(columns);
    const bool shown = snapshot.failure.empty();
    for (int axis = 0; axis < axes; ++axis) {
        const ImageBlock& block = layout.axes[static_cast<std::size_t>(axis)];
        std::string line = formatted("%4lld  %4lld  %11lld", axis, block.address,
                                     shown ? axisPosition(snapshot.main, layout.axes, axis) : 0);
        for (int offset = kFirstRawOffset; offset < kFirstRawOffset + kRawShown; ++offset)
            line += formatted("  %5lld", shown ? imageRegister(snapshot.main, layout.axes, axis, offset) : 0, 0, 0);
        lines.push_back(shown ? line : line.substr(0, 10) + "  -");
    }
    for (std::size_t block = 0; block < layout.y.size(); ++block) {
        std::string line = formatted("Y     %4lld ", layout.y[block].address, 0, 0);
        for (int offset = 0; offset < kYShown && shown; ++offset)
            line += formatted(" %5lld", imageRegister(snapshot.y, layout.y, static_cast<int>(block), offset), 0, 0);
        lines.push_back(shown ? line : line + " -");
    }
    for (const QueuedWrite& write : writes) {
        const std::optional<std::uint16_t> now =
            shown ? registerAt(snapshot.main, snapshot.y, layout, write.address) : std::nullopt;
        lines.push_back("[" + std::to_string(write.address) + "]  " +
                        (now ? std::to_string(*now) : std::string(shown ? "not in the image" : "-")) + "  (set " +
                        std::to_string(write.value) + ")");
    }
    if (!shown)
        lines.push_back(snapshot.failure);
    else if (allZero(snapshot.main) && allZero(snapshot.y))
        lines.push_back("all zero so far: the worker's first exchange comes a second after its start");
    else
        lines.push_back("Ctrl-C ends");
    return lines;
}

nlohmann::json registersJson(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block)
{
    nlohmann::json registers = nlohmann::json::array();
    for (int offset = 0; offset < blocks[static_cast<std::size_t>(block)].registers; ++offset)
        registers.push_back(imageRegister(image, blocks, block, offset));
    return registers;
}

nlohmann::json refreshJson(const Snapshot& snapshot, const ImageLayout& layout, int axes,
                           const std::vector<QueuedWrite>& writes)
{
    nlohmann::json document = {{"time", timestampNow()}};
    nlohmann::json axisList = nlohmann::json::array();
    for (int axis = 0; axis < axes; ++axis)
        axisList.push_back({{"axis", axis},
                            {"address", layout.axes[static_cast<std::size_t>(axis)].address},
                            {"position", axisPosition(snapshot.main, layout.axes, axis)},
                            {"registers", registersJson(snapshot.main, layout.axes, axis)}});
    nlohmann::json yList = nlohmann::json::array();
    for (std::size_t block = 0; block < layout.y.size(); ++block)
        yList.push_back({{"address", layout.y[block].address},
                         {"registers", registersJson(snapshot.y, layout.y, static_cast<int>(block))}});
    nlohmann::json setList = nlohmann::json::array();
    for (const QueuedWrite& write : writes) {
        const std::optional<std::uint16_t> now = registerAt(snapshot.main, snapshot.y, layout, write.address);
        setList.push_back({{"address", write.address},
                           {"value", write.value},
                           {"image", now ? nlohmann::json(*now) : nlohmann::json(nullptr)}});
    }
    document["axes"] = axisList;
    document["y"] = yList;
    document["set"] = setList;
    return document;
}

// The --set writes, or nothing, with the usage error printed.
std::optional<std::vector<QueuedWrite>> parsedSets(const WatchSettings& settings)
{
    std::vector<QueuedWrite> writes;
    std::string error;
    for (const std::string& text : settings.sets) {
        const std::optional<Assignment> set = parseAssignment(text, kLowest16, kHighest16, error);
        if (set && (set->address < 0 || set->address > 0xFFFF))
            error = "'" + text + "': REG is a register address from 0 to 65535";
        if (!set || !error.empty()) {
            printError("--set: " + error);
            return std::nullopt;
        }
        writes.push_back({static_cast<int>(set->address), static_cast<int>(set->value & 0xFFFF)});
    }
    return writes;
}

// Starts the worker on the open link's peer and queues the writes; gives
// the exit code of the first call that failed, if one did.
int startWorker(const OpenedLink& opened, const WatchSettings& settings, const std::vector<QueuedWrite>& writes,
                const ConnectionOptions& connection)
{
    // The worker's receive wait is its own row's, set before it connects.
    mbtcpSetDelay(connection.conn + kWorkerRowOffset, libraryDelay(connection));
    std::uint32_t address = 0;
    if (!vantor::platform::programs::ipv4NetworkOrder(opened.address, address)) {
        printError("--host: '" + opened.address + "' is no IPv4 address in numbers");
        return kExitUsage;
    }
    if (!StartApiExProcess(connection.conn, connection.port, static_cast<int>(address), settings.mode))
        return reportCallFailure(lastCallFailure("start the worker"), kRefreshesOnly);
    for (const QueuedWrite& write : writes) {
        const std::string action =
            "queue the write " + std::to_string(write.address) + "=" + std::to_string(write.value);
        if (!SetWord(connection.conn, write.address, write.value))
            return reportCallFailure(lastCallFailure(action), kRefreshesOnly);
    }
    return kExitSuccess;
}

// What one refresh shows of the worker's image.
struct WatchView {
    const ImageLayout& layout;
    int axes;
    const std::vector<QueuedWrite>& writes;
    std::string heading;
};

// One refresh: a JSON document under --json, where there is no screen, or
// the block on the screen redrawn.
void showRefresh(const Snapshot& snapshot, const WatchView& view, int refresh, LiveBlock* screen)
{
    if (!screen) {
        nlohmann::json document =
            snapshot.failure.empty()
                ? refreshJson(snapshot, view.layout, view.axes, view.writes)
                : nlohmann::json{{"time", timestampNow()}, {"error", snapshot.failure}, {"exit", kExitExchangeFailed}};
        document["refresh"] = refresh;
        printJson(document);
        return;
    }
    screen->show(screenLines(snapshot, view.layout, view.axes, view.writes,
                             view.heading + "  " + timestampNow() + "  refresh " + std::to_string(refresh)));
}

// Refreshes until interrupted or for --seconds; a refresh without an image
// makes it a failed exchange, said once at the end.
int showRefreshes(const WatchSettings& settings, const Shared& shared, const WatchView& view)
{
    catchInterrupt();
    const auto start = std::chrono::steady_clock::now();
    const auto length = std::chrono::duration<double>(settings.seconds);
    std::unique_ptr<LiveBlock> screen = shared.output.json ? nullptr : std::make_unique<LiveBlock>();
    int refreshes = 0, failed = 0;
    std::string lastFailure;
    for (;;) {
        const Snapshot snapshot = takeSnapshot(shared.connection.conn, view.layout);
        ++refreshes;
        if (!snapshot.failure.empty()) {
            ++failed;
            lastFailure = snapshot.failure;
        }
        showRefresh(snapshot, view, refreshes, screen.get());
        if (settings.seconds > 0 && std::chrono::steady_clock::now() - start >= length)
            break;
        if (!pauseUnlessInterrupted(std::chrono::milliseconds(settings.intervalMs)))
            break;
    }
    screen.reset();
    if (failed == 0)
        return kExitSuccess;
    printError("the image was not there in " + std::to_string(failed) + " of " + std::to_string(refreshes) +
               " refreshes (last: " + lastFailure + ")");
    return kExitExchangeFailed;
}

int runWatch(const WatchSettings& settings, const Shared& shared)
{
    const ImageLayout& layout = imageLayout(settings.mode);
    const int axisCount = static_cast<int>(layout.axes.size());
    if (settings.axes > axisCount) {
        printError("--axes: mode " + std::to_string(settings.mode) + " has " + std::to_string(axisCount) + " axes");
        return kExitUsage;
    }
    const std::optional<std::vector<QueuedWrite>> writes = parsedSets(settings);
    if (!writes)
        return kExitUsage;
    const ConnectionOptions& connection = shared.connection;
    // The image calls answer only while the caller's own row is open, and
    // while some connect has raised the library's connected flag.
    const OpenedLink opened = openLink(Library::Vantor, connection);
    if (!opened.link)
        return opened.failure;
    const int started = startWorker(opened, settings, *writes, connection);
    if (started != kExitSuccess)
        return started;
    const WatchView view{layout, settings.axes > 0 ? settings.axes : axisCount, *writes,
                         "worker of connection " + std::to_string(connection.conn) + " at " +
                             describeEndpoint(connection) + ", mode " + std::to_string(settings.mode)};
    return showRefreshes(settings, shared, view);
}

} // namespace

void addWatchCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<WatchSettings>();
    CLI::App* watch =
        app.add_subcommand("watch", "start a background worker and show its image live, one line per axis");
    watch
        ->add_option("--mode", settings->mode,
                     "0: 30 axis blocks of 25 registers from 5000, Y blocks 8000 and 9000 of 64; 1: 12 axis blocks "
                     "of 18, Y blocks 6000 and 6020 of 16")
        ->transform(numberIn(kFirstMode, kLastMode))
        ->capture_default_str();
    watch->add_option("--axes", settings->axes, "axis lines shown (default: every axis of the mode)")
        ->transform(numberIn(1, 30));
    watch->add_option("--seconds", settings->seconds, "stop after S seconds (default: run until Ctrl-C)")
        ->check(CLI::Range(0.001, 31536000.0));
    watch->add_option("--interval", settings->intervalMs, "milliseconds between refreshes")
        ->transform(numberIn(10, 3600000))
        ->capture_default_str();
    watch->add_option("--set", settings->sets,
                      "REG=VALUE: queue a 16-bit write (SetWord) once the worker runs; its register is shown "
                      "as the image has it (repeatable)");
    addConnectionOptions(*watch, shared.connection);
    addOutputOptions(*watch, shared.output, false);
    watch->footer(
        "The worker has a connection of its own (row --conn + 255) and reads the axis and Y registers back to\n"
        "back; the view copies its image (a copy never torn) every --interval. Each axis line shows the block's\n"
        "first register address, its 32-bit position (the first two registers, low word first) and registers\n"
        "+2 to +7. On a terminal the lines are redrawn in place, elsewhere each refresh follows the last.\n"
        "--json prints one document per refresh, with every register of each block. --delay is the worker's\n"
        "receive wait too (five reads an answer). Private codes go to unit 1.");
    watch->callback([settings, &shared, &exitCode] { exitCode = runWatch(*settings, shared); });
}

} // namespace vantorctl
