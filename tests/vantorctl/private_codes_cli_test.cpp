// batch, motion and watch as a user runs them from the shell: values checked
// through the simulator's memory and through mbpoll, JSON parsed, bad input
// and failed exchanges with their messages and exit codes, and the worker's
// live image in a terminal under tmux.
#include "cli_fixture.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"
#include "vantor/platform/programs/stop_request.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace clitest;
using namespace std::chrono_literals;
using testsupport::waitUntil;
using namespace std::chrono_literals;
using testsupport::waitUntil;

// Runs batch, motion and watch as separate processes against simulators and compares their output
// with what the simulators hold. Tests on the plain fixture set or read the memory of server_,
// while Watch tests start a second simulator whose axis positions move, and point the tool at it.
// Long runs are followed line by line through Subprocess, and the terminal test polls a tmux
// screen until it shows what is expected. The order of steps matters where memory, faults or the
// request log change between reads. An empty kTmux skips the terminal test.
const std::string kTmux = VANTORCTL_TMUX_PROGRAM;
// Each look at the screen runs tmux once.
constexpr std::chrono::milliseconds kScreenPause{50};

std::vector<std::string> repeated(const std::string& text, int times)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), text);
}

TEST_F(Cli, BatchValuesAreTheSimulatorsMemory)
{
    server_.setCoil(7, true);
    server_.setHolding(200, 4242);
    server_.setHolding(300, 0x1DC0); // -123456, low half first
    server_.setHolding(301, 0xFFFE);
    // This coil and the register below are where entries 32:17 and 41:1 land: 0xFC00 + 17 is
    // 64529, and 0xF701 is 63233.
    server_.setCoil(0xFC00 + 17, true);
    server_.setHolding(0xF701, 9);

    const RunResult table = ctl({"batch", "35:7", "40:200", "45:300", "32:17", "41:1"});
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_NE(table.output.find("[35:7]    coil 7                 1\n"), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("[40:200]  register 200           4242\n"), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("[45:300]  registers 300-301      -123456\n"), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("[32:17]   coil 64529             1\n"), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("[41:1]    registers 63233-63234  9\n"), std::string::npos) << table.output;

    // Batch types as the library numbers them name the same entries.
    const nlohmann::json document = parsed(ctl({"batch", "3:7", "8:200", "13:300", "--json"}).output);
    // Types 3, 8 and 13 stand for 35, 40 and 45, so the third entry reports type 45 although 13
    // was typed.
    EXPECT_EQ(document["values"], nlohmann::json::parse("[1, 4242, -123456]")) << document;
    EXPECT_EQ(document["entries"][2]["type"], 45);
    EXPECT_EQ(document["entries"][2]["address"], 300);
    EXPECT_EQ(document["entries"][2]["group"], "double");

    // Read again: the values as they are at each read, one short request each.
    Subprocess again(ctlAt(server_, {"batch", "40:200", "35:7", "--again", "2", "--interval", "300", "--json"}));
    std::string line;
    // The first line has to arrive before the memory changes below, or the first read could
    // already see 17 instead of 4242.
    ASSERT_TRUE(again.readLine(line, kRunMs));
    EXPECT_EQ(parsed(line)["values"], nlohmann::json::parse("[4242, 1]")) << line;
    server_.setHolding(200, 17);
    server_.setCoil(7, false);
    // Drops the first read's request from the log, so that the check at the end sees the repeated
    // reads. The interval of 300 leaves time for this and the two changes before the next read.
    server_.clearRequests();
    for (int read = 1; read <= 2; ++read) {
        ASSERT_TRUE(again.readLine(line, kRunMs)) << "read " << read;
        const nlohmann::json poll = parsed(line);
        EXPECT_EQ(poll["values"], nlohmann::json::parse("[17, 0]")) << line;
        EXPECT_EQ(poll["again"], read);
        EXPECT_TRUE(poll["time"].is_string()) << line;
    }
    EXPECT_EQ(again.wait(kRunMs), 0);
    for (const plcsim::Request& request : server_.requests()) {
        // A Modbus TCP header takes 7 bytes, so byte 7 is the function code. Ten bytes leave two
        // after it, so the entry list is not sent again.
        ASSERT_EQ(request.bytes.size(), 10u);
        EXPECT_EQ(request.bytes[7], 0x61);
    }
    const RunResult lines2 = ctl({"batch", "40:200", "--again", "2", "--interval", "20"});
    EXPECT_EQ(lines(lines2.output).size(), 2u + 2u) << lines2.output; // heading, one row, two reads
}

