// The program as a user runs it from the shell: a copy of vantorctl in the
// test's own directory (its Api.log lands there), a simulator on loopback,
// and mbpoll as a peer where it is installed.
#pragma once

#include "sim/plcsim.h"
#include "subprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

using simtest::RunResult;
using simtest::Subprocess;

// Generous: a command that fails to connect makes five attempts.
inline constexpr int kRunMs = 20000;

inline const std::string kCopy = "./vantorctl"; // Api.log lands beside the executable: in this test's own directory
inline const std::string kMbpoll = VANTORCTL_MBPOLL_PROGRAM;

class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::filesystem::copy_file(VANTORCTL_PROGRAM, kCopy, std::filesystem::copy_options::overwrite_existing);
        // The copy finds the libraries where the build put them, whatever its run path says.
        ::setenv("LD_LIBRARY_PATH", VANTORCTL_LIBRARY_DIR, 1);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(kCopy);
        std::filesystem::remove("Api.log");
    }

    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.lastError();
        port_ = std::to_string(server_.port());
    }
    void TearDown() override { server_.stop(); }

    // vantorctl with the connection to the simulator first, as mbpoll takes its options.
    RunResult ctl(std::vector<std::string> arguments, bool withPort = true) {
        if (withPort)
            arguments.insert(arguments.begin(), {"--port", port_});
        arguments.insert(arguments.begin(), kCopy);
        return simtest::run(arguments, kRunMs);
    }

    // The same against another simulator.
    static std::vector<std::string> ctlAt(const plcsim::Server& server, const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {kCopy, "--port", std::to_string(server.port())};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    RunResult mbpoll(std::vector<std::string> options, const std::vector<std::string>& values = {}) {
        std::vector<std::string> arguments = {kMbpoll, "-m", "tcp", "-p", port_, "-a", "1", "-1", "-0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("127.0.0.1");
        if (!values.empty()) {
            arguments.push_back("--");
            arguments.insert(arguments.end(), values.begin(), values.end());
        }
        return simtest::run(arguments, kRunMs);
    }

    void needMbpoll() {
        if (kMbpoll.empty())
            GTEST_SKIP() << "mbpoll is not installed";
    }

    plcsim::Server server_;
    std::string port_;
};

inline nlohmann::json parsed(const std::string& output) {
    return nlohmann::json::parse(output, nullptr, false);
}

inline std::vector<std::string> lines(const std::string& output) {
    std::vector<std::string> all;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

} // namespace clitest
