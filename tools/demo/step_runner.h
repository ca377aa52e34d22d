// The demo's steps: each says what it does, runs, and says what came back.
// The first step that fails names itself in the exit status's message.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace demo {

class StepRunner {
public:
    // Runs `body`, which fills `result` with what came back and returns
    // whether the step did what it said.
    bool run(const std::string& title, const std::function<bool(std::string& result)>& body)
    {
        ++number_;
        std::printf("\n[%d] %s\n", number_, title.c_str());
        std::string result;
        bool ok = false;
        try {
            ok = body(result);
        } catch (const std::exception& e) {
            result += std::string(" (") + e.what() + ")";
        }
        if (!result.empty())
            std::printf("%s\n", result.c_str());
        std::printf("    %s\n", ok ? "ok" : "FAILED");
        std::fflush(stdout);
        if (!ok && failed_.empty())
            failed_ = "[" + std::to_string(number_) + "] " + title;
        return ok;
    }

    bool allPassed() const { return failed_.empty(); }
    const std::string& firstFailure() const { return failed_; }

private:
    int number_ = 0;
    std::string failed_;
};

} // namespace demo
