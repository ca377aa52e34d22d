#include "vantor/platform/text.h"

#include <cstdint>

namespace vantor::platform {

namespace {

bool isSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string toNarrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c == 0)
            break;
        if (isSurrogate(c) || c > 0x10FFFF)
            out += kDefaultChar;
        else
            appendUtf8(out, c);
    }
    return out;
}

std::string toPathText(const std::wstring& path) { return toNarrow(path); }

} // namespace vantor::platform
