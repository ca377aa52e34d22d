// A child process for the tests, with its output captured and every wait
// bounded; it is killed and reaped when the object goes.
#pragma once

#include "vantor/platform/programs/child_process.h"

#include <string>
#include <utility>
#include <vector>

namespace simtest {

class Subprocess {
public:
    // Starts `argv[0]` (a path) with the arguments; standard output and
    // standard error both go to one pipe. `environment` is added to this
    // process's own.
    explicit Subprocess(const std::vector<std::string>& argv,
                        const std::vector<std::pair<std::string, std::string>>& environment = {})
            : process_(argv, environment)
    {
    }

    bool started() const { return process_.started(); }
    // The next line of output without its line end ("\n", or "\r\n" as a
    // Windows program's text output writes it); false at the end of the
    // output or after timeoutMs.
    bool readLine(std::string& line, int timeoutMs);
    // Everything printed until the process closes its output (or timeoutMs),
    // line ends as "\n".
    std::string readAll(int timeoutMs);
    // Closes the reading end of the output pipe, as a reader that leaves does.
    void closeOutput() { process_.closeOutput(); }
    // Asks the process to stop with one of the requests
    // vantor::platform::programs::stopRequestsToSend() lists (on POSIX, any
    // signal number).
    void signal(int request) { process_.requestStop(request); }
    // The exit status, or -1 if the process has not ended within timeoutMs
    // (or ended by a signal).
    int wait(int timeoutMs) { return process_.wait(timeoutMs); }

private:
    vantor::platform::programs::ChildProcess process_;
    std::string buffer_;
};

// Runs a program to its end within timeoutMs; its exit status and output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run(const std::vector<std::string>& argv, int timeoutMs,
              const std::vector<std::pair<std::string, std::string>>& environment = {});

} // namespace simtest
