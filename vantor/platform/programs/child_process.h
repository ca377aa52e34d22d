// A program started by a test: its standard output and standard error in
// one pipe that the test reads, every wait bounded, and the program killed
// when the object goes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantor::platform::programs {

// How long the destructor waits for the end of a program it killed: one
// the system cannot end (stuck in a device, a loaded machine) is left to
// end on its own.
constexpr int kChildEndWaitMs = 5000;

class ChildProcess {
public:
    // Starts the program at path arguments[0] with the arguments, standard
    // input empty, the environment this process has plus `environment`
    // (name, value).
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~ChildProcess(); // kills a program still running and waits up to kChildEndWaitMs for its end
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;

    enum class Read { Data, TimedOut, Ended };
    // Appends what the program printed, waiting at most timeoutMs for it;
    // Ended once the program closed its output (or the pipe was closed).
    Read readOutput(std::string& into, int timeoutMs);
    // Closes the reading end of the pipe, as a reader that leaves does.
    void closeOutput();

    // Asks the program to stop (see stop_request.h) with one of the requests
    // stopRequestsToSend() lists.
    void requestStop(int request);
    void kill();
    // The exit status, or -1 if the program has not ended within timeoutMs
    // or was ended by a signal.
    int wait(int timeoutMs);
    // Whether a wait has seen the program end, by itself or by a signal.
    bool ended() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantor::platform::programs
