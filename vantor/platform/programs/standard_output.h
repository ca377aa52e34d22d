// Writing a program's own output without stdio and without waiting for ever
// on a reader that does not read.
#pragma once

#include <functional>
#include <string>

namespace vantor::platform::programs {

enum class OutputResult { Written, GaveUp, Broken };

// Writes all of `text` to standard output, as it is (no line end is
// translated). While the output has no room it waits in steps of a few
// milliseconds and gives up once keepWaiting() says false; Broken when the
// reader has gone or the output fails. Never stdio, whose lock a stuck
// writer would hold against exit's flush.
OutputResult writeStandardOutput(const std::string& text, const std::function<bool()>& keepWaiting);

} // namespace vantor::platform::programs
