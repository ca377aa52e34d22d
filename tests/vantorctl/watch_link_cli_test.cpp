// watch against a device that refuses, closes or stays silent, as a user
// runs it: with --json, and in a terminal of 80 x 24 under tmux. The link is
// said with its reason, zeros are never shown as data, and a run without a
// live refresh exits 1.
#include "cli_fixture.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace clitest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

const std::string kTmux = VANTORCTL_TMUX_PROGRAM;
constexpr std::chrono::milliseconds kScreenPause{50};
// A number of exchanges, not a time. It is large enough that the queued fault is not used up
// during a run; clearFaults drops the rest before the next case.
constexpr int kForever = 1000000;

enum class DeviceFault { Refuse, Close, Silent };

struct FaultCase {
    const char* name;
    DeviceFault fault;
    const char* reason; // a part of the link's reason
};

// Each reason is matched as a substring of the link text. The one for a refusal stops at the
// colon, because the port that follows belongs to the running simulator.
const FaultCase kFaults[] = {
    {"refuse", DeviceFault::Refuse, "cannot connect to 127.0.0.1:"},
    {"close", DeviceFault::Close, "closed by the peer"},
    {"silent", DeviceFault::Silent, "no answer came in time"},
};

class WatchLink : public Cli {
protected:
    // Refuse is a switch that stays on, while Close and Silent are faults queued for the coming
    // exchanges. Neither undoes the other, so a loop over kFaults must first clear the queue and
    // accept connections again. Otherwise the "close" case would still meet the refusal of the
    // case before it.
    void inject(DeviceFault fault)
    {
        if (fault == DeviceFault::Refuse)
            server_.refuseConnections(true);
        else
            server_.faultNext(kForever, testsupport::faultOf(fault == DeviceFault::Close ? plcsim::FaultKind::Close
                                                                                         : plcsim::FaultKind::Silent));
    }
};

TEST_F(WatchLink, JsonSaysWhyTheLinkIsDownAndShowsNoImage)
{
    for (const FaultCase& c : kFaults) {
        server_.clearFaults();
        server_.refuseConnections(false);
        inject(c.fault);
        const RunResult run = simtest::run(
            ctlAt(server_, {"watch", "--json", "--axes", "2", "--seconds", "1.5", "--interval", "100"}), kRunMs);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        std::vector<nlohmann::json> refreshes;
        nlohmann::json error;
        for (const std::string& line : lines(run.output)) {
            const nlohmann::json document = parsed(line);
            if (document.is_discarded())
                continue; // the message on standard error
            // The error document is known by its key alone, wherever it stands in the output. If
            // none came, error stays null and the check after the loop fails.
            if (document.contains("error"))
                error = document;
            else
                refreshes.push_back(document);
        }
        // Without this, a run that printed no refresh at all would pass the loop below unchecked.
        ASSERT_FALSE(refreshes.empty()) << c.name << "\n" << run.output;
        for (const nlohmann::json& refresh : refreshes) {
            ASSERT_TRUE(refresh["link"].is_string()) << refresh;
            EXPECT_NE(refresh["link"].get<std::string>().find(c.reason), std::string::npos) << c.name << refresh;
            EXPECT_TRUE(refresh["since"].is_string()) << refresh;
            // The key must be absent, not filled with zeros, which a reader of the JSON could take
            // for register values.
            EXPECT_FALSE(refresh.contains("axes")) << c.name << ": an image shown with the link down\n" << refresh;
        }
        EXPECT_FALSE(error.is_null()) << c.name << ": no error document\n" << run.output;
        EXPECT_NE(run.output.find("no refresh showed the device's image"), std::string::npos) << run.output;
    }
}

TEST_F(WatchLink, JsonSaysOkOnceTheDeviceConfirmedTheImage)
{
    // Address 5100 is the first register of axis 1. A value other than zero tells an image read
    // from the device from a buffer that was never filled.
    server_.setHolding(5100, 42);
    const RunResult run = simtest::run(
        ctlAt(server_, {"watch", "--json", "--axes", "2", "--seconds", "2.5", "--interval", "100"}), kRunMs);
    ASSERT_EQ(run.status, 0) << run.output;
    // Set by the first "ok" and never reset, so the order counts: waiting, waiting, ok, ok passes,
    // but ok followed by waiting fails.
    bool live = false;
    for (const std::string& line : lines(run.output)) {
        const nlohmann::json refresh = parsed(line);
        if (refresh["link"] == "ok") {
            live = true;
            EXPECT_EQ(refresh["axes"][1]["registers"][0], 42) << "zeros shown as live data: " << refresh;
        } else {
            EXPECT_FALSE(live) << "the link went down: " << refresh;
            EXPECT_EQ(refresh["link"], "waiting for the worker's first answer") << refresh;
            EXPECT_FALSE(refresh.contains("axes")) << refresh;
        }
    }
    EXPECT_TRUE(live) << run.output;
}

