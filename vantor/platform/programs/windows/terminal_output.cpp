#include "vantor/platform/programs/terminal_output.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace vantor::platform::programs {

namespace {

HANDLE consoleOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void writeText(HANDLE console, const std::string& text)
{
    DWORD written = 0;
    if (!text.empty())
        WriteConsoleA(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// To the start of the line `lines` above the cursor's, or the buffer's top.
void moveUp(HANDLE console, int lines)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info))
        return;
    const int row = info.dwCursorPosition.Y - lines;
    SetConsoleCursorPosition(console, COORD{0, static_cast<SHORT>(row < 0 ? 0 : row)});
}

// Blanks the cursor's line; the cursor stays where it is.
void clearLine(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info))
        return;
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD written = 0;
    FillConsoleOutputCharacterA(console, ' ', static_cast<DWORD>(info.dwSize.X), start, &written);
    FillConsoleOutputAttribute(console, info.wAttributes, static_cast<DWORD>(info.dwSize.X), start, &written);
}

void showCursor(HANDLE console, bool visible)
{
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(console, &cursor)) {
        cursor.bVisible = visible ? TRUE : FALSE;
        SetConsoleCursorInfo(console, &cursor);
    }
}

} // namespace

// A console handle has a console mode; a pipe, a file or NUL (which the C
// library calls a terminal) has none.
bool liveTerminalOnStandardOutput()
{
    const HANDLE output = consoleOutput();
    DWORD mode = 0;
    return output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode) != 0;
}

// The console's own calls in place of the controls: a console without
// virtual-terminal mode would print them as text. CR and LF the console
// follows itself. A control of another kind is left out.
void writeToTerminal(const std::string& text)
{
    std::fflush(stdout);
    const HANDLE console = consoleOutput();
    std::string plain;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '\x1b' || at + 1 >= text.size() || text[at + 1] != '[') {
            plain += text[at++];
            continue;
        }
        writeText(console, plain);
        plain.clear();
        std::size_t end = at + 2;
        while (end < text.size() && (text[end] == '?' || (text[end] >= '0' && text[end] <= '9')))
            ++end;
        if (end >= text.size())
            break;
        const std::string parameter = text.substr(at + 2, end - at - 2);
        const char command = text[end];
        if (command == 'A')
            moveUp(console, parameter.empty() ? 1 : std::atoi(parameter.c_str()));
        else if (command == 'K' && parameter == "2")
            clearLine(console);
        else if ((command == 'l' || command == 'h') && parameter == "?25")
            showCursor(console, command == 'h');
        at = end + 1;
    }
    writeText(console, plain);
}

} // namespace vantor::platform::programs
