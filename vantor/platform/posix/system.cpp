#include "vantor/platform/system.h"

#include "vantor/platform/text.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace vantor::platform {

namespace {
thread_local int t_lastError = 0;
}

const char kPathSeparator = '/';

int lastError() { return t_lastError; }
void setLastError(int code) { t_lastError = code; }
void recordTimeout() { t_lastError = ETIMEDOUT; }
const int kTimedOut = ETIMEDOUT;

std::string systemErrorText(int code)
{
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? text : "unknown system error";
}

unsigned long currentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

void sleepMs(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t tickCountMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool localTimeNow(LocalTime& out)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return false;
    out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}

std::int64_t highResolutionCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

std::string executablePath()
{
    char path[PATH_MAX + 1] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

void messageBox(const std::wstring& text)
{
    std::string narrow = toNarrow(text);
    std::fprintf(stderr, "%s\n", narrow.c_str());
    std::fflush(stderr);
}

void printToStandardError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace vantor::platform
