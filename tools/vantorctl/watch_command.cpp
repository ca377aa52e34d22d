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
#include "watch_link.h"
#include "watch_screen.h"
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
// The worker's private codes go to unit 1; the direct read asks the same unit.
constexpr int kWorkerUnit = 1;
// Under --json the documents are the refreshes; a worker that never started
// is told on standard error alone.
constexpr bool kRefreshesOnly = false;

// The options as typed. A `seconds` of 0 means no time limit, and `sets` holds unparsed REG=VALUE
// text until parsedSets reads it.
struct WatchSettings {
    int mode = 0;
    int axes = 0; // 0: every axis of the mode
    double seconds = 0;
    int intervalMs = 200;
    std::vector<std::string> sets;
};

// One copy of both images, or why there is none.
struct Snapshot {
    // Both are complete only while `failure` is empty; when the Y copy fails, `main` is already
    // filled but is not shown.
    std::vector<std::uint8_t> main, y;
    std::string failure;
};

// Copies one image, the axis image for y = 0 and the Y image for y = 1. On false, `failure` holds
// the reason and `image` must not be used.
bool copyImage(int conn, int y, int expected, std::vector<std::uint8_t>& image, std::string& failure)
{
    // A null buffer of length 0 asks for the size alone, which is checked before anything is
    // allocated.
    const int size = CopyPlcDataFromLocalBuf(conn, y, nullptr, 0);
    if (size <= 0) {
        failure = "no image: " + failureReason();
        return false;
    }
    // The registers are found by offsets computed from the layout, so an image of another size
    // would be read at the wrong places or past its end.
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
    // The Y image is tried only after the axis image succeeded, so `failure` keeps the first
    // reason. They are two separate copies, and the worker may exchange data between them.
    if (copyImage(conn, 0, imageBytes(layout.axes), snapshot.main, snapshot.failure))
        copyImage(conn, 1, imageBytes(layout.y), snapshot.y, snapshot.failure);
    return snapshot;
}

// The first axis block read straight from the device with function 3 on the
// watch's own row (reconnected by the call when it is closed): its registers,
// or why the device gave none.
std::string readFirstBlock(const ConnectionOptions& connection, const ImageLayout& layout,
                           std::vector<std::uint16_t>& registers)
{
    const ImageBlock& block = layout.axes.front();
    constexpr int kDataStart = 9;
    std::vector<unsigned char> answer(static_cast<std::size_t>(kDataStart + 2 * block.registers), 0);
    int received = 0;
    if (!mbtcpfcn03(connection.conn, kWorkerUnit, block.address, block.registers, answer.data(), &received)) {
        const int kind = VANTOR_ERROR_KIND(mbtcpLastError());
        const bool connect = kind == VANTOR_E_CONNECT_REFUSED || kind == VANTOR_E_CONNECT_TIMEOUT;
        return (connect ? "cannot connect to " : "no valid answer from ") + describeEndpoint(connection) + " (" +
               failureReason() + ")";
    }
    registers.clear();
    for (int i = 0; i < block.registers; ++i)
        registers.push_back(static_cast<std::uint16_t>(answer[static_cast<std::size_t>(kDataStart + 2 * i)] << 8 |
                                                       answer[static_cast<std::size_t>(kDataStart + 2 * i + 1)]));
    return {};
}

bool sameAsTrusted(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& trusted)
{
    if (!trusted.empty())
        return image == trusted;
    for (std::uint8_t byte : image)
        if (byte != 0)
            return false;
    return true;
}

// What one refresh learned of the device and the image; `trusted` is the
// image of the last live refresh (none: the zeros of a new image).
RefreshFacts refreshFacts(const ConnectionOptions& connection, const ImageLayout& layout, const Snapshot& snapshot,
                          const std::vector<std::uint8_t>& trustedMain, const std::vector<std::uint8_t>& trustedY)
{
    RefreshFacts facts;
    std::vector<std::uint16_t> device;
    facts.readFailure = readFirstBlock(connection, layout, device);
    facts.imageFailure = snapshot.failure;
    if (!facts.readFailure.empty() || !facts.imageFailure.empty())
        return facts;
    facts.imageAgrees = true;
    for (std::size_t i = 0; i < device.size(); ++i)
        facts.imageAgrees =
            facts.imageAgrees && imageRegister(snapshot.main, layout.axes, 0, static_cast<int>(i)) == device[i];
    bool data = false;
    for (std::uint16_t value : device)
        data = data || value != 0;
    facts.agreesOnData = facts.imageAgrees && data;
    facts.imageMoved = !sameAsTrusted(snapshot.main, trustedMain) || !sameAsTrusted(snapshot.y, trustedY);
    return facts;
}

