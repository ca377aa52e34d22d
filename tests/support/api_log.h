// Reading Api.log back in tests: the file lies beside the test executable.
#pragma once

#include "tests/support/text_shape.h"

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline std::string executableDirectory()
{
    char path[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

inline std::string apiLogPath() { return executableDirectory() + "/Api.log"; }

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool isTimestamp(const std::string& line)
{
    return matchShape(line, "{int}-{uint}-{uint} {int}:{int}:{int}:{int}:{int}");
}

// What the log gained since the reader was made, as the texts of its entries
// (line ends as "\n"; a text that began with a line feed keeps it).
class ApiLog {
public:
    ApiLog() : start_(readFile(apiLogPath()).size()) {}

    std::string raw() const
    {
        std::string all = readFile(apiLogPath());
        return all.size() >= start_ ? all.substr(start_) : all;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> lines;
        std::string all = raw();
        std::size_t from = 0;
        for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(all.substr(from, at - from));
        std::vector<std::string> out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!(lines[i].empty() && i + 1 < lines.size() && isTimestamp(lines[i + 1])))
                continue;
            std::string text;
            std::size_t j = i + 2;
            for (; j < lines.size(); ++j) {
                if (lines[j].empty() && j + 1 < lines.size() && isTimestamp(lines[j + 1]))
                    break;
                text += (j == i + 2 ? "" : "\n") + lines[j];
            }
            out.push_back(text);
            i = j - 1;
        }
        return out;
    }

    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& t : texts())
            n += t == text ? 1 : 0;
        return n;
    }

private:
    std::size_t start_;
};

} // namespace testsupport
