#include "csv_recorder.h"

#include <filesystem>
#include <system_error>

namespace gateway {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csvRow(const std::vector<std::string>& fields)
{
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
        row += (i == 0 ? "" : ",") + csvField(fields[i]);
    return row + "\n";
}

CsvRecorder::CsvRecorder(std::string path, std::vector<std::string> columns, std::uint64_t maxBytes, int keep)
        : path_(std::move(path)), columns_(std::move(columns)), maxBytes_(maxBytes), keep_(keep < 1 ? 1 : keep)
{
}

CsvRecorder::CsvRecorder(std::ostream& stream, std::vector<std::string> columns)
        : columns_(std::move(columns)), maxBytes_(0), keep_(1), out_(&stream)
{
}

bool CsvRecorder::open(std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_ != &file_) {
        startFile();
        return true;
    }
    std::error_code code;
    const auto existing = std::filesystem::file_size(path_, code);
    size_ = code ? 0 : existing;
    file_.open(path_, std::ios::app | std::ios::binary);
    if (!file_) {
        error = "--csv " + path_ + ": cannot be opened for appending";
        return false;
    }
    if (size_ == 0)
        startFile();
    return true;
}

void CsvRecorder::startFile()
{
    std::vector<std::string> header{"time"};
    header.insert(header.end(), columns_.begin(), columns_.end());
    const std::string row = csvRow(header);
    *out_ << row;
    out_->flush();
    size_ += row.size();
}

void CsvRecorder::rotate()
{
    file_.close();
    std::error_code ignored;
    for (int n = keep_ - 1; n >= 1; --n)
        std::filesystem::rename(path_ + "." + std::to_string(n), path_ + "." + std::to_string(n + 1), ignored);
    std::filesystem::rename(path_, path_ + ".1", ignored);
    file_.open(path_, std::ios::trunc | std::ios::binary);
    size_ = 0;
    startFile();
}

void CsvRecorder::record(const std::string& time, const std::vector<std::optional<std::string>>& cells)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_ == &file_ && !file_.is_open())
        return;
    if (maxBytes_ > 0 && size_ >= maxBytes_)
        rotate();
    std::vector<std::string> fields{time};
    for (const auto& cell : cells)
        fields.push_back(cell.value_or(""));
    const std::string row = csvRow(fields);
    *out_ << row;
    out_->flush();
    size_ += row.size();
}

} // namespace gateway
