// VANTOR_EXCHANGE_LOCK as the library reads it when it is loaded: a host
// started with each value prints the setting in force, and its Api.log
// holds one line for a value the library does not know, none otherwise.

#include "tests/support/api_log.h"
#include "vantor/platform/programs/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace programs = vantor::platform::programs;

struct HostRun {
    std::string printed;
    std::vector<std::string> logTexts;
};

// Runs the host with the variable set to `value` (not set for null).
HostRun runHost(const char* value)
{
    const std::string host = EXCHANGE_LOCK_HOST;
    const std::string log = host.substr(0, host.find_last_of("/\\")) + "/Api.log";
    std::remove(log.c_str());
    std::vector<std::pair<std::string, std::string>> environment;
    if (value != nullptr)
        environment.emplace_back("VANTOR_EXCHANGE_LOCK", value);
    programs::ChildProcess child({host}, environment);
    HostRun run;
    const auto start = std::chrono::steady_clock::now();
    while (child.readOutput(run.printed, 100) != programs::ChildProcess::Read::Ended &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    }
    EXPECT_EQ(child.wait(30000), 0);
    // A Windows program's text output ends the line in CR LF.
    for (std::size_t at; (at = run.printed.find("\r\n")) != std::string::npos;)
        run.printed.erase(at, 1);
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
        // Bytes outside printable ASCII show as '?'. Control bytes: a
        // Windows program gets other text of its environment in its code page.
        {"conn\x01\t\n", "library\n", {"VANTOR_EXCHANGE_LOCK=\"conn???" + unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        const HostRun run = runHost(c.value);
        EXPECT_EQ(run.printed, c.setting);
        EXPECT_EQ(run.logTexts, c.log);
    }
}

} // namespace
