/*
 * Prints the commands' results: rows and JSON on standard output, messages on standard error, each
 * flushed as soon as it is written. Two variables remember whether an error document went out and
 * what the last message was, so that the main program can ask for both at the end.
 */
#include "output.h"

#include "exit_codes.h"

#include "vantor/platform/programs/local_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vantorctl {

namespace {

// One run of the program is one thread's: the main program asks at the end.
bool documentPrinted = false;
std::string lastMessage;

} // namespace

std::string timestampNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder by 1000 is the part within the second: 1717243201250 gives 250, printed as
    // .250.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    vantor::platform::programs::localCalendarTime(seconds, local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Appends where strftime stopped, so the 19 characters of date and time grow to 23.
    std::snprintf(text + length, sizeof text - length, ".%03lld", static_cast<long long>(millis));
    return text;
}

void printJson(const nlohmann::json& document)
{
    std::printf("%s\n", document.dump().c_str());
    std::fflush(stdout);
}

void printRows(const std::string& heading, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::printf("%s\n", heading.c_str());
    for (const auto& [label, value] : rows)
        std::printf("%-*s  %s\n", static_cast<int>(width), label.c_str(), value.c_str());
    std::fflush(stdout);
}

void printErrorDocument(int exitCode, const std::string& text, const std::string& time)
{
    // This goes to standard output only; the line on standard error takes a printError call of its
    // own.
    nlohmann::json document = {{"error", {{"kind", exitKindName(exitCode)}, {"text", text}, {"exit", exitCode}}}};
    if (!time.empty())
        document["time"] = time;
    printJson(document);
    documentPrinted = true;
}

bool errorDocumentPrinted() { return documentPrinted; }

std::string lastErrorMessage() { return lastMessage; }

void printError(const std::string& message)
{
    // Only the latest message is kept; a second call replaces the first.
    lastMessage = message;
    std::fprintf(stderr, "vantorctl: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace vantorctl
