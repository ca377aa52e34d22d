/*
 * Cuts the text of a log into entries and explains each one. parseLog finds the borders by looking
 * for timestamp lines, passes each text to describe for its English line and frame summary, and
 * remembers the last request dump so that an answer can be read against it. Thread numbers come
 * last, in assignThreads, because an entry may precede the one that names its thread.
 * lastEntryStart applies the same border rule to raw text, for a reader that has to hold back an
 * unfinished entry.
 */
#include "log_parser.h"

#include <cstdio>

namespace vantorctl {

namespace {

// A line feed at the very end adds no empty line, while a last line without one is kept: "a\n\nb"
// gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Reads "-?digits" at `at`; false when there are none.
bool readNumber(const std::string& line, std::size_t& at, long long& value)
{
    const bool negative = at < line.size() && line[at] == '-';
    std::size_t i = negative ? at + 1 : at;
    const std::size_t first = i;
    // Twelve digits at most are taken, so the value stays far from overflow even when multiplied
    // by 1000. A thirteenth digit is left at `at`, where the caller finds it instead of the
    // separator it expects.
    long long magnitude = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - first < 12)
        magnitude = magnitude * 10 + (line[i++] - '0');
    if (i == first)
        return false;
    value = negative ? -magnitude : magnitude;
    at = i;
    return true;
}

// Drops empty lines at both ends and keeps those in the middle, joining the rest with line feeds
// and none at the end.
std::string trimmedText(const std::vector<std::string>& lines)
{
    std::size_t first = 0;
    std::size_t last = lines.size();
    while (first < last && lines[first].empty())
        ++first;
    while (last > first && lines[last - 1].empty())
        --last;
    std::string text;
    for (std::size_t i = first; i < last; ++i)
        text += (i > first ? "\n" : "") + lines[i];
    return text;
}

// The whole text as the entry's original, with a leading space of texts that
// began with a line feed (" write Fail") taken off for the match.
std::string matchText(const std::string& text)
{
    std::size_t from = 0;
    while (from < text.size() && text[from] == ' ')
        ++from;
    return text.substr(from);
}

// lastRequest is null when no readable request came before. It is used for an answer only; a
// request is summarized on its own.
void describe(LogEntry& entry, const Bytes* lastRequest)
{
    const KnownText known = recognizeText(matchText(entry.original));
    entry.kind = known.kind;
    entry.english = known.english;
    if (known.kind == TextKind::ThreadNumber)
        entry.thread = known.number;
    if (known.kind != TextKind::SentDump && known.kind != TextKind::ReceivedDump)
        return;
    const bool sent = known.kind == TextKind::SentDump;
    const std::optional<Bytes> bytes = parseDashedHex(known.dump);
    // The entry keeps its dump kind but gets no frame, so the frame cannot be taken for granted
    // from the kind.
    if (!bytes) {
        entry.english = std::string(sent ? "sent" : "received") + ": a dump that is not hexadecimal";
        return;
    }
    entry.frame = summarizeFrame(*bytes, sent ? Direction::Request : Direction::Answer, sent ? nullptr : lastRequest);
    entry.english = std::string(sent ? "sent: " : "received: ") + entry.frame->text;
}

// The entries of one error trace run back to back; the thread entry names
// the thread of all of them (a receive-failure trace has two entries before it).
void assignThreads(std::vector<LogEntry>& entries, const std::vector<bool>& inTrace)
{
    std::size_t i = 0;
    while (i < entries.size()) {
        if (!inTrace[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < entries.size() && inTrace[end])
            ++end;
        // The first thread number in the run also covers the entries before it; a later thread
        // entry switches the number from itself onward. A run of failure, dump, thread 7, text
        // gives 7 to all four. Without a thread entry the run stays without a number.
        std::optional<long long> current;
        for (std::size_t k = i; k < end && !current; ++k)
            current = entries[k].thread;
        for (std::size_t k = i; k < end; ++k) {
            if (entries[k].kind == TextKind::ThreadNumber)
                current = entries[k].thread;
            entries[k].thread = current;
        }
        i = end;
    }
}

} // namespace

std::optional<Timestamp> parseTimestamp(const std::string& line)
{
    // year-month-day hour:minute:second:thousands:remainder
    static constexpr char kSeparators[] = {'-', '-', ' ', ':', ':', ':', ':'};
    long long fields[8] = {};
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        if (!readNumber(line, at, fields[i]))
            return std::nullopt;
        if (i < 7) {
            if (at >= line.size() || line[at] != kSeparators[i])
                return std::nullopt;
            ++at;
        }
    }
    // Text after the eighth number means that the line is not a timestamp, however well it began.
    if (at != line.size())
        return std::nullopt;
    Timestamp stamp;
    // The two parts are joined again: 345 and 678 give 345678. For a negative counter both carry
    // the minus sign, so -345 and -678 give -345678.
    stamp.counter = fields[6] * 1000 + fields[7];
    if (fields[0] == 0 && fields[3] < 0) {
        stamp.time = "(no local time)";
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", fields[0], fields[1], fields[2],
                      fields[3], fields[4], fields[5]);
        stamp.time = text;
    }
    return stamp;
}

