// Api.log as a list of entries. The file is a run of entries, each an empty
// line, a timestamp line ("2024-6-1 9:5:2:345:678": date, time, then the
// high-resolution counter split into thousands and remainder) and the text's
// lines. Each entry gets its time, its thread where an error trace names it,
// an English line for a known text and a summary of a frame dump. Pure
// functions.
#pragma once

#include "log_texts.h"
#include "modbus_frames.h"

#include <optional>
#include <string>
#include <vector>

namespace vantorctl {

struct LogEntry {
    std::string time;                 // "2024-06-01 09:05:02"; "" when the timestamp line is missing
    std::optional<long long> counter; // the counter's low 32 bits, signed, as the timestamp split them
    std::optional<long long> thread;  // from the thread entry of the error trace it belongs to
    std::string original;             // the text as written, its own line feeds kept
    std::string english;              // "" for an unknown text
    TextKind kind = TextKind::Unknown;
    std::optional<FrameSummary> frame; // for a frame dump
};

// Line ends may be CR LF or LF. Entries are complete: a text line that has not
// arrived yet is taken for an empty text.
std::vector<LogEntry> parseLog(const std::string& content);

// Where the last entry of `content` begins: what lies before is made of
// complete entries, while the last one may still be waiting for its text
// line. 0 when there is only one entry.
std::size_t lastEntryStart(const std::string& content);

// The time of a timestamp line, if the line is one.
struct Timestamp {
    std::string time;
    long long counter = 0;
};
std::optional<Timestamp> parseTimestamp(const std::string& line);

} // namespace vantorctl