TEST_F(Cli, MotionWritesAreSeenInTheSimulatorAndByMbpoll)
{
    const RunResult sent = ctl({"motion", "--bit", "50", "3000=100000", "3010=-2", "3020=0xFFFFFFFF"});
    ASSERT_EQ(sent.status, 0) << sent.output;
    EXPECT_NE(sent.output.find("[3000-3001]  100000\n"), std::string::npos) << sent.output;
    EXPECT_NE(sent.output.find("[3020-3021]  -1 (4294967295)\n"), std::string::npos) << sent.output;
    EXPECT_NE(sent.output.find("coil [50]    on"), std::string::npos) << sent.output;
    // 100000 is 0x186A0, so the low half 0x86A0 goes to 3000 and the high half 1 to 3001. -2 is
    // 0xFFFFFFFE, which fills 3011 with 0xFFFF.
    EXPECT_EQ(server_.holding(3000), 0x86A0);
    EXPECT_EQ(server_.holding(3001), 1);
    EXPECT_EQ(server_.holding(3010), 0xFFFE);
    EXPECT_EQ(server_.holding(3011), 0xFFFF);
    EXPECT_TRUE(server_.coil(50));

    // mbpoll's numbering: --one-based takes its references, 3021 being address 3020.
    const nlohmann::json document = parsed(ctl({"--one-based", "motion", "--bit", "52", "3021=7", "--json"}).output);
    // Both numbers drop by one on the way in, and the JSON gives the 0-based results: bit 52
    // becomes 51, address 3021 becomes 3020.
    EXPECT_EQ(document["bit"], 51) << document;
    EXPECT_EQ(document["writes"][0]["address"], 3020);
    EXPECT_EQ(server_.holding(3020), 7);
    // The first command left 0xFFFF here, so 0 proves that the high half of 7 was written as well.
    EXPECT_EQ(server_.holding(3021), 0);
    EXPECT_TRUE(server_.coil(51));

    if (kMbpoll.empty())
        GTEST_SKIP() << "mbpoll is not installed";
    EXPECT_NE(mbpoll({"-t", "4:int", "-r", "3000"}).output.find("[3000]: \t100000"), std::string::npos);
    EXPECT_NE(mbpoll({"-t", "4:int", "-r", "3010"}).output.find("[3010]: \t-2"), std::string::npos);
    const std::string coils = mbpoll({"-t", "0", "-r", "50", "-c", "2"}).output;
    EXPECT_NE(coils.find("[50]: \t1\n[51]: \t1"), std::string::npos) << coils;
}

TEST_F(Cli, BadInputOfBatchMotionAndWatch)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // The two long lists are stopped at different places: 62 motion values by the tool with status
    // 2, 81 batch entries by the library with status 3.
    std::vector<std::string> eightyOne = {"batch"};
    for (const std::string& entry : repeated("40:1", 81))
        eightyOne.push_back(entry);
    std::vector<std::string> sixtyTwo = {"motion", "--bit", "1"};
    for (const std::string& write : repeated("3000=1", 62))
        sixtyTwo.push_back(write);
    // Several cases sit one step outside a bound: 4294967296 is 0xFFFFFFFF plus one, and 65535=1
    // fails because a value takes two registers and the second would be 65536. With --one-based,
    // bit 0 would become -1.
    const std::vector<Case> cases = {
        {{"batch"}, 2, "entries is required"},
        {{"batch", "40"}, 2, "'40' is not TYPE:INDEX"},
        {{"batch", "40:x"}, 2, "'40:x' is not TYPE:INDEX"},
        {{"batch", "40:-1"}, 2, "INDEX is 0 to 65535"},
        {{"batch", "40:1", "--again", "0"}, 2, "--again"},
        {{"batch", "40:1", "--interval", "5"}, 2, "--interval"},
        {{"motion", "3000=1"}, 2, "--bit is required"},
        {{"motion", "--bit", "50", "3000"}, 2, "'3000' is not ADDR=VALUE"},
        {{"motion", "--bit", "50", "3000=4294967296"}, 2, "VALUE is a whole number"},
        {{"motion", "--bit", "50", "65535=1"}, 2, "passes the last address"},
        {{"motion", "--bit", "65536"}, 2, "--bit"},
        {{"--one-based", "motion", "--bit", "0"}, 2, "--bit"},
        {sixtyTwo, 2, "at most 61 values"},
        {{"watch", "--mode", "2"}, 2, "--mode"},
        {{"watch", "--mode", "1", "--axes", "13"}, 2, "--axes: mode 1 has 12 axes"},
        {{"watch", "--set", "8005"}, 2, "--set"},
        {{"watch", "--set", "8005=70000"}, 2, "--set"},
        {{"watch", "--set", "70000=1"}, 2, "REG is a register address"},
        {{"watch", "--seconds", "0"}, 2, "--seconds"},
        {{"watch", "--conn", "255"}, 2, "--conn"},
        // Refused by the library: nothing is sent.
        {{"batch", "20:0"}, 3, "refused by the library"},
        {eightyOne, 3, "refused by the library"},
    };
    for (const Case& c : cases)
        runCase(c.arguments, c.status, c.message, Output::Contains);
}