std::vector<LogEntry> parseLog(const std::string& content)
{
    const std::vector<std::string> lines = splitLines(content);
    std::vector<LogEntry> entries;
    std::vector<bool> inTrace;
    std::optional<Bytes> lastRequest;
    std::size_t i = 0;
    // Each pass consumes at least one line, be it a timestamp, text or the empty line before a
    // timestamp, so the loop ends.
    while (i < lines.size()) {
        LogEntry entry;
        const std::optional<Timestamp> stamp = parseTimestamp(lines[i]);
        if (stamp) {
            entry.time = stamp->time;
            entry.counter = stamp->counter;
            ++i;
        }
        // The text runs to the empty line that opens the next entry's timestamp.
        std::vector<std::string> text;
        // An empty line ends the text only if a timestamp follows it; other empty lines belong to
        // the text. A timestamp without an empty line before it ends the text as well.
        while (i < lines.size() && !parseTimestamp(lines[i]) &&
               !(lines[i].empty() && i + 1 < lines.size() && parseTimestamp(lines[i + 1]))) {
            text.push_back(lines[i]);
            ++i;
        }
        if (i < lines.size() && lines[i].empty())
            ++i;
        entry.original = trimmedText(text);
        // The empty line that opens the file yields an entry with neither time nor text, which is
        // dropped here. Text before the first timestamp is kept, with an empty time.
        if (!stamp && entry.original.empty())
            continue;
        describe(entry, lastRequest ? &*lastRequest : nullptr);
        if (entry.kind == TextKind::SentDump) {
            const std::optional<Bytes> bytes = parseDashedHex(recognizeText(entry.original).dump);
            // A request that cannot be read clears the previous one, so the next answer is not
            // explained by an older request.
            lastRequest = bytes;
        }
        // The flag is computed before entry is moved away, and one is pushed for each entry, since
        // assignThreads pairs the two lists by index.
        inTrace.push_back(recognizeText(matchText(entry.original)).partOfTrace);
        entries.push_back(std::move(entry));
    }
    assignThreads(entries, inTrace);
    return entries;
}

std::size_t lastEntryStart(const std::string& content)
{
    // An entry begins with the empty line before its timestamp line.
    std::size_t start = 0;
    std::size_t at = 0;
    std::size_t previousLineStart = std::string::npos;
    bool previousEmpty = false;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos)
            break; // an unfinished line belongs to the last entry
        std::string line = content.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // In "\nT1\na\n\nT2\nb\n", with T1 and T2 standing for timestamp lines, the result is 6,
        // the offset of the empty line before T2.
        if (parseTimestamp(line))
            start = previousEmpty ? previousLineStart : at;
        previousEmpty = line.empty();
        previousLineStart = at;
        at = end + 1;
    }
    return start;
}

} // namespace vantorctl
