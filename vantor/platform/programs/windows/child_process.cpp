#include "vantor/platform/programs/child_process.h"

#include "vantor/platform/programs/windows/stop_event.h"
#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace vantor::platform::programs {

namespace {

// How often a read looks at the pipe again: anonymous pipes cannot be
// waited on with a time-out.
constexpr DWORD kPipeLookMs = 2;

// One argument as the C runtime of the started program splits the command
// line again: quoted when it holds a space or a quote, backslashes doubled
// only before a quote.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(argument[i]);
    }
    out.push_back(L'"');
    return out;
}

// This process's environment with the additions, as CreateProcessW takes it.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& additions)
{
    std::map<std::wstring, std::wstring> variables; // names as written, sorted as Windows wants
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* at = strings; *at != L'\0'; at += wcslen(at) + 1) {
            const std::wstring entry(at);
            const std::size_t equals = entry.find(L'=', 1); // "=C:=C:\..." names start with '='
            if (equals != std::wstring::npos) {
                variables[entry.substr(0, equals)] = entry.substr(equals + 1);
            }
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : additions) {
        variables[wideFromUtf8(name)] = wideFromUtf8(value);
    }
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name + L"=" + value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// The inheritable ends exist only between their making and the start of
// the program, under this lock, so that no other program started meanwhile
// inherits them and keeps the pipe open.
std::mutex startLock;

} // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    DWORD id = 0;
    bool killed = false;
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment)
        : state_(std::make_unique<State>())
{
    if (arguments.empty()) {
        return;
    }
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wideFromUtf8(argument));
    }
    std::wstring block = environmentBlock(environment);
    const std::wstring program = wideFromUtf8(arguments[0]);

    std::lock_guard<std::mutex> lock(startLock);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = writeEnd;
    startup.StartupInfo.hStdError = writeEnd;
    // Only the program's own standard handles are inherited, not this
    // process's other inheritable ones (its own output among them, which a
    // program that outlives a test would keep open for the test's reader).
    HANDLE inherited[] = {writeEnd, input};
    const DWORD inheritedCount = input != INVALID_HANDLE_VALUE ? 2 : 1;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> list(listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP; // a group of its own, for Ctrl-Break
    if (listSize > 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
        if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
            startup.lpAttributeList = attributes;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            DeleteProcThreadAttributeList(attributes);
        }
    }
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, &block[0],
                                        nullptr, &startup.StartupInfo, &started);
    if (startup.lpAttributeList != nullptr) {
        DeleteProcThreadAttributeList(attributes);
    }
    if (created) {
        CloseHandle(started.hThread);
        state_->process = started.hProcess;
        state_->id = started.dwProcessId;
    }
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    state_->output = readEnd;
}

ChildProcess::~ChildProcess()
{
    kill();
    // A terminated program is normally gone at once; one the system is slow
    // to end (a loaded machine) is not waited for beyond the bound: closing
    // the handles leaves it to end on its own.
    wait(kChildEndWaitMs);
    closeOutput();
    if (state_->process != nullptr) {
        CloseHandle(state_->process);
    }
}

bool ChildProcess::started() const { return state_->process != nullptr; }

ChildProcess::Read ChildProcess::readOutput(std::string& into, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (state_->output == nullptr) {
            return Read::Ended;
        }
        DWORD waiting = 0;
        if (!PeekNamedPipe(state_->output, nullptr, 0, nullptr, &waiting, nullptr)) {
            closeOutput(); // the program closed its end
            return Read::Ended;
        }
        if (waiting > 0) {
            char chunk[4096];
            DWORD got = 0;
            if (!ReadFile(state_->output, chunk, waiting < sizeof chunk ? waiting : sizeof chunk, &got, nullptr) ||
                got == 0) {
                closeOutput();
                return Read::Ended;
            }
            into.append(chunk, got);
            return Read::Data;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline) {
            return Read::TimedOut;
        }
        Sleep(kPipeLookMs);
    }
}

void ChildProcess::closeOutput()
{
    if (state_->output != nullptr) {
        CloseHandle(state_->output);
        state_->output = nullptr;
    }
}

void ChildProcess::requestStop(int request)
{
    if (state_->process == nullptr) {
        return;
    }
    if (request != kStopEventRequest) {
        GenerateConsoleCtrlEvent(static_cast<DWORD>(request), state_->id);
        return;
    }
    const HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, stopEventName(state_->id).c_str());
    if (stop != nullptr) {
        SetEvent(stop);
        CloseHandle(stop);
    }
}

void ChildProcess::kill()
{
    if (state_->process != nullptr && WaitForSingleObject(state_->process, 0) == WAIT_TIMEOUT) {
        state_->killed = TerminateProcess(state_->process, 1) != 0;
    }
}

bool ChildProcess::ended() const
{
    return state_->process != nullptr && WaitForSingleObject(state_->process, 0) == WAIT_OBJECT_0;
}

int ChildProcess::wait(int timeoutMs)
{
    if (state_->process == nullptr) {
        return -1;
    }
    if (WaitForSingleObject(state_->process, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    if (state_->killed || !GetExitCodeProcess(state_->process, &code)) {
        return -1;
    }
    return static_cast<int>(code);
}

} // namespace vantor::platform::programs
