// The fixed texts the libraries write to Api.log, each with an English line.
// Pure functions.
#pragma once

#include <optional>
#include <string>

namespace vantorctl {

enum class TextKind {
    Unknown,
    Plain,        // a fixed text or a format with one number
    ThreadNumber, // the calling thread's identifier, first entry of an error trace
    SentDump,     // caption and "%x-" dump of the request frame
    ReceivedDump, // caption and "%x-" dump of the answer frame
};

struct KnownText {
    TextKind kind = TextKind::Unknown;
    std::string english;             // "" for an unknown text and for dumps
    std::optional<long long> number; // the number the format carried
    std::string dump;                // the dashed hexadecimal after a dump's caption
    bool partOfTrace = false;        // one of the entries of an error trace
};

// `text` is an entry's text without the line feeds that open or close it.
KnownText recognizeText(const std::string& text);

} // namespace vantorctl
