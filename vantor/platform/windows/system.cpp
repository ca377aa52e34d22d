#include "vantor/platform/system.h"

#include "vantor/platform/windows/wide_path.h"

#include <winsock2.h> // and windows.h after it, as it must come

#include <cstdio>
#include <string>
#include <vector>

namespace vantor::platform {

namespace {
thread_local int t_lastError = 0;
}

const char kPathSeparator = '\\';

int lastError() { return t_lastError; }
void setLastError(int code) { t_lastError = code; }
void recordTimeout() { t_lastError = WSAETIMEDOUT; }
const int kTimedOut = WSAETIMEDOUT;

// In the ANSI code page, as the log file's other text.
std::string systemErrorText(int code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "unknown system error";
    std::string out(text, length);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

unsigned long currentThreadId() { return GetCurrentThreadId(); }

void sleepMs(int milliseconds)
{
    if (milliseconds > 0)
        Sleep(static_cast<DWORD>(milliseconds));
}

std::uint32_t tickCountMs() { return GetTickCount(); }

bool localTimeNow(LocalTime& out)
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    out = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return true;
}

// Scaled to 100 ns ticks in two steps, so that a counter of many days at a
// high frequency does not overflow.
std::int64_t highResolutionCounter()
{
    LARGE_INTEGER counter{}, frequency{};
    if (!QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    const std::int64_t f = frequency.QuadPart;
    const std::int64_t c = counter.QuadPart;
    return (c / f) * 10'000'000 + (c % f) * 10'000'000 / f;
}

std::string executablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return utf8Path(path.data(), static_cast<int>(length));
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

void messageBox(const std::wstring& text)
{
    MessageBoxW(nullptr, text.c_str(), L"Vantor", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void printToStandardError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Read wide, so that a folder's name outside the ANSI code page survives.
std::string environmentValue(const char* name)
{
    std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return {};
    std::vector<wchar_t> value(needed);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    if (length == 0 || length >= needed)
        return {};
    return utf8Path(value.data(), static_cast<int>(length));
}

} // namespace vantor::platform
