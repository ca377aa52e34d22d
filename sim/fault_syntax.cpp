/*
 * Turns the text of one --fault option into a FaultOption and supplies the help text for the
 * accepted forms. parseFault splits the text at its colons, picks a branch by the first part and
 * checks the number and range of the arguments before it sets the fault's fields. A refused text
 * yields false and a message that quotes it. The syntax stands in two places, the branches of
 * parseFault and the text of faultSyntax, so a new name or a changed limit has to be entered in
 * both.
 */
#include "sim/fault_syntax.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plcsim {
namespace {

// Keeps empty parts, so the result has at least one element even for an empty text, and parseFault
// can read parts[0] unchecked.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const auto end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return parts;
        }
        // After a trailing separator begin equals the text's size, which find and substr both
        // accept: "lag:" gives "lag" and an empty part, which parseNumber then refuses.
        begin = end + 1;
    }
}

// A whole decimal number in [0, max]; nothing else is taken.
bool parseNumber(const std::string& text, long max, long& value)
{
    // strtol alone would skip leading blanks, take a sign and stop quietly at the first other
    // character, so "5x" would pass as 5.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && value <= max;
}

// Both limits fit an int, so the casts in parseFault lose nothing.
constexpr long kMaxPauseMs = 3600 * 1000;
constexpr long kMaxBytes = 65535;
// The code is at byte 8.
constexpr long kShortestError = 9;

} // namespace

// Use option only when this returns true: it is reset first and can be left half filled.
// "split:9,4:10" fails at the 4 with the kind, the pause and the offset 9 already stored. On
// success error is left as it was.
bool parseFault(const std::string& text, FaultOption& option, std::string& error)
{
    const std::vector<std::string> parts = splitOn(text, ':');
    const std::string& name = parts[0];
    option = FaultOption{};
    Fault& fault = option.fault;
    long number = 0;

    auto fail = [&](const std::string& why) {
        error = "bad --fault '" + text + "': " + why;
        return false;
    };
    // parts also holds the name, hence the one more.
    auto expectArguments = [&](std::size_t count) { return parts.size() == count + 1; };

    if (name == "silent" || name == "wrongtid" || name == "hold-until-next" || name == "close" || name == "reset" ||
        name == "refuse") {
        if (!expectArguments(0)) {
            return fail("takes no argument");
        }
        // refuse is a flag of the option, not a kind of fault, so the kind stays None for it.
        option.refuse = name == "refuse";
        fault.kind = name == "silent"            ? FaultKind::Silent
                     : name == "wrongtid"        ? FaultKind::WrongTid
                     : name == "hold-until-next" ? FaultKind::HoldUntilNext
                     : name == "close"           ? FaultKind::Close
                     : name == "reset"           ? FaultKind::Reset
                                                 : FaultKind::None;
        return true;
    }
    if (name == "delay" || name == "lag") {
        if (!expectArguments(1) || !parseNumber(parts[1], kMaxPauseMs, number)) {
            return fail("expected " + name + ":MS");
        }
        fault.kind = name == "delay" ? FaultKind::Delay : FaultKind::Lag;
        fault.pauseMs = static_cast<int>(number);
        return true;
    }
    if (name == "split") {
        // The count is tested first, so that parts[2] exists when it is read. "split:4,9:20" gives
        // the offsets 4 and 9 and a pause of 20 ms.
        if (!expectArguments(2) || !parseNumber(parts[2], kMaxPauseMs, number)) {
            return fail("expected split:AT[,AT...]:MS");
        }
        fault.kind = FaultKind::Split;
        fault.pauseMs = static_cast<int>(number);
        std::size_t previous = 0;
        for (const std::string& at : splitOn(parts[1], ',')) {
            long offset = 0;
            // Starting from 0, each offset must exceed the one before, so "4,4" and "9,4" are
            // refused, as is the empty entry in "4,,9". Offsets are not compared with the length
            // of an answer here.
            if (!parseNumber(at, kMaxBytes, offset) || offset == 0 || static_cast<std::size_t>(offset) <= previous) {
                return fail("split offsets must be ascending numbers above 0");
            }
            previous = static_cast<std::size_t>(offset);
            fault.splitAt.push_back(previous);
        }
        return true;
    }
    if (name == "extra" || name == "truncate") {
        // Unlike a split offset, N may be 0.
        if (!expectArguments(1) || !parseNumber(parts[1], kMaxBytes, number)) {
            return fail("expected " + name + ":N");
        }
        if (name == "extra") {
            fault.kind = FaultKind::ExtraBytes;
            fault.extraBytes = static_cast<int>(number);
        } else {
            fault.kind = FaultKind::Truncate;
            fault.truncateTo = static_cast<std::size_t>(number);
        }
        return true;
    }
    if (name == "exception" || name == "privateerror") {
        // Only privateerror may carry a second argument: "exception:2:20" has three parts, matches
        // neither count and is refused.
        const bool withLength = name == "privateerror" && expectArguments(2);
        if ((!expectArguments(1) && !withLength) || !parseNumber(parts[1], 255, number)) {
            return fail("expected " + name + (name == "exception" ? ":CODE" : ":CODE[:LENGTH]") +
                        " with CODE from 0 to 255");
        }
        fault.kind = name == "exception" ? FaultKind::Exception : FaultKind::PrivateError;
        fault.exceptionCode = static_cast<std::uint8_t>(number);
        if (withLength) {
            long length = 0;
            if (!parseNumber(parts[2], kMaxBytes, length) || length < kShortestError) {
                return fail("the LENGTH of privateerror goes from 9 to 65535");
            }
            // Without a LENGTH the field keeps the default that FaultOption gives it.
            fault.errorLength = static_cast<std::size_t>(length);
        }
        return true;
    }
    return fail("unknown fault");
}

// Returns a string literal, which the caller must not free. The limits in it are typed by hand and
// do not follow kShortestError or kMaxBytes.
const char* faultSyntax()
{
    return "    silent              read requests, never answer them\n"
           "    delay:MS            answer after MS milliseconds\n"
           "    lag:MS              the answer leaves MS milliseconds after its request\n"
           "                        arrived, or after the answer before it left; later\n"
           "                        requests are read meanwhile (as Nagle's algorithm\n"
           "                        holds answers back)\n"
           "    split:AT[,AT..]:MS  cut the answer at byte offsets AT, MS between pieces\n"
           "    wrongtid            answer with the transaction id + 1\n"
           "    extra:N             append N bytes 0xEE to the answer\n"
           "    truncate:N          send only the first N bytes of the answer\n"
           "    exception:CODE      answer function | 0x80 with exception CODE (9 bytes)\n"
           "    privateerror:CODE[:LENGTH]\n"
           "                        full-length answer (or LENGTH bytes, 9 to 65535),\n"
           "                        function | 0x80, CODE at byte 8, the rest zero\n"
           "    hold-until-next     keep the answer; send it when the next request on the\n"
           "                        same connection arrives, before that one's answer\n"
           "    close               close the connection after reading the request\n"
           "    reset               reset the connection after reading the request\n"
           "    refuse              refuse every connection\n";
}

} // namespace plcsim
