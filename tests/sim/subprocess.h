// A child process for the tests, with its output captured and every wait
// bounded; it is killed and reaped when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace simtest {

class Subprocess {
public:
    // Starts `argv[0]` (a path) with the arguments; standard output and
    // standard error both go to one pipe.
    explicit Subprocess(const std::vector<std::string>& argv);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of output without its line feed; false at the end of the
    // output or after timeoutMs.
    bool readLine(std::string& line, int timeoutMs);
    // Everything printed until the process closes its output (or timeoutMs).
    std::string readAll(int timeoutMs);
    // Closes the reading end of the output pipe, as a reader that leaves does.
    void closeOutput();
    void signal(int number);
    // The exit status, or -1 if the process has not ended within timeoutMs
    // (or ended by a signal).
    int wait(int timeoutMs);

private:
    bool fill(int timeoutMs);

    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string buffer_;
};

// Runs a program to its end within timeoutMs; its exit status and output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run(const std::vector<std::string>& argv, int timeoutMs);

} // namespace simtest
