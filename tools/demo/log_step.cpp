// Where Api.log went: beside the executable, as the library writes it,
// or in the folder VANTOR_LOG_DIR names.

#include "demo_steps.h"

#include "vantor/platform/programs/library_log.h"

#include <fstream>
#include <string>
#include <vector>

namespace demo {

namespace {

// The last `count` lines that hold text, without their CR LF.
std::vector<std::string> lastLines(const std::string& path, std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    // The check keeps the subtraction from reaching before the start of a short log.
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

} // namespace

void runLogStep(StepRunner& steps)
{
    steps.run("Api.log: every connection event and failed exchange, beside the executable", [&](std::string& result) {
        const std::string path = vantor::platform::programs::libraryLogPath();
        const auto lines = lastLines(path, 8);
        result = "    " + path + ", its last lines (timestamp line, then text):";
        for (const std::string& line : lines)
            result += "\n      " + line;
        return !lines.empty();
    });
}

} // namespace demo