// Lists every register of the block, unlike the screen, which stops at a fixed number of columns.
nlohmann::json registersJson(const std::vector<std::uint8_t>& image, const std::vector<ImageBlock>& blocks, int block)
{
    nlohmann::json registers = nlohmann::json::array();
    for (int offset = 0; offset < blocks[static_cast<std::size_t>(block)].registers; ++offset)
        registers.push_back(imageRegister(image, blocks, block, offset));
    return registers;
}

// A refresh under --json: the link and, while it is live, the image.
nlohmann::json refreshJson(const Snapshot& snapshot, const ImageLayout& layout, int axes,
                           const std::vector<QueuedWrite>& writes, const LinkState& link, int refresh)
{
    nlohmann::json document = {
        {"time", timestampNow()}, {"refresh", refresh}, {"link", link.reason}, {"since", link.since}};
    if (link.kind != LinkKind::Live)
        return document;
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
        // parseAssignment is given limits for 16-bit values, so the register address is checked
        // here. This case sets `error` while `set` still has a value, which is why the next test
        // looks at both.
        if (set && (set->address < 0 || set->address > 0xFFFF))
            error = "'" + text + "': REG is a register address from 0 to 65535";
        if (!set || !error.empty()) {
            printError("--set: " + error);
            return std::nullopt;
        }
        // The mask stores a negative as its register word: 100=-1 is queued, and later shown, as
        // 65535.
        writes.push_back({static_cast<int>(set->address), static_cast<int>(set->value & 0xFFFF)});
    }
    return writes;
}

// Starts the worker on the peer at `address` (dotted numbers); gives the
// exit code of the call that failed, if one did. The queued writes wait for
// the first live refresh: the queue refuses them while the link is down.
int startWorker(const std::string& address, const WatchSettings& settings, const ConnectionOptions& connection)
{
    // The worker's receive wait is its own row's, set before it connects.
    mbtcpSetDelay(connection.conn + kWorkerRowOffset, libraryDelay(connection));
    std::uint32_t networkOrder = 0;
    if (!vantor::platform::programs::ipv4NetworkOrder(address, networkOrder)) {
        printError("--host: '" + address + "' is no IPv4 address in numbers");
        return kExitUsage;
    }
    if (!StartApiExProcess(connection.conn, connection.port, static_cast<int>(networkOrder), settings.mode))
        return reportCallFailure(lastCallFailure("start the worker"), kRefreshesOnly);
    return kExitSuccess;
}

int queueWrites(const std::vector<QueuedWrite>& writes, const ConnectionOptions& connection)
{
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
    // The two references point at data that runWatch keeps for the whole refresh loop; a WatchView
    // must not outlive it.
    const ImageLayout& layout;
    int axes;
    const std::vector<QueuedWrite>& writes;
    std::string heading;
};

// The time of day of a timestamp, for the screen's heading.
std::string timeOfDay(const std::string& timestamp)
{
    const std::size_t space = timestamp.find(' ');
    return space == std::string::npos ? timestamp : timestamp.substr(space + 1);
}

// One refresh: a JSON document under --json, where there is no screen, or
// the block on the screen redrawn.
void showRefresh(const Snapshot& snapshot, const WatchView& view, const LinkState& link, int refresh, LiveBlock* screen)
{
    if (!screen) {
        printJson(refreshJson(snapshot, view.layout, view.axes, view.writes, link, refresh));
        return;
    }
    const std::string heading =
        view.heading + ", refresh " + std::to_string(refresh) + " at " + timeOfDay(timestampNow());
    screen->show(watchScreen({view.layout, view.axes, view.writes, heading, link, snapshot.main, snapshot.y}));
}

// How the refreshes went, for the exit code.
struct RunCount {
    int refreshes = 0, live = 0, down = 0;
    LinkState last;
    LinkState lastDown;
};