TEST_F(Cli, FailedExchangesOfBatchMotionAndWatch)
{
    // An error answer whose code (2) equals the number of entries is still an error.
    server_.faultNext(1, testsupport::privateError(2));
    const RunResult answered =
        runCase({"batch", "40:1", "40:2", "--json"}, 1, "the controller answered error code 2", Output::Contains);
    EXPECT_EQ(parsed(lines(answered.output).at(0))["error"]["exit"], 1) << answered.output;

    server_.faultNext(1, testsupport::faultOf(plcsim::FaultKind::Silent));
    runCase({"motion", "--bit", "1", "10=1"}, 1, "motion command of 1 value failed: no valid answer", Output::Contains);

    server_.refuseConnections(true);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch", "40:1"}, std::vector<std::string>{"watch", "--seconds", "1"}})
        runCase(arguments, 1, "cannot connect to 127.0.0.1:" + port_, Output::Contains);
}

// An animated simulator: axis positions advance on their own.
class Watch : public Cli {
protected:
    Watch() : animated_(animatedOptions()) {}
    // The base fixture comes up first and goes down last. If the start fails, the fatal assertion
    // keeps the test body from running, but GoogleTest still calls TearDown and so stop().
    void SetUp() override
    {
        Cli::SetUp();
        ASSERT_TRUE(animated_.start()) << animated_.lastError();
    }
    void TearDown() override
    {
        animated_.stop();
        Cli::TearDown();
    }
    static plcsim::Options animatedOptions()
    {
        plcsim::Options options;
        options.animate = true;
        return options;
    }
    plcsim::Server animated_;
};

TEST_F(Watch, JsonRefreshesFollowTheAxesAndShowQueuedWrites)
{
    const simtest::RunResult watched =
        simtest::run(ctlAt(animated_, {"watch", "--json", "--axes", "3", "--seconds", "2.5", "--interval", "100",
                                       "--set", "8005=777", "--set", "5003=-2"}),
                     kRunMs);
    ASSERT_EQ(watched.status, 0) << watched.output;
    // The refreshes before the device confirmed the image carry no image.
    std::vector<nlohmann::json> refreshes;
    for (const std::string& line : lines(watched.output))
        if (const nlohmann::json refresh = parsed(line); refresh["link"] == "ok")
            refreshes.push_back(refresh);
    ASSERT_GE(refreshes.size(), 10u) << watched.output;
    const nlohmann::json& last = refreshes.back();
    ASSERT_EQ(last["axes"].size(), 3u) << last;
    EXPECT_EQ(last["axes"][1]["address"], 5100);
    EXPECT_EQ(last["axes"][1]["registers"].size(), 25u);
    EXPECT_EQ(last["y"][0]["registers"][5], 777) << last;
    EXPECT_EQ(last["set"][0]["image"], 777) << last;
    EXPECT_EQ(last["set"][1]["image"], 65534) << last;
    EXPECT_EQ(animated_.holding(8005), 777);
    // Positions move on between the first refresh that shows them and the last.
    std::size_t first = 0;
    while (first < refreshes.size() && refreshes[first]["axes"][1]["position"] == 0)
        ++first;
    ASSERT_LT(first + 1, refreshes.size()) << "the image never showed a position";
    EXPECT_GT(last["axes"][1]["position"].get<long long>(), refreshes[first]["axes"][1]["position"].get<long long>());
    EXPECT_EQ(refreshes[first]["refresh"].get<int>() + static_cast<int>(refreshes.size() - first) - 1,
              last["refresh"].get<int>());
}

