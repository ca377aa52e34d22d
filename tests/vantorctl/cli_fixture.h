// The program as a user runs it from the shell: a copy of vantorctl in the
// test's own directory (its Api.log lands there), a simulator on loopback,
// and mbpoll as a peer where it is installed.
#pragma once

#include "sim/plcsim.h"
#include "subprocess.h"
#include "tests/support/text_shape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

using simtest::RunResult;
using simtest::Subprocess;

// Generous: a command that fails to connect makes five attempts.
inline constexpr int kRunMs = 20000;

// Api.log lands beside the executable: in this test's own directory. The
// copy keeps the program's file name (vantorctl.exe on Windows).
inline const std::string kCopy = "./" + std::filesystem::path(VANTORCTL_PROGRAM).filename().string();
inline const std::string kMbpoll = VANTORCTL_MBPOLL_PROGRAM;

// "read holding 0 126": a case row's command line, for the messages of its checks.
inline std::string commandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return line;
}

// What a case row says of the output: a part of it, or the whole of it in the
// shape testsupport::matchShape reads ("{uint}" where the port stands).
enum class Output { Contains, Shape };

class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The copy finds the libraries where the build put them, whatever
        // its run path says: the test's environment names their folder.
        std::filesystem::copy_file(VANTORCTL_PROGRAM, kCopy, std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove(kCopy);
        std::filesystem::remove("Api.log");
    }

    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << server_.lastError();
        port_ = std::to_string(server_.port());
    }
    void TearDown() override { server_.stop(); }

    // vantorctl with the connection to the simulator first, as mbpoll takes its options.
    RunResult ctl(std::vector<std::string> arguments, bool withPort = true)
    {
        if (withPort)
            arguments.insert(arguments.begin(), {"--port", port_});
        arguments.insert(arguments.begin(), kCopy);
        return simtest::run(arguments, kRunMs);
    }

    // The same against another simulator.
    static std::vector<std::string> ctlAt(const plcsim::Server& server, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = {kCopy, "--port", std::to_string(server.port())};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    RunResult mbpoll(std::vector<std::string> options, const std::vector<std::string>& values = {})
    {
        std::vector<std::string> arguments = {kMbpoll, "-m", "tcp", "-p", port_, "-a", "1", "-1", "-0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("127.0.0.1");
        if (!values.empty()) {
            arguments.push_back("--");
            arguments.insert(arguments.end(), values.begin(), values.end());
        }
        return simtest::run(arguments, kRunMs);
    }

    // Runs one row of a case table and checks what every row of every table
    // must give: its exit status and its output, and that a refusal sent
    // nothing. A usage error (2) is found before the tool connects, a refusal
    // of the library (3) before it sends. The result is the row's, for the
    // checks that only it makes.
    RunResult runCase(const std::vector<std::string>& arguments, int status, const std::string& expected, Output output)
    {
        const std::string named = commandLine(arguments);
        const std::size_t requestsBefore = server_.requestCount();
        const int connectionsBefore = server_.acceptedConnections();
        const RunResult result = ctl(arguments);
        EXPECT_EQ(result.status, status) << named << "\n" << result.output;
        if (output == Output::Contains) {
            EXPECT_NE(result.output.find(expected), std::string::npos) << named << "\n" << result.output;
        } else {
            EXPECT_TRUE(testsupport::matchShape(result.output, expected)) << named << "\n" << result.output;
        }
        if (status == 2 || status == 3) {
            EXPECT_EQ(server_.requestCount(), requestsBefore) << named << ": sent a request";
        }
        if (status == 2) {
            EXPECT_EQ(server_.acceptedConnections(), connectionsBefore) << named << ": connected";
        }
        return result;
    }

    plcsim::Server server_;
    std::string port_;
};

inline nlohmann::json parsed(const std::string& output) { return nlohmann::json::parse(output, nullptr, false); }

inline std::vector<std::string> lines(const std::string& output)
{
    std::vector<std::string> all;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

} // namespace clitest
