// VANTOR_EXCHANGE_LOCK as the library reads it when it is loaded: a host
// started with each value prints the setting in force, and its Api.log
// holds one line for a value the library does not know, none otherwise.

#include "tests/support/api_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct HostRun {
    std::string printed;
    std::vector<std::string> logTexts;
};

// Runs the host with the variable set to `value` (unset for null).
HostRun runHost(const char* value)
{
    const std::string host = EXCHANGE_LOCK_HOST;
    const std::string log = host.substr(0, host.rfind('/')) + "/Api.log";
    std::remove(log.c_str());
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        if (value == nullptr)
            ::unsetenv("VANTOR_EXCHANGE_LOCK");
        else
            ::setenv("VANTOR_EXCHANGE_LOCK", value, 1);
        ::execl(host.c_str(), host.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    HostRun run;
    char text[64];
    ssize_t n;
    while ((n = ::read(out[0], text, sizeof text)) > 0)
        run.printed.append(text, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The entries of the whole file: it was removed before the run.
    const std::string all = testsupport::readFile(log);
    std::size_t from = 0;
    for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2) {
        const std::string line = all.substr(from, at - from);
        if (!line.empty() && !testsupport::isTimestamp(line))
            run.logTexts.push_back(line);
    }
    return run;
}

TEST(ExchangeLockAtLoad, TheVariableChoosesTheSettingAndAnUnknownValueIsLoggedOnce)
{
    const std::string unknown =
        "\" is neither library nor connection; every transaction keeps the library-wide "
        "exchange lock";
    struct Case {
        const char* value;
        const char* setting;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {nullptr, "library\n", {}},
        {"", "library\n", {}},
        {"library", "library\n", {}},
        {"connection", "connection\n", {}},
        {"Connection", "library\n", {"VANTOR_EXCHANGE_LOCK=\"Connection" + unknown}},
        {"per connection", "library\n", {"VANTOR_EXCHANGE_LOCK=\"per connection" + unknown}},
        {"conn\xC3\xA9\n", "library\n", {"VANTOR_EXCHANGE_LOCK=\"conn???" + unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        const HostRun run = runHost(c.value);
        EXPECT_EQ(run.printed, c.setting);
        EXPECT_EQ(run.logTexts, c.log);
    }
}

} // namespace