// The exit code of the run: no live refresh, or a refresh with the link
// down, makes it a failed exchange, said once at the end.
int runOutcome(const RunCount& count, bool json)
{
    std::string message;
    if (count.live == 0)
        message = "no refresh showed the device's image (" + std::to_string(count.refreshes) +
                  " refreshes; the link: " + count.last.reason + ", since " + count.last.since + ")";
    else if (count.down > 0)
        message = "the link was down in " + std::to_string(count.down) + " of " + std::to_string(count.refreshes) +
                  " refreshes (last: " + count.lastDown.reason + ", since " + count.lastDown.since + ")";
    if (message.empty())
        return kExitSuccess;
    return reportCallFailure({kExitExchangeFailed, message}, json);
}

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Refreshes until interrupted or for --seconds.
int showRefreshes(const WatchSettings& settings, const Shared& shared, const WatchView& view)
{
    catchInterrupt();
    const auto start = std::chrono::steady_clock::now();
    const auto length = std::chrono::duration<double>(settings.seconds);
    std::unique_ptr<LiveBlock> screen = shared.output.json ? nullptr : std::make_unique<LiveBlock>();
    RunCount count;
    LinkState link;
    std::vector<std::uint8_t> trustedMain, trustedY;
    bool writesQueued = view.writes.empty();
    for (;;) {
        const Snapshot snapshot = takeSnapshot(shared.connection.conn, view.layout);
        link = nextLinkState(link, refreshFacts(shared.connection, view.layout, snapshot, trustedMain, trustedY),
                             timestampNow(), millisecondsSince(start));
        ++count.refreshes;
        if (link.kind == LinkKind::Live) {
            ++count.live;
            trustedMain = snapshot.main;
            trustedY = snapshot.y;
        } else if (link.kind == LinkKind::Down) {
            ++count.down;
            count.lastDown = link;
        }
        count.last = link;
        showRefresh(snapshot, view, link, count.refreshes, screen.get());
        if (!writesQueued && link.kind == LinkKind::Live) {
            writesQueued = true;
            if (const int queued = queueWrites(view.writes, shared.connection); queued != kExitSuccess)
                return queued;
        }
        if (settings.seconds > 0 && std::chrono::steady_clock::now() - start >= length)
            break;
        if (!pauseUnlessInterrupted(std::chrono::milliseconds(settings.intervalMs)))
            break;
    }
    screen.reset();
    return runOutcome(count, shared.output.json);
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
    std::string error;
    const std::optional<std::string> address = resolvedHost(connection.host, error);
    if (!address) {
        printError(error);
        return kExitUsage;
    }
    // The image calls answer only while the caller's own row is open, and
    // while some connect has raised the library's connected flag. A device
    // that refuses now may accept later: the direct read of every refresh
    // connects the row again, and the screen says why it is down meanwhile.
    const Link link(Library::Vantor, connection, *address);
    const int started = startWorker(*address, settings, connection);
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
                      "REG=VALUE: queue a 16-bit write (SetWord) once the link is ok; its register is shown "
                      "as the image has it (repeatable)");
    addConnectionOptions(*watch, shared.connection);
    addOutputOptions(*watch, shared.output, false);
    watch->footer(
        "The worker has a connection of its own (row --conn + 255) and reads the axis and Y registers back to\n"
        "back; the view copies its image (a copy never torn) every --interval. Each refresh also reads the first\n"
        "axis block with function 3 on connection --conn, unit 1: the status line says whether the link is ok,\n"
        "down (and why, since when) or up with the worker's first answer still to come; values are shown only\n"
        "while it is ok. Each axis line shows the block's first register address, its 32-bit position (the\n"
        "first two registers, low word first) and registers +2 to +7; when that does not fit 24 lines, the\n"
        "positions alone in three columns. On a terminal the lines are redrawn in place, elsewhere each\n"
        "refresh follows the last. --json prints one document per refresh with \"link\" (\"ok\" or why not)\n"
        "and, while ok, every register of each block. A run without one refresh with the link ok, or with a\n"
        "refresh with the link down, ends with exit code 1. --set writes are queued at the first refresh with\n"
        "the link ok. --delay is the worker's receive wait too (five reads an answer). Private codes go to\n"
        "unit 1.");
    watch->callback([settings, &shared, &exitCode] { exitCode = runWatch(*settings, shared); });
}

} // namespace vantorctl
