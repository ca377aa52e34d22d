// Whole-text checks against a shape, in place of std::regex: GCC 12 warns
// (-Wmaybe-uninitialized) inside the standard library's regex code under the
// sanitizers. In a shape, "{int}" stands for a decimal number with an optional
// minus sign, "{uint}" for one without, "{hex}" for upper-case hexadecimal
// digits, and every other character for itself. A placeholder takes every
// character of its kind, so the shape must not follow one with such a character.
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// True when the whole text has the shape; fields, if given, then receive the
// texts of the placeholders in order.
inline bool matchShape(const std::string& text, const std::string& shape, std::vector<std::string>* fields = nullptr)
{
    std::vector<std::string> found;
    std::size_t at = 0;
    for (std::size_t s = 0; s < shape.size();) {
        if (shape[s] != '{') {
            if (at >= text.size() || text[at] != shape[s])
                return false;
            ++at;
            ++s;
            continue;
        }
        std::size_t close = shape.find('}', s);
        std::string kind = close == std::string::npos ? "" : shape.substr(s + 1, close - s - 1);
        if (kind != "int" && kind != "uint" && kind != "hex")
            throw std::logic_error("unknown placeholder in shape: " + shape);
        auto ofKind = [&kind](char c) {
            return kind == "hex" ? (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
                                 : std::isdigit(static_cast<unsigned char>(c)) != 0;
        };
        std::size_t begin = at;
        if (kind == "int" && at < text.size() && text[at] == '-')
            ++at;
        std::size_t digits = at;
        while (at < text.size() && ofKind(text[at]))
            ++at;
        if (at == digits)
            return false;
        found.push_back(text.substr(begin, at - begin));
        s = close + 1;
    }
    if (at != text.size())
        return false;
    if (fields)
        *fields = found;
    return true;
}

} // namespace testsupport
