#include "vantor/platform/programs/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantor::platform::programs {

struct ChildProcess::State {
    pid_t pid = -1;
    int output = -1;
    bool reaped = false;
    int status = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment)
        : state_(std::make_unique<State>())
{
    int pipeFds[2];
    if (arguments.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<char*> args;
    for (const std::string& argument : arguments) {
        args.push_back(const_cast<char*>(argument.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    std::vector<char*> env;
    for (std::string& variable : variables) {
        env.push_back(variable.data());
    }
    env.push_back(nullptr);
    // posix_spawn rather than fork: the test process runs server threads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
        state_->pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    state_->output = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    kill();
    // A killed program is normally reaped at once; one the system cannot end
    // (stuck in a device) is not waited for beyond the bound.
    wait(kChildEndWaitMs);
    closeOutput();
}

bool ChildProcess::started() const { return state_->pid > 0; }

ChildProcess::Read ChildProcess::readOutput(std::string& into, int timeoutMs)
{
    if (state_->output < 0) {
        return Read::Ended;
    }
    pollfd wait{state_->output, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return Read::TimedOut;
    }
    char chunk[4096];
    const ssize_t n = ready < 0 ? -1 : ::read(state_->output, chunk, sizeof chunk);
    if (n <= 0) {
        closeOutput();
        return Read::Ended;
    }
    into.append(chunk, static_cast<std::size_t>(n));
    return Read::Data;
}

void ChildProcess::closeOutput()
{
    if (state_->output >= 0) {
        ::close(state_->output);
        state_->output = -1;
    }
}

void ChildProcess::requestStop(int request)
{
    if (state_->pid > 0 && !state_->reaped) {
        ::kill(state_->pid, request);
    }
}

void ChildProcess::kill() { requestStop(SIGKILL); }

bool ChildProcess::ended() const { return state_->reaped; }

int ChildProcess::wait(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (state_->pid > 0 && !state_->reaped) {
        int status = 0;
        const pid_t done = ::waitpid(state_->pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == state_->pid) {
            state_->reaped = true;
            state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else if (done < 0 && errno != EINTR) {
            return -1;
        } else if (timeoutMs >= 0) {
            if (Clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return state_->status;
}

} // namespace vantor::platform::programs
