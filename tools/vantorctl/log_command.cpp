#include "log_command.h"

#include "exit_codes.h"
#include "failure.h"
#include "log_parser.h"
#include "output.h"
#include "polling.h"
#include "vantor/platform/programs/library_log.h"
#include "vantor/platform/programs/text_encoding.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace vantorctl {

namespace {

// How often --follow looks at the file.
constexpr std::chrono::milliseconds kFollowPoll{200};
// The width of the English column; longer lines push the original to the right.
constexpr std::size_t kEnglishWidth = 52;

struct LogSettings {
    std::string file;
    bool follow = false;
    std::size_t last = 0; // 0: every entry
};

// A missing counter or thread is written as null, so both keys are present in each entry; "frame"
// and its optional parts are left out instead.
nlohmann::json entryJson(const LogEntry& entry)
{
    nlohmann::json json = {{"time", entry.time}, {"original", entry.original}, {"english", entry.english}};
    json["counter"] = entry.counter ? nlohmann::json(*entry.counter) : nlohmann::json();
    json["thread"] = entry.thread ? nlohmann::json(*entry.thread) : nlohmann::json();
    if (entry.frame) {
        const FrameSummary& frame = *entry.frame;
        nlohmann::json summary = {{"direction", entry.kind == TextKind::SentDump ? "sent" : "received"},
                                  {"complete", frame.complete},
                                  {"values", frame.values}};
        // A negative function marks a frame whose header fields were not read, so transaction,
        // unit and function are omitted together.
        if (frame.function >= 0) {
            summary["transaction"] = frame.transaction;
            summary["unit"] = frame.unit;
            summary["function"] = frame.function;
        }
        if (frame.exception)
            summary["exception"] = *frame.exception;
        if (frame.address)
            summary["address"] = *frame.address;
        if (frame.count)
            summary["count"] = *frame.count;
        if (frame.tag)
            summary["tag"] = *frame.tag;
        json["frame"] = summary;
    }
    return json;
}

// Line feeds become spaces so that an entry of several lines stays on one table row; JSON output
// keeps them.
std::string oneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    return line;
}

void printHeading()
{
    std::printf("%-19s  %-8s  %-*s  %s\n", "TIME", "THREAD", static_cast<int>(kEnglishWidth), "MESSAGE", "ORIGINAL");
}

void printEntry(const LogEntry& entry, bool json)
{
    if (json) {
        printJson(entryJson(entry));
        return;
    }
    const std::string thread = entry.thread ? std::to_string(*entry.thread) : "-";
    const std::string english = entry.english.empty() ? "(not a text of the libraries)" : entry.english;
    std::printf("%-19s  %-8s  %-*s  %s\n", entry.time.empty() ? "(no time)" : entry.time.c_str(), thread.c_str(),
                static_cast<int>(kEnglishWidth), english.c_str(), oneLine(entry.original).c_str());
}

// The entries of log text as the libraries wrote it: in the system's narrow
// encoding (on Windows the ANSI code page), read as UTF-8, the form of the
// known texts and of the JSON documents. The text is cut between entries, at
// line ends, which no character of a code page continues over.
std::vector<LogEntry> entriesOf(const std::string& written)
{
    return parseLog(vantor::platform::programs::utf8FromNarrow(written));
}

// Appends everything from the current position to the end of the file, leaving what `into` already
// holds.
bool readFrom(std::ifstream& file, std::string& into)
{
    std::ostringstream more;
    more << file.rdbuf();
    into += more.str();
    file.clear(); // at the end of the file: ready for what comes later
    return true;
}

int followLog(const std::string& path, std::string pending, std::streamoff offset, bool json)
{
    catchInterrupt();
    bool grewSinceFlush = true;
    while (pauseUnlessInterrupted(kFollowPoll)) {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            continue; // between a restart's deletion and its first line
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        if (size < offset) {
            // Restarted beyond its size bound: the new file from its start.
            offset = 0;
            pending.clear();
        }
        file.seekg(offset);
        const std::size_t before = pending.size();
        readFrom(file, pending);
        offset += static_cast<std::streamoff>(pending.size() - before);
        const bool grew = pending.size() > before;
        // Entries followed by another are complete; the last one is when the
        // file has been quiet for a whole poll.
        const std::size_t complete = grew || grewSinceFlush ? lastEntryStart(pending) : pending.size();
        if (complete > 0) {
            for (const LogEntry& entry : entriesOf(pending.substr(0, complete)))
                printEntry(entry, json);
            std::fflush(stdout);
            pending.erase(0, complete);
        }
        grewSinceFlush = grew;
    }
    return kExitSuccess;
}

