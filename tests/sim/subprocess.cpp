/*
 * Turns a child's output into single lines or one text with plain line feeds. readLine and readAll
 * share buffer_, so what one call leaves over is served first by the next. run reads the output
 * before it waits for the exit status, because a child facing a full pipe could not end.
 */
#include "subprocess.h"
#include "deadline.h"

#include <chrono>

namespace simtest {

namespace {

using vantor::platform::programs::ChildProcess;

// Text output of a Windows program ends its lines in CR LF.
std::string withLineFeeds(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR right before an LF is dropped; a lone one stays.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

bool Subprocess::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            // An empty line has its LF at index 0, with no character before it to test.
            line = buffer_.substr(0, end > 0 && buffer_[end - 1] == '\r' ? end - 1 : end);
            buffer_.erase(0, end + 1);
            return true;
        }
        if (process_.readOutput(buffer_, millisecondsLeft(deadline)) != ChildProcess::Read::Data) {
            // An unfinished last line stays in buffer_, where readAll can still fetch it.
            return false;
        }
    }
}

std::string Subprocess::readAll(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (process_.readOutput(buffer_, millisecondsLeft(deadline)) == ChildProcess::Read::Data) {
    }
    std::string all;
    all.swap(buffer_);
    return withLineFeeds(std::move(all));
}

RunResult run(const std::vector<std::string>& argv, int timeoutMs,
              const std::vector<std::pair<std::string, std::string>>& environment)
{
    Subprocess child(argv, environment);
    RunResult result;
    result.output = child.readAll(timeoutMs);
    result.status = child.wait(timeoutMs);
    return result;
}

} // namespace simtest
