/*
 * Starts a program with its output and error streams joined in one pipe, and collects text and
 * exit status within time limits. Reading goes through fill(), which appends to a buffer shared by
 * readLine and readAll, so what one leaves behind the other returns. Exit status is collected
 * once, and afterwards the process id is no longer used for signals. An object destroyed early
 * kills and reaps its child.
 */
#include "subprocess.h"
#include "deadline.h"
#include "tests/support/wait.h"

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

namespace simtest {
Subprocess::Subprocess(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the new program; the copies made by dup2
    // below do not carry the flag.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // posix_spawn rather than fork: the test process runs server threads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        pid_ = pid;
    }
    // The parent's write end is closed next. If it stayed open, reading would never reach the end
    // of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output_ = pipeFds[0];
}

Subprocess::~Subprocess()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

bool Subprocess::fill(int timeoutMs)
{
    if (output_ < 0) {
        return false;
    }
    pollfd wait{output_, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    // At the end of the output the descriptor is given up, so later calls return false at once.
    if (n <= 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool Subprocess::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        // A last line without a newline stays in the buffer, where readAll can still fetch it.
        if (!fill(millisecondsLeft(deadline))) {
            return false;
        }
    }
}

std::string Subprocess::readAll(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fill(millisecondsLeft(deadline))) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
}

void Subprocess::closeOutput()
{
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

void Subprocess::signal(int number)
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, number);
    }
}

int Subprocess::wait(int timeoutMs)
{
    const bool ended = testsupport::waitUntil(
        std::chrono::milliseconds(timeoutMs),
        [&] {
            // A child that never started counts as ended, so the wait does not run its full time.
            if (pid_ <= 0 || reaped_) {
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                // Death by a signal has no exit code and is reported as -1, the same as a timeout.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return reaped_;
        },
        std::chrono::milliseconds(5));
    return ended ? status_ : -1;
}

RunResult run(const std::vector<std::string>& argv, int timeoutMs)
{
    Subprocess child(argv);
    RunResult result;
    // Output is read before waiting, because a child facing a full pipe would block and never
    // exit. Each step has the whole timeout, so a call can take twice as long.
    result.output = child.readAll(timeoutMs);
    result.status = child.wait(timeoutMs);
    return result;
}

} // namespace simtest