// Why a log cannot be read, in words that tell what to do about it. A run
// of vantorctl writes its own log only once the libraries have something
// to say.
std::string whyUnreadable(std::filesystem::file_type type, bool ownLog)
{
    if (type == std::filesystem::file_type::not_found)
        return ownLog ? "there is no such file yet: the libraries write it at vantorctl's first connection "
                        "event or failed exchange"
                      : "there is no such file";
    if (type == std::filesystem::file_type::directory)
        return "it is a folder, not a log";
    return "it cannot be read";
}

int runLog(const LogSettings& settings, const Shared& shared)
{
    const bool ownLog = settings.file.empty();
    const std::string path = ownLog ? vantor::platform::programs::libraryLogPath() : settings.file;
    std::error_code ignored;
    const auto type = std::filesystem::status(path, ignored).type();
    std::ifstream file(path, std::ios::binary);
    // --follow waits for a log that is not there yet; nothing else does.
    const bool awaited = settings.follow && type == std::filesystem::file_type::not_found;
    if (type == std::filesystem::file_type::directory || (!file && !awaited)) {
        printError("cannot open " + path + ": " + whyUnreadable(type, ownLog));
        return kExitUsage;
    }
    std::string content;
    if (file)
        readFrom(file, content);
    const bool json = shared.output.json;
    std::string pending;
    if (settings.follow) {
        // The last entry may still be waiting for its text line.
        const std::size_t complete = lastEntryStart(content);
        pending = content.substr(complete);
        content.erase(complete);
    }
    std::vector<LogEntry> entries = entriesOf(content);
    const std::size_t total = entries.size();
    if (settings.last > 0 && entries.size() > settings.last)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(settings.last));
    // Which file the table is of, under the heading while it follows and
    // under the table otherwise (the documents of --json carry it themselves).
    const std::string which = "(" + std::to_string(entries.size()) + " of " + std::to_string(total) + " entries of " +
                              path + (settings.follow ? "; new ones follow until Ctrl-C)" : ")");
    if (!json)
        printHeading();
    if (!json && settings.follow)
        std::printf("%s\n", which.c_str());
    if (json && !settings.follow) {
        nlohmann::json all = nlohmann::json::array();
        for (const LogEntry& entry : entries)
            all.push_back(entryJson(entry));
        printJson({{"file", path}, {"entries", all}});
        return kExitSuccess;
    }
    for (const LogEntry& entry : entries)
        printEntry(entry, json);
    if (!json && !settings.follow)
        std::printf("%s\n", which.c_str());
    std::fflush(stdout);
    if (!settings.follow)
        return kExitSuccess;
    return followLog(path, pending, static_cast<std::streamoff>(content.size() + pending.size()), json);
}

} // namespace

void addLogCommand(CLI::App& app, Shared& shared, int& exitCode)
{
    auto settings = std::make_shared<LogSettings>();
    CLI::App* log = app.add_subcommand("log", "print an Api.log as a readable table");
    log->add_option("file", settings->file,
                    "the log to read (default: the Api.log the libraries write for vantorctl: in $VANTOR_LOG_DIR "
                    "when set, else beside vantorctl)");
    log->add_option("-n,--last", settings->last, "only the last N entries (then, with --follow, the new ones)")
        ->check(CLI::PositiveNumber);
    log->add_flag("-f,--follow", settings->follow, "keep printing entries as they are written, until Ctrl-C");
    addOutputOptions(*log, shared.output, false);
    log->footer(
        "Each entry shows its local time, the thread of the error trace it belongs to, an English line\n"
        "and the text as written. THREAD is the system's id of the thread that made the failed call\n"
        "(on Linux its task id, as ps -L, top -H and gdb show it; on Windows GetCurrentThreadId), taken\n"
        "from the trace's own \"当前线程号为%d\" line; other entries name no thread and show \"-\".\n"
        "Frame dumps are decoded: function code, address, count and values.\n"
        "The last line names the file read and how many of its entries were shown.\n"
        "With --json: one document with a list under \"entries\"; with --follow one object per line.");
    log->callback([settings, &shared, &exitCode] { exitCode = runLog(*settings, shared); });
}

} // namespace vantorctl
