// --csv FILE: one row per poll, the time and then one column per tag, in an
// append-only file that is rotated when it passes its size (FILE.1 the most
// recent old one, up to FILE.N).
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gateway {

// A field as CSV writes it: quoted when it holds a comma, a quote or a line
// break. Pure.
std::string csvField(const std::string& text);
std::string csvRow(const std::vector<std::string>& fields);

class CsvRecorder {
public:
    // `columns`: the tags' column names, after the time.
    CsvRecorder(std::string path, std::vector<std::string> columns, std::uint64_t maxBytes, int keep);
    // Rows to a stream that is not rotated (standard output).
    CsvRecorder(std::ostream& stream, std::vector<std::string> columns);

    bool open(std::string& error);
    // One row; cells without a value are empty. Rotates first when the file
    // has reached its size.
    void record(const std::string& time, const std::vector<std::optional<std::string>>& cells);

private:
    void rotate();
    void startFile();

    std::mutex mutex_;
    std::string path_;
    std::vector<std::string> columns_;
    std::uint64_t maxBytes_;
    int keep_;
    std::ofstream file_;
    std::ostream* out_ = &file_;
    std::uint64_t size_ = 0;
};

} // namespace gateway
