// Api.log under load: many threads log while the file crosses its size
// bound. Within the process no line may be lost or mixed with another, every
// entry keeps its timestamp line, and the file never grows past the bound by
// more than the line that found it full. The file is made large at once
// (sparse), so that the bound is reached in a fraction of a second.

#include "tests/support/api_log.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uintmax_t kBound = 90'000'000;
constexpr int kThreads = 16;
constexpr int kEntriesPerThread = 400;
// About 45 bytes an entry: the bound is crossed near the middle of the run.
constexpr std::uintmax_t kHeadroom = 150'000;

std::vector<std::string> linesOf(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = content.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(content.substr(from, at - from));
    EXPECT_EQ(from, content.size()) << "the file ends with a whole line";
    return lines;
}

TEST(ApiLogUnderLoad, ThreadsCrossingTheBoundLoseAndMixNothing)
{
    const std::string path = testsupport::apiLogPath();
    namespace fs = std::filesystem;
    {
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(create.is_open());
    }
    std::error_code error;
    fs::resize_file(path, kBound - kHeadroom, error);
    ASSERT_FALSE(error) << error.message();

    std::atomic<bool> writing{true};
    std::uintmax_t largest = 0;
    std::thread watcher([&] {
        while (writing) {
            std::error_code sizeError;
            const std::uintmax_t size = fs::file_size(path, sizeError);
            if (!sizeError)
                largest = std::max(largest, size);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kEntriesPerThread; ++i)
                AppLogOut(CString((L"load " + std::to_wstring(t) + L" " + std::to_wstring(i)).c_str()));
        });
    for (std::thread& w : writers)
        w.join();
    writing = false;
    watcher.join();

    const std::string longestEntryText = "load 15 399";
    EXPECT_LE(largest, kBound + longestEntryText.size() + 40) << "past the bound by one line at most";

    const std::vector<std::string> lines = linesOf(testsupport::readFile(path));
    ASSERT_LT(lines.size(), static_cast<std::size_t>(3 * kThreads * kEntriesPerThread)) << "the file was started anew";
    static const std::regex text("load (\\d+) (\\d+)");
    std::map<int, std::vector<int>> seen; // thread -> entry numbers, in file order
    std::smatch m;
    std::size_t i = 0;
    // The reset may fall between an entry's two lines: the new file may then
    // begin with that entry's text.
    if (!lines.empty() && std::regex_match(lines[0], m, text)) {
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
        i = 1;
    }
    for (; i < lines.size(); i += 3) {
        ASSERT_LE(i + 3, lines.size()) << "an entry cut short at line " << i;
        EXPECT_EQ(lines[i], "") << "line " << i;
        EXPECT_TRUE(testsupport::isTimestamp(lines[i + 1])) << "line " << i + 1 << ": " << lines[i + 1];
        ASSERT_TRUE(std::regex_match(lines[i + 2], m, text)) << "line " << i + 2 << ": " << lines[i + 2];
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
    // Everything written after the reset is in the new file: each thread's
    // entries there are an unbroken run up to its last one, in order (none
    // for a thread that had finished before the reset).
    int kept = 0;
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const std::vector<int>& numbers = seen[t];
        for (std::size_t k = 0; k < numbers.size(); ++k)
            EXPECT_EQ(numbers[k], kEntriesPerThread - static_cast<int>(numbers.size()) + static_cast<int>(k));
        kept += static_cast<int>(numbers.size());
    }
    EXPECT_GT(kept, 0);
    std::printf("%d of %d entries after the reset, largest file %lld bytes\n", kept, kThreads * kEntriesPerThread,
                static_cast<long long>(largest));
    fs::remove(path, error);
}

} // namespace