// A tmux server of the test's own, killed on every path.
class Tmux {
public:
    explicit Tmux(int port) : name_("vantorctl-link-" + std::to_string(port)) {}
    ~Tmux() { run({"kill-server"}); }
    // A copy's destructor would kill the server that the original still uses.
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    RunResult run(const std::vector<std::string>& arguments) const
    {
        // -L gives the server its own socket name, apart from the user's sessions, and -f
        // /dev/null keeps the user's tmux settings from changing the screen.
        std::vector<std::string> all = {kTmux, "-L", name_, "-f", "/dev/null"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return simtest::run(all, kRunMs);
    }
    std::string screen() const { return run({"capture-pane", "-p", "-t", "watch"}).output; }
    // The screen and every line scrolled off it.
    std::string history() const { return run({"capture-pane", "-p", "-S", "-", "-t", "watch"}).output; }

private:
    std::string name_;
};

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Starts watch with 30 axes in an 80 x 24 terminal; a shell tells its exit
// status on the screen afterwards.
void startWatch(const Tmux& tmux, int port)
{
    // Ctrl-C reaches the shell as well as the program. A handler that does nothing lets the shell
    // live on to print $?; ignoring the signal with an empty trap would instead be inherited by
    // the program.
    const std::string script = "trap : INT; env LD_LIBRARY_PATH=" + std::string(VANTORCTL_LIBRARY_DIR) + " " +
                               std::filesystem::absolute(kCopy).string() + " --port " + std::to_string(port) +
                               " watch --interval 100; echo \"vantorctl exited with $?\"";
    // A failed ASSERT leaves only this function; the caller goes on and fails at its own wait.
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "watch", "-x", "80", "-y", "24", "sh", "-c", script}).status, 0);
    // Keeps the pane after the shell ends, so that the line with the exit status can still be
    // captured.
    ASSERT_EQ(tmux.run({"set-option", "-t", "watch", "remain-on-exit", "on"}).status, 0);
}

// Returns the last screen even when the wait timed out, so the caller's check of the status also
// fails. The checks are EXPECT because ASSERT needs a function returning void.
std::string interruptAndWait(const Tmux& tmux)
{
    EXPECT_EQ(tmux.run({"send-keys", "-t", "watch", "C-c"}).status, 0);
    std::string last;
    EXPECT_TRUE(waitUntil(
        15s,
        [&] {
            last = tmux.screen();
            return last.find("vantorctl exited with") != std::string::npos;
        },
        kScreenPause))
        << last;
    return last;
}

TEST_F(WatchLink, ThirtyAxesFitTheTerminalAndTheHeadingStaysOnce)
{
    if (kTmux.empty())
        GTEST_SKIP() << "tmux is not installed (bash scripts/setup test installs it)";
    // Axis 29 is the last one, at 5000 + 29 * 100 = 7900. Seeing its value on the screen shows
    // that 30 axes fit into 24 lines.
    server_.setHolding(7900, 1234); // axis 29's position
    const Tmux tmux(server_.port());
    startWatch(tmux, server_.port());
    std::string screen;
    ASSERT_TRUE(waitUntil(
        10s,
        [&] {
            screen = tmux.screen();
            return screen.find("link ok since") != std::string::npos &&
                   std::regex_search(screen, std::regex("29  7900 +1234"));
        },
        kScreenPause))
        << screen;
    std::this_thread::sleep_for(1s); // ten refreshes more
    const std::string history = tmux.history();
    // The history includes the visible screen, so the one heading allowed is the one on it. A
    // block taller than the terminal would scroll a further heading off with each redraw.
    EXPECT_EQ(occurrences(history, "worker of connection 0 at"), 1u) << history;
    EXPECT_EQ(tmux.screen().rfind("worker of connection 0 at 127.0.0.1:", 0), 0u) << tmux.screen();
    EXPECT_NE(interruptAndWait(tmux).find("vantorctl exited with 0\n"), std::string::npos);
}

TEST_F(WatchLink, ATerminalSaysWhyAndSinceWhenAndTheRunFails)
{
    if (kTmux.empty())
        GTEST_SKIP() << "tmux is not installed (bash scripts/setup test installs it)";
    for (const FaultCase& c : kFaults) {
        server_.clearFaults();
        server_.refuseConnections(false);
        inject(c.fault);
        // Every case uses the same port and so the same tmux name. Being local to the loop, the
        // object kills its server before the next case starts one.
        const Tmux tmux(server_.port());
        startWatch(tmux, server_.port());
        std::string screen;
        // EXPECT, so that after a miss the program is still interrupted and the remaining faults
        // are tried.
        EXPECT_TRUE(waitUntil(
            10s,
            [&] {
                screen = tmux.screen();
                return std::regex_search(screen, std::regex("link down since [-0-9]+ [0-9:.]+: ")) &&
                       screen.find(c.reason) != std::string::npos;
            },
            kScreenPause))
            << c.name << "\n"
            << screen;
        // No number where a position would be: the axes say "-".
        EXPECT_TRUE(std::regex_search(screen, std::regex(R"( 0  5000 +- )"))) << c.name << "\n" << screen;
        EXPECT_FALSE(std::regex_search(screen, std::regex(R"( 0  5000 +[0-9])"))) << c.name << "\n" << screen;
        const std::string last = interruptAndWait(tmux);
        // The same Ctrl-C ends a run with 0 once the image was live; here no refresh was, so the
        // status is 1.
        EXPECT_NE(last.find("vantorctl exited with 1\n"), std::string::npos) << c.name << "\n" << last;
    }
}

} // namespace
