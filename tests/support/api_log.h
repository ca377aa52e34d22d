// Reading Api.log back in tests: the file lies beside the test executable.
#pragma once

#include "tests/support/text_shape.h"
#include "vantor/platform/programs/process.h"
#include "vantor/platform/programs/text_encoding.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string executableDirectory() { return vantor::platform::programs::executableDirectory(); }

inline std::string apiLogPath()
{
    return executableDirectory() + vantor::platform::programs::kPathSeparator + "Api.log";
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A text as the log holds it and texts() gives it back: UTF-8 where the
// system's narrow encoding has every character (always on POSIX, on Windows
// with a code page such as 936 for Chinese), else with the encoding's
// default character for each character it lacks.
inline std::string asLogged(const std::string& utf8) { return vantor::platform::programs::throughNarrow(utf8); }

// Whether `text` is `before`, a decimal number and `after`, both as logged:
// the worker's "第%d次写失败". Where the code page turns the characters into
// '?', the number in its place still tells such an entry from others.
inline bool isNumberedEntry(const std::string& text, const std::string& before, const std::string& after)
{
    const std::string head = asLogged(before), tail = asLogged(after);
    if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < text.size() - tail.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

inline bool isTimestamp(const std::string& line)
{
    return matchShape(line, "{int}-{uint}-{uint} {int}:{int}:{int}:{int}:{int}");
}

// What the log gained since the reader was made, as the texts of its entries
// in UTF-8 (line ends as "\n"; a text that began with a line feed keeps it).
// raw() is the file's own bytes.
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
        std::string all = vantor::platform::programs::utf8FromNarrow(raw());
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
