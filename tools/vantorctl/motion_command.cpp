/*
 * Adds the motion subcommand, which turns a coil number and ADDR=VALUE texts into one
 * WriteMotionCmd call and prints what was sent. The parser fills MotionSettings, and the callback
 * starts runMotion, which has plannedMotion check and convert everything before a link is opened,
 * so a usage error sends nothing. Addresses are converted to the library's numbering during
 * planning; the printed rows convert them back, while the JSON output keeps the library's
 * numbering.
 */
#include "motion_command.h"

#include "addressing.h"
#include "assignments.h"
#include "exit_codes.h"
#include "failure.h"
#include "link.h"
#include "options.h"
#include "output.h"
#include "vantor/vantor.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorctl {

namespace {

// The largest motion command the library sends: 17 + 8 x 61 bytes fill its
// request buffer.
constexpr std::size_t kMaxMotionValues = 61;

struct MotionSettings {
    long long bit = -1;
    std::vector<std::string> assignments;
};

// A motion command as the library takes it: the coil, and each 32-bit value
// with the address of its low half and the number as it was typed.
struct MotionCommand {
    int bit = 0;
    // The three lists run in parallel: entry i of each belongs to the same assignment. They must
    // grow together, because the library call gets a single count for values and addresses.
    std::vector<int> values;
    std::vector<unsigned short> addresses;
    std::vector<long long> typed;
};

// The command the settings ask for, or nothing, with the usage error printed.
std::optional<MotionCommand> plannedMotion(const MotionSettings& settings, bool oneBased)
{
    MotionCommand command;
    std::string error;
    const std::optional<int> bit = libraryAddress(settings.bit, 1, oneBased, error);
    if (!bit) {
        printError("--bit: " + error);
        return std::nullopt;
    }
    command.bit = *bit;
    // Refused before any text is parsed. An empty list passes, and the command then carries the
    // coil alone.
    if (settings.assignments.size() > kMaxMotionValues) {
        printError("ADDR=VALUE: a motion command takes at most " + std::to_string(kMaxMotionValues) + " values");
        return std::nullopt;
    }
    for (const std::string& text : settings.assignments) {
        // Both steps report through the same error string, and the address step runs only when the
        // parse succeeded, so the string holds the message of the step that failed.
        const std::optional<Assignment> assignment = parseAssignment(text, kLowest32, kHighest32, error);
        // Each value takes the register at ADDR (low half) and the one after it.
        const std::optional<int> address =
            assignment ? libraryAddress(assignment->address, 2, oneBased, error) : std::nullopt;
        // Catches a failed parse as well as a refused address; the typed text is quoted only in
        // the second case.
        if (!address) {
            printError("ADDR=VALUE: " + (assignment ? "'" + text + "': " : std::string()) + error);
            return std::nullopt;
        }
        // Going through uint32_t keeps the 32-bit pattern: 4294967295 is sent as -1, and -1 stays
        // -1.
        command.values.push_back(static_cast<int>(static_cast<std::uint32_t>(assignment->value)));
        command.addresses.push_back(static_cast<unsigned short>(*address));
        command.typed.push_back(assignment->value);
    }
    return command;
}

// What was sent: each register pair with its value (and the number typed,
// where the two differ), and the coil.
void printSent(const MotionCommand& command, const Shared& shared)
{
    const ConnectionOptions& connection = shared.connection;
    const bool oneBased = shared.output.oneBased;
    // JSON lists the converted values twice, paired with their addresses and as a plain list; the
    // typed numbers are left out.
    if (shared.output.json) {
        nlohmann::json sent = nlohmann::json::array();
        for (std::size_t i = 0; i < command.values.size(); ++i)
            sent.push_back({{"address", command.addresses[i]}, {"value", command.values[i]}});
        printJson({{"host", connection.host},
                   {"port", connection.port},
                   {"bit", command.bit},
                   {"writes", sent},
                   {"values", command.values}});
        return;
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t i = 0; i < command.values.size(); ++i) {
        const int low = command.addresses[i];
        std::string text = std::to_string(command.values[i]);
        // Typing 4294967295 shows "-1 (4294967295)"; a number that fits a signed int is shown
        // once.
        if (command.typed[i] != command.values[i])
            text += " (" + std::to_string(command.typed[i]) + ")";
        rows.emplace_back("[" + std::to_string(userAddress(low, oneBased)) + "-" +
                              std::to_string(userAddress(low + 1, oneBased)) + "]",
                          text);
    }
    // Always "on", since the command has no setting for turning the coil off.
    rows.emplace_back("coil [" + std::to_string(userAddress(command.bit, oneBased)) + "]", "on");
    printRows("sent motion command to " + describeEndpoint(connection) + " (" + (oneBased ? "1-based" : "0-based") +
                  "), int32 low half first",
              rows);
}

int runMotion(const MotionSettings& settings, const Shared& shared)
{
    // Planning, opening, sending and printing run in this order, and each failure returns its own
    // exit code before the next step.
    std::optional<MotionCommand> command = plannedMotion(settings, shared.output.oneBased);
    if (!command)
        return kExitUsage;
    // The motion command does not reconnect a closed row: the link opens it.
    const OpenedLink opened = openLink(Library::Vantor, shared.connection);
    if (!opened.link)
        return opened.failure;
    const std::size_t count = command->values.size();
    const std::string action = "motion command of " + std::to_string(count) + (count == 1 ? " value" : " values");
    // The cast of the count loses nothing, as plannedMotion has capped it at 61. The failure is
    // fetched right after the call that caused it, and printSent runs only after success.
    if (!WriteMotionCmd(command->values.data(), command->addresses.data(), static_cast<unsigned short>(count),
                        static_cast<unsigned short>(command->bit), shared.connection.conn))
        return reportCallFailure(lastCallFailure(action), shared.output.json);
    printSent(*command, shared);
    return kExitSuccess;
}

} // namespace

void addMotionCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    // Shared ownership, because the callback runs after this function has returned and its copy of
    // the pointer keeps the settings alive. shared and exitCode are captured by reference, so they
    // must outlive the parse.
    auto settings = std::make_shared<MotionSettings>();
    CLI::App* motion =
        app.add_subcommand("motion", "send the motion command: 32-bit values and one bit on, in one request");
    // A first range check only. The one that depends on --one-based waits for plannedMotion, since
    // that flag may come later on the command line.
    motion->add_option("--bit", settings->bit, "the coil the command turns on (0-based unless --one-based)")
        ->transform(numberIn(0, kAddressCount))
        ->required();
    motion->add_option("writes", settings->assignments,
                       "ADDR=VALUE, up to 61: a 32-bit VALUE (-2147483648 to 4294967295, or 0x...) to holding "
                       "register ADDR (its low half) and ADDR+1 (its high half)");
    addConnectionOptions(*motion, shared.connection);
    addOutputOptions(*motion, shared.output, true);
    motion->footer(
        "One request (code 0x62, unit 1) carries every value and the bit. The registers read back as\n"
        "mbpoll -t 4:int shows them (low half first, no -B); addresses count\n"
        "from 0 unless --one-based, as mbpoll -r counts from 1.");
    motion->callback([settings, &shared, &exitCode] { exitCode = runMotion(*settings, shared); });
}

} // namespace vantorctl
