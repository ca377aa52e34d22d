#include "merrow/value_packing.h"

#include "merrow/answer_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace merrow {

void PackCoilBits(unsigned char* buffer, int n)
{
    if (buffer == nullptr || n < 1)
        return;
    // Byte b packs input bytes 8b to 8b + 7, none of them before b, so in
    // place no input byte is overwritten before it has been read.
    for (int byte = 0; byte * 8 < n; ++byte) {
        unsigned packed = 0;
        for (int bit = 0; bit < 8 && byte * 8 + bit < n; ++bit)
            packed |= (static_cast<unsigned>(buffer[byte * 8 + bit]) << bit) & 0xFFu;
        buffer[byte] = static_cast<unsigned char>(packed);
    }
}

int UnpackReadData(int n, int requestedFunction, const unsigned char* response, int received, void* out)
{
    if (response == nullptr || out == nullptr || received < 0)
        return 0;
    auto byteAt = [&](int index) -> unsigned { return index < received ? response[index] : 0u; };

    const unsigned function = byteAt(answer_at::kFunction);
    const int byteCount = static_cast<int>(byteAt(answer_at::kByteCount));
    auto* bytes = static_cast<unsigned char*>(out);

    // out has room for the requested kind only.
    if (function != static_cast<unsigned>(requestedFunction))
        return byteCount;

    if (function == 1) {
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>((byteAt(answer_at::kReadData + i / 8) >> (i % 8)) & 1u);
    } else if (function == 3) {
        const int words = std::min((byteCount + 1) / 2, n);
        for (int k = 0; k < words; ++k) {
            const auto word = static_cast<std::uint16_t>(byteAt(answer_at::kReadData + 2 * k) << 8 |
                                                         byteAt(answer_at::kReadData + 2 * k + 1));
            // The caller's buffer need not be aligned for 16-bit words.
            std::memcpy(bytes + 2 * k, &word, sizeof word);
        }
    }
    return byteCount;
}

} // namespace merrow
