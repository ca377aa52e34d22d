/*
 * Turns the text of command-line arguments into numbers and IPv4 addresses, or into a refusal that
 * quotes the text. Syntax and size are separate steps: readNumber splits the text into a sign and
 * a magnitude, and parseNumber puts the two together and holds them to a range. numericHost builds
 * on both, first to tell an address from a name and then to read each part. No state is kept
 * between calls, and a refusal comes back as an empty optional, not as an exception.
 */
#include "numbers.h"

#include <charconv>
#include <limits>
#include <vector>

namespace vantorctl {

namespace {

constexpr unsigned long long kLargest = std::numeric_limits<unsigned long long>::max();
constexpr long long kLargestElement = 0x7FFFFFFF;

// False when nothing is left from `from` on, which is how "", "-" and "0x" are refused.
bool hasDigitsOnly(const std::string& text, std::size_t from, int base)
{
    if (from >= text.size())
        return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    return true;
}

std::string rangeText(long long lowest, long long highest)
{
    return std::to_string(lowest) + " to " + std::to_string(highest);
}

// Empty parts are kept: "1..2" gives "1", "" and "2". The result holds at least one part, even for
// empty text.
std::vector<std::string> dotParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = text.find('.', from);
        parts.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos)
            return parts;
        from = dot + 1;
    }
}

} // namespace

std::optional<WrittenNumber> readNumber(const std::string& text)
{
    WrittenNumber number;
    std::size_t at = 0;
    if (!text.empty() && text[0] == '-') {
        number.minus = true;
        at = 1;
    }
    int base = 10;
    if (text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // from_chars would stop quietly at the first foreign character; this refuses such text
    // beforehand, also a second sign as in "0x-5".
    if (!hasDigitsOnly(text, at, base))
        return std::nullopt;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data() + at, end, number.magnitude, base);
    // On overflow from_chars leaves the magnitude as it was, 0 here. Without the replacement a
    // number too large would pass as zero.
    if (result.ec == std::errc::result_out_of_range)
        number.magnitude = kLargest;
    else if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return number;
}

std::optional<long long> parseNumber(const std::string& text, long long lowest, long long highest, std::string& error)
{
    const std::optional<WrittenNumber> number = readNumber(text);
    if (!number) {
        error = "'" + text + "' is not a number (decimal digits, or hexadecimal digits after 0x)";
        return std::nullopt;
    }
    if (number->minus && lowest >= 0) {
        error = "'" + text + "' takes no minus sign: " + rangeText(lowest, highest);
        return std::nullopt;
    }
    // The size is checked before it becomes a long long: the largest
    // negative one is one more than the largest positive one.
    const unsigned long long most = number->minus ? 0ULL - static_cast<unsigned long long>(kLowestNumber)
                                                  : static_cast<unsigned long long>(kHighestNumber);
    if (number->magnitude <= most) {
        // The lowest number is returned by name because its size, 9223372036854775808, does not
        // fit a long long and could not be cast and then negated.
        const long long value = !number->minus              ? static_cast<long long>(number->magnitude)
                                : number->magnitude == most ? kLowestNumber
                                                            : -static_cast<long long>(number->magnitude);
        if (value >= lowest && value <= highest)
            return value;
    }
    error = "'" + text + "' is out of range: " + rangeText(lowest, highest);
    return std::nullopt;
}

std::optional<long long> parseOctalElement(const std::string& text, std::string& error)
{
    bool octal = !text.empty();
    for (const char c : text)
        octal = octal && c >= '0' && c <= '7';
    if (!octal) {
        error = "'" + text + "' is not an octal element number: digits 0 to 7 only, no sign and no 0x";
        return std::nullopt;
    }
    unsigned long long digits = 0;
    // Base 10 keeps the digits as they stand: "017" becomes 17, not 15. The bound leaves a result
    // that fits an int.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), digits, 10);
    if (result.ec != std::errc() || digits > static_cast<unsigned long long>(kLargestElement)) {
        error = "'" + text + "' is out of range: octal element numbers run to 377";
        return std::nullopt;
    }
    return static_cast<long long>(digits);
}

std::optional<std::string> numericHost(const std::string& host, bool& numeric, std::string& error)
{
    const std::vector<std::string> parts = dotParts(host);
    numeric = true;
    for (const std::string& part : parts)
        numeric = numeric && readNumber(part).has_value();
    if (!numeric)
        return std::nullopt;
    const std::string wanted = "'" + host + "' is not an IPv4 address: four numbers from 0 to 255 between dots";
    if (parts.size() != 4) {
        error = wanted;
        return std::nullopt;
    }
    std::string dotted;
    for (const std::string& part : parts) {
        // The reason for the single part is dropped, as the message quotes the whole host.
        std::string ignored;
        const std::optional<long long> byte = parseNumber(part, 0, 255, ignored);
        if (!byte) {
            error = wanted;
            return std::nullopt;
        }
        dotted += (dotted.empty() ? "" : ".") + std::to_string(*byte);
    }
    return dotted;
}

bool looksLikeNumberAsOption(const std::string& argument)
{
    const std::size_t dashes = argument.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string::npos)
        return false;
    const std::string rest = argument.substr(dashes);
    const bool fraction = rest.size() > 1 && rest[0] == '.' && rest[1] >= '0' && rest[1] <= '9';
    // One dash before digits is a plain negative number: "-5" gives false, "--5" true. A leading
    // point needs only one dash.
    return fraction || (dashes > 1 && readNumber(rest).has_value());
}

} // namespace vantorctl
