// Small text helpers of the demo's output.
#pragma once

#include "vantor/vantor.h"

#include <sstream>
#include <string>
#include <vector>

namespace demo {

template <typename T>
std::string join(const std::vector<T>& values)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

// The calling thread's last failure, as the library words it.
inline std::string failureText() { return std::string("failed: ") + mbtcpErrorText(mbtcpLastError()); }

} // namespace demo
