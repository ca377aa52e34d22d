#include "log_texts.h"

#include "vantor/platform/programs/system_error_text.h"

#include <cstring>
#include <string_view>

namespace vantorctl {

namespace {

// The library's formats carry at most one number, "%d" decimal or "%X"
// upper-case hexadecimal. In `english`, {n} stands for the number and
// {error} for the system's words for it as an error number (nothing for 0).
struct Row {
    // Compared byte by byte, so it must have the same encoding as the log. At most one conversion
    // may appear, written as % and a single letter, because matches skips exactly two characters.
    const char* format;
    // Empty for dumps, whose wording depends on the frame and is made by the caller.
    const char* english;
    TextKind kind;
    // Tells parseLog which neighbouring entries may share a thread number.
    bool partOfTrace;
};

// The first matching row wins. A new dump caption must therefore not be the start of a text in a
// later row, as it would match that text too.
constexpr Row kRows[] = {
    {"当前线程号为%d", "thread {n}", TextKind::ThreadNumber, true},
    {"发送失败", "sending failed", TextKind::Plain, true},
    {"发送数据为:", "", TextKind::SentDump, true},
    {"数据校验失败", "the answer failed its check", TextKind::Plain, true},
    {"接收数据返回值为:%d", "receiving failed: system error {n}{error}", TextKind::Plain, true},
    {"接收数据为:", "", TextKind::ReceivedDump, true},
    {"连接数超限，连接好不能超过大于等于255", "connection number too large: it must be below 255", TextKind::Plain,
     false},
    {"InitSocket Failed", "the socket could not be created or set up", TextKind::Plain, false},
    {"InitSocket Fail", "the socket could not be created", TextKind::Plain, false},
    {"Connect Failed, GetLastError = %X", "connect failed: system error {n}{error}", TextKind::Plain, false},
    {"mbtcpClose = %d", "connection closed (system error before: {n}{error})", TextKind::Plain, false},
    {"write Fail", "the exchange failed", TextKind::Plain, false},
    {"nRet<sock[nport].wReadLeg Err", "the answer was shorter than expected", TextKind::Plain, false},
    {"!mbtcpOpen退出", "gave up: the automatic connect failed", TextKind::Plain, false},
    {"Socket layer start-up failed; every call is refused", "the socket layer did not start; every call is refused",
     TextKind::Plain, false},
    // The background worker's texts.
    {"revc error = %d", "worker: receiving failed: system error {n}{error}", TextKind::Plain, false},
    {"连接从站失败", "worker: connect to the device attempted (written whatever the outcome)", TextKind::Plain, false},
    {"write %d", "worker: write request done, {n} ms after the last coil write", TextKind::Plain, false},
    {"第%d次写失败", "worker: write attempt {n} failed", TextKind::Plain, false},
    {"写命令丢弃", "worker: write request dropped after its last attempt", TextKind::Plain, false},
};

bool isDigit(char c, bool hex) { return (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F'); }

// The number of `text` where `format` has its conversion, if the rest matches
// exactly; a format without a conversion must match the whole text, or its
// start for a dump's caption.
bool matches(std::string_view format, std::string_view text, bool prefixOnly, std::optional<long long>& number)
{
    const std::size_t conversion = format.find('%');
    if (conversion == std::string_view::npos)
        return prefixOnly ? text.substr(0, format.size()) == format : text == format;
    const std::string_view before = format.substr(0, conversion);
    const std::string_view after = format.substr(conversion + 2);
    const bool hex = format[conversion + 1] == 'X';
    // The length is checked first so that the parts before and after the number cannot overlap in
    // a short text. An empty number passes here and is refused below.
    if (text.size() < before.size() + after.size() || text.substr(0, before.size()) != before ||
        text.substr(text.size() - after.size()) != after)
        return false;
    std::string_view digits = text.substr(before.size(), text.size() - before.size() - after.size());
    // A minus sign is accepted for %d only, since %X prints none.
    const bool negative = !hex && !digits.empty() && digits[0] == '-';
    if (negative)
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 18)
        return false;
    long long value = 0;
    for (char c : digits) {
        if (!isDigit(c, hex))
            return false;
        // For "Connect Failed, GetLastError = 6F" this computes 6 * 16 + 15 = 111.
        value = value * (hex ? 16 : 10) + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    number = negative ? -value : value;
    return true;
}

std::string fill(const std::string& english, std::optional<long long> number)
{
    std::string text = english;
    const std::string value = number ? std::to_string(*number) : std::string();
    std::string error;
    std::string words;
    if (number && vantor::platform::programs::systemErrorText(*number, words))
        error = " (" + words + ")";
    for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{n}", value}, {"{error}", error}}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), by);
    }
    return text;
}

} // namespace

KnownText recognizeText(const std::string& text)
{
    KnownText known;
    for (const Row& row : kRows) {
        const bool dump = row.kind == TextKind::SentDump || row.kind == TextKind::ReceivedDump;
        std::optional<long long> number;
        if (!matches(row.format, text, dump, number))
            continue;
        known.kind = row.kind;
        known.partOfTrace = row.partOfTrace;
        known.number = number;
        // The caption's length in bytes is cut off, which leaves the dashed hexadecimal for
        // parseDashedHex.
        if (dump)
            known.dump = text.substr(std::strlen(row.format));
        else
            known.english = fill(row.english, number);
        return known;
    }
    return known;
}

} // namespace vantorctl
