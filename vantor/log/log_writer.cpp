// Api.log: one entry is a timestamp line and a text line, each appended by a
// separate open-write-close of the file, so that nothing is held between calls
// and every line has reached the operating system when the call returns.

#include "vantor/log/log.h"
#include "vantor/platform/file.h"
#include "vantor/platform/system.h"
#include "vantor/platform/text.h"
#include "vantor/vantor.h"

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <mutex>

namespace vantor::log {

namespace {

// A file longer than this is started anew before the next line; one of
// exactly this size is still extended.
constexpr std::int64_t kMaxLogBytes = 90'000'000;

// Our addition: the folder of Api.log, for a host or user that cannot write
// beside the executable.
constexpr const char* kLogDirVariable = "VANTOR_LOG_DIR";

// Writers of this process take turns, so that no line of theirs is lost to
// the file being held by another of them and an entry's two lines stay together.
std::mutex g_logMutex;

// Kept as the file system's bytes: a directory whose name is not valid text
// must not turn into another, missing one. Beside the executable, unless
// the host's environment names another folder: a program installed where
// its user cannot write would otherwise keep no log at all.
std::string directoryOfExecutable()
{
    std::string exe = platform::executablePath();
    std::size_t cut = exe.rfind(platform::kPathSeparator);
    return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

// The executable's folder, found once when the library is loaded: on
// Windows finding it takes the system loader's lock, which a worker writing
// its last entries while the library is being unloaded would never get.
// Kept in static storage, nothing on the heap: entries may be written after
// the static destructors, and an unloaded library leaves nothing allocated.
// A longer path is found again at each entry.
char g_executableDirectory[4096];
std::size_t g_executableDirectoryLength = 0;
bool g_executableDirectoryKnown = false;

std::string executableDirectory()
{
    if (g_executableDirectoryKnown)
        return std::string(g_executableDirectory, g_executableDirectoryLength);
    return directoryOfExecutable();
}

std::string logPath()
{
    std::string directory = platform::environmentValue(kLogDirVariable);
    if (directory.empty()) {
        directory = executableDirectory();
    } else if (directory.back() == platform::kPathSeparator) {
        directory.pop_back();
    }
    // An executable whose folder cannot be found logs into the current
    // folder, as the tools then name the file, not into the root.
    if (directory.empty())
        return "Api.log";
    return directory + platform::kPathSeparator + "Api.log";
}

// A log that cannot be written is said once per process, on standard
// error, with the way out: the calls themselves report nothing of it.
std::atomic<bool> g_warned{false};

void warnUnwritable(const std::string& path, int systemError)
{
    if (systemError == 0 || g_warned.exchange(true))
        return;
    platform::printToStandardError("vantor: cannot write the log " + path + ": " +
                                   platform::systemErrorText(systemError) + "; set " + kLogDirVariable +
                                   " to a folder you can write to, and the log goes there");
}

std::wstring timestampText()
{
    // A time that cannot be converted prints as 0-0-0 -1:-1:-1.
    platform::LocalTime local{0, 0, 0, -1, -1, -1};
    platform::localTimeNow(local);
    auto counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::highResolutionCounter()));
    wchar_t text[96];
    std::swprintf(text, sizeof text / sizeof text[0], L"\n%d-%d-%d %d:%d:%d:%d:%d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second, counter / 1000, counter % 1000);
    return text;
}

// Text mode: every line feed reaches the file as CR LF, the terminator included.
std::string toFileBytes(const std::wstring& text)
{
    std::string narrow = platform::toNarrow(text);
    std::string bytes;
    bytes.reserve(narrow.size() + 2);
    for (char c : narrow) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    bytes += "\r\n";
    return bytes;
}

// `ownLog`: the line is one of Api.log's, whose failure is worth a warning;
// a host's own file written through FileWriteline is the host's to watch.
int writeLine(const std::string& narrowPath, const std::wstring& text, bool ownLog = false)
{
    platform::ExclusiveAppendFile file(narrowPath);
    if (!file.isOpen()) {
        if (ownLog)
            warnUnwritable(narrowPath, file.openError());
        return 0;
    }
    if (file.length() > kMaxLogBytes) {
        file.close();
        platform::removeFile(narrowPath);
        platform::ExclusiveAppendFile fresh(narrowPath);
        if (!fresh.isOpen())
            return 0;
        fresh.write(toFileBytes(text));
        return 1;
    }
    file.write(toFileBytes(text));
    return 1;
}

} // namespace

std::wstring format(const wchar_t* format, long long value)
{
    wchar_t text[256];
    int n = std::swprintf(text, sizeof text / sizeof text[0], format, static_cast<int>(value));
    return n < 0 ? std::wstring(format) : std::wstring(text);
}

void startUp()
{
    const std::string directory = directoryOfExecutable();
    if (directory.size() > sizeof g_executableDirectory)
        return;
    directory.copy(g_executableDirectory, directory.size());
    g_executableDirectoryLength = directory.size();
    g_executableDirectoryKnown = true;
}

void write(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string path = logPath();
    writeLine(path, timestampText(), true);
    writeLine(path, text, true);
}

void writeFormatted(const wchar_t* formatText, long long value) { write(format(formatText, value)); }

int writeLineTo(const std::wstring& path, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return writeLine(platform::toPathText(path), text);
}

} // namespace vantor::log

VANTOR_API void AppLogOut(CString text)
{
    try {
        vantor::log::write(text.GetString());
    } catch (...) {
        // logging never fails towards its caller
    }
}

VANTOR_API int FileWriteline(CString& path, CString& text)
{
    try {
        return vantor::log::writeLineTo(path.GetString(), text.GetString());
    } catch (...) {
        return 0;
    }
}