TEST_F(Watch, PlainLinesOnAPipeUntilInterrupted)
{
    Subprocess watching(ctlAt(animated_, {"watch", "--axes", "2", "--interval", "50"}));
    std::string line;
    int headings = 0, live = 0;
    // A run that ends before the image was live fails: stop after the third live refresh.
    while (live < 3 && watching.readLine(line, kRunMs)) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "escape sequence on a pipe: " << line;
        if (line.rfind("worker of connection 0 at 127.0.0.1:", 0) == 0)
            ++headings;
        if (line.rfind("link ok since", 0) == 0)
            ++live;
    }
    EXPECT_GE(headings, 3);
    EXPECT_EQ(live, 3);
    const auto stop = vantor::platform::programs::stopRequestsToSend().back();
    watching.signal(stop.code);
    EXPECT_EQ(watching.wait(kRunMs), 0) << stop.name;
}

// A tmux server of the test's own, killed on every path; named by the port of
// the test's simulator, which no other running test has.
class TmuxServer {
public:
    explicit TmuxServer(int port) : name_("vantorctl-test-" + std::to_string(port)) {}
    ~TmuxServer() { run({"kill-server"}); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // -L selects the server by socket name, which leaves a user's own sessions alone, and -f
    // /dev/null keeps their configuration from changing the screen.
    simtest::RunResult run(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all = {kTmux, "-L", name_, "-f", "/dev/null"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return simtest::run(all, kRunMs);
    }
    std::string screen() const { return run({"capture-pane", "-p", "-t", "watch"}).output; }

private:
    std::string name_;
};

// The positions of the axis lines on a screen, by axis.
std::map<int, long long> axisPositions(const std::string& screen)
{
    // The pattern spans the whole line: two numbers, a position that may be negative, then six
    // more. A line such as 1 5100 250 0 0 0 0 0 0 gives axis 1 position 250, while headings and
    // lines cut short do not match. Static, so that repeated polls compile it once.
    static const std::regex axisLine(R"(^ *(\d+) +(\d+) +(-?\d+)( +\d+){6} *$)");
    std::map<int, long long> positions;
    for (const std::string& line : lines(screen)) {
        std::smatch match;
        if (std::regex_match(line, match, axisLine))
            positions[std::stoi(match[1])] = std::stoll(match[3]);
    }
    return positions;
}

TEST_F(Watch, TheImageMovesInPlaceInATerminal)
{
    if (kTmux.empty())
        GTEST_SKIP() << "tmux is not installed (bash scripts/setup test installs it)";
    const TmuxServer tmux(animated_.port());
    // A shell runs the program and then tells its exit status on the screen:
    // tmux itself does not always learn it (it may leave the program a zombie).
    // The shell's own handler keeps it running past Ctrl-C; the program gets
    // the default disposition back on exec and sets its own.
    const std::string script = "trap : INT; env LD_LIBRARY_PATH=" + std::string(VANTORCTL_LIBRARY_DIR) + " " +
                               std::filesystem::absolute(kCopy).string() + " --port " +
                               std::to_string(animated_.port()) +
                               " watch --axes 4 --interval 50; echo \"vantorctl exited with $?\"";
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "watch", "-x", "100", "-y", "30", "sh", "-c", script}).status, 0);
    ASSERT_EQ(tmux.run({"set-option", "-t", "watch", "remain-on-exit", "on"}).status, 0);

    std::string before;
    ASSERT_TRUE(waitUntil(
        10s,
        [&] {
            before = tmux.screen();
            const std::map<int, long long> positions = axisPositions(before);
            return positions.size() == 4 && positions.at(1) != 0;
        },
        kScreenPause))
        << before;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A screen taken while a frame is drawn may lack lines: take it again.
    std::string after;
    EXPECT_TRUE(waitUntil(
        5s,
        [&] {
            after = tmux.screen();
            return axisPositions(after).size() == 4;
        },
        kScreenPause))
        << after;
    const std::map<int, long long> was = axisPositions(before);
    const std::map<int, long long> now = axisPositions(after);
    ASSERT_EQ(now.size(), 4u) << after;
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_GT(now.at(axis), was.at(axis)) << "axis " << axis << "\n" << before << "\n" << after;
    // Redrawn in place: one heading on the screen, at its top.
    EXPECT_EQ(after.rfind("worker of connection 0 at 127.0.0.1:", 0), 0u) << after;
    EXPECT_EQ(after.find("worker of connection", 1), std::string::npos) << after;

    ASSERT_EQ(tmux.run({"send-keys", "-t", "watch", "C-c"}).status, 0);
    std::string last;
    EXPECT_TRUE(waitUntil(
        10s,
        [&] {
            last = tmux.screen();
            return last.find("vantorctl exited with") != std::string::npos;
        },
        kScreenPause))
        << last;
    EXPECT_NE(last.find("vantorctl exited with 0\n"), std::string::npos) << last;
}

} // namespace
