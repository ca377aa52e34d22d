// Where Api.log went: beside the executable, as the library writes it,
// or in the folder VANTOR_LOG_DIR names.

#include "demo_steps.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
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
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

} // namespace

// The folder VANTOR_LOG_DIR names, when set, as the library does.
std::string logPath()
{
    if (const char* folder = std::getenv("VANTOR_LOG_DIR"); folder != nullptr && *folder != '\0') {
        std::string directory = folder;
        return directory + (directory.back() == '/' ? "" : "/") + "Api.log";
    }
    char path[PATH_MAX + 1] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    const std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + "Api.log";
}

void runLogStep(StepRunner& steps)
{
    steps.run("Api.log: every connection event and failed exchange, beside the executable", [&](std::string& result) {
        const std::string path = logPath();
        const auto lines = lastLines(path, 8);
        result = "    " + path + ", its last lines (timestamp line, then text):";
        for (const std::string& line : lines)
            result += "\n      " + line;
        return !lines.empty();
    });
}

} // namespace demo
