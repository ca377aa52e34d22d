// vantorctl as a user runs it from the shell: a separate process against a
// simulator on loopback, its values checked through the simulator's memory
// and through mbpoll, its JSON parsed, its exit codes and messages, the log
// it decodes from the Api.log its own failed calls wrote, and `sim`.
#include "cli_fixture.h"
#include "tests/support/fault_builders.h"
#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/stop_request.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace clitest;

// Two independent programs must agree on addresses, signs and word order, which a tool checked
// only against itself could get wrong in both directions unnoticed. The steps build on each other:
// the last read expects the 1234 written by the first.
TEST_F(Cli, ValuesWrittenByOneToolAreReadBackByTheOther)
{
    if (kMbpoll.empty())
        GTEST_SKIP() << "mbpoll is not installed";
    // vantorctl writes, mbpoll reads (mbpoll -0: the same 0-based addresses).
    ASSERT_EQ(ctl({"write", "holding", "100", "--", "1234", "-2"}).status, 0);
    // The bare -- before the values keeps -2 from being taken for an option. It is stored as 65536
    // - 2 = 65534, and mbpoll prints both readings.
    EXPECT_EQ(server_.holding(100), 1234);
    EXPECT_NE(mbpoll({"-t", "4", "-r", "100", "-c", "2"}).output.find("[101]: \t65534 (-2)"), std::string::npos);
    ASSERT_EQ(ctl({"write", "coils", "10", "1", "0", "1"}).status, 0);
    const std::string coils = mbpoll({"-t", "0", "-r", "10", "-c", "3"}).output;
    EXPECT_NE(coils.find("[10]: \t1\n[11]: \t0\n[12]: \t1"), std::string::npos) << coils;
    // -100000 is 0xFFFE7960, so high-first puts 0xFFFE in register 300 and 0x7960 in 301. mbpoll
    // needs -B to read the halves in that order.
    ASSERT_EQ(ctl({"write", "holding", "300", "--int32", "--word-order", "high-first", "--", "-100000"}).status, 0);
    EXPECT_NE(mbpoll({"-t", "4:int", "-B", "-r", "300"}).output.find("[300]: \t-100000"), std::string::npos);

    // mbpoll writes, vantorctl reads.
    ASSERT_EQ(mbpoll({"-t", "4:float", "-r", "200"}, {"3.25", "-1.5"}).status, 0);
    // No word order is given on either side, so this also checks that the defaults of both
    // programs match. COUNT is in values, not registers: 2 floats cover registers 200 to 203.
    const RunResult floats = ctl({"--json", "read", "holding", "200", "2", "--float"});
    ASSERT_EQ(floats.status, 0) << floats.output;
    // 3.25 and -1.5 have exact binary forms, so comparing for equality is sound here.
    EXPECT_EQ(parsed(floats.output)["values"], nlohmann::json::parse("[3.25, -1.5]"));
    ASSERT_EQ(mbpoll({"-t", "0", "-r", "20"}, {"1", "1", "0", "1"}).status, 0);
    EXPECT_EQ(parsed(ctl({"read", "coils", "20", "4", "--json"}).output)["values"],
              nlohmann::json::parse("[1, 1, 0, 1]"));

    // mbpoll's own numbering: its reference 101 is address 100.
    const RunResult oneBased = ctl({"--one-based", "read", "holding", "101", "1", "--json"});
    // The JSON reports the 0-based address that was sent, not the 1-based number typed.
    EXPECT_EQ(parsed(oneBased.output)["address"], 100);
    EXPECT_EQ(parsed(oneBased.output)["values"], nlohmann::json::parse("[1234]"));
}

TEST_F(Cli, TablesAndJsonDocuments)
{
    // The values are put straight into the simulator's memory, so a fault in the write commands
    // cannot hide one in the read commands.
    server_.setHolding(7, 0xBEEF);
    server_.setInput(8, 42);
    server_.setDiscreteInput(9, true);
    const RunResult table = ctl({"read", "holding", "7", "2", "--hex"});
    ASSERT_EQ(table.status, 0);
    // Holding register 8 was never set and reads 0 although input register 8 holds 42: the two
    // tables are separate. Hex values are padded to four digits.
    EXPECT_NE(table.output.find("[7]  0xBEEF\n[8]  0x0000"), std::string::npos) << table.output;

    const nlohmann::json input = parsed(ctl({"read", "input", "8", "--json", "--uint16"}).output);
    EXPECT_EQ(input["table"], "input");
    EXPECT_EQ(input["values"], nlohmann::json::parse("[42]"));
    // Input 8 is unset and input 9 is on, so the pair also shows that the first value belongs to
    // START.
    EXPECT_EQ(parsed(ctl({"read", "discrete", "8", "2", "--json"}).output)["values"], nlohmann::json::parse("[0, 1]"));

    // Polling: one line, or one JSON document, per poll, each with its time.
    const RunResult polled = ctl({"read", "input", "8", "--interval", "20", "--polls", "3", "--json"});
    ASSERT_EQ(polled.status, 0);
    // Splitting by line works only because each JSON document stays on a single line, which is
    // what lets a script read the polls one at a time.
    const std::vector<std::string> documents = lines(polled.output);
    ASSERT_EQ(documents.size(), 3u) << polled.output;
    for (const std::string& document : documents) {
        const nlohmann::json poll = parsed(document);
        EXPECT_EQ(poll["values"], nlohmann::json::parse("[42]")) << document;
        EXPECT_TRUE(poll["time"].is_string()) << document;
    }
    // Exactly two lines for two polls: the table form prints no heading when polling.
    EXPECT_EQ(lines(ctl({"read", "input", "8", "--interval", "20", "--polls", "2"}).output).size(), 2u);
}

TEST_F(Cli, PollingUntilInterrupted)
{
    // Runs once for each stop request the platform lists, with a new process each time, as one
    // request ends the program.
    for (const auto& [request, name] : vantor::platform::programs::stopRequestsToSend()) {
        // Without --polls the command has no end of its own, so only the stop request can finish
        // it.
        Subprocess polling({kCopy, "--port", port_, "read", "holding", "0", "1", "--interval", "20"});
        std::string line;
        // Three polls read back prove that the loop is running before the request is sent; one
        // sent during start-up would test something else.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(polling.readLine(line, kRunMs)) << name << ": poll " << i;
        polling.signal(request);
        // Status 0 means the program ended in good order; being stopped is the normal way out of
        // polling, not a failure.
        EXPECT_EQ(polling.wait(kRunMs), 0) << name;
    }
}

TEST_F(Cli, SoftElementsOfBothFamilies)
{
    ASSERT_EQ(ctl({"vorn", "write", "40", "100", "--", "11", "-12"}).status, 0);
    EXPECT_EQ(server_.holding(100), 11);
    // -12 as a 16-bit register is 65536 - 12 = 65524, or 0xFFF4.
    EXPECT_EQ(server_.holding(101), 0xFFF4);
    // Type 45 is a 32-bit view of the same registers, low half first.
    server_.setHolding(0, 0x7960);
    // With 0x7960 in register 0 this makes 0xFFFE7960, which is -100000. The halves in the other
    // order would give a different number, so the check also fixes the word order.
    server_.setHolding(1, 0xFFFE);
    const nlohmann::json wide = parsed(ctl({"vorn", "read", "45", "0", "1", "--int32", "--json"}).output);
    EXPECT_EQ(wide["values"], nlohmann::json::parse("[-100000]"));
    // Octal element 17 of type 32 is coil 0xFC00 + 15; the labels count in octal too.
    ASSERT_EQ(ctl({"vorn", "write", "32", "17", "1", "1"}).status, 0);
    EXPECT_TRUE(server_.coil(0xFC00 + 15));
    EXPECT_TRUE(server_.coil(0xFC00 + 16));
    // The element after octal 17 is octal 20, decimal 16. A label counted in decimal would read
    // 18, which is no octal number.
    EXPECT_EQ(parsed(ctl({"vorn", "read", "32", "17", "2", "--json"}).output)["elements"],
              nlohmann::json::parse("[17, 20]"));
    // Zelt element 123 is byte 12, bit 3: coil 99.
    ASSERT_EQ(ctl({"zelt", "write", "0", "123", "1"}).status, 0);
    EXPECT_TRUE(server_.coil(99));
    // The float goes to holding registers 400 and 401, low half first, as the mbpoll check below
    // confirms by reading them without -B.
    ASSERT_EQ(ctl({"zelt", "write", "1", "400", "--float", "2.5"}).status, 0);
    const RunResult table = ctl({"zelt", "read", "1", "400", "1", "--float"});
    EXPECT_NE(table.output.find("[400]  2.5"), std::string::npos) << table.output;
    // Merrow always sends unit 255; a peer tool sees the same registers.
    if (!kMbpoll.empty()) {
        // The fixture's mbpoll asks for unit 1, so this also shows that the simulator serves the
        // same memory whatever the unit.
        EXPECT_NE(mbpoll({"-t", "4:float", "-r", "400"}).output.find("[400]: \t2.5"), std::string::npos);
    }
}

TEST_F(Cli, BadInputGetsAClearMessageAndItsExitCode)
{
    // One command line, its exit status and a part of its message. Checking only a part leaves the
    // rest of the wording free to change.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Many rows sit just past a limit: 126 registers where 125 fit in one request, 63 floats that
    // need the same 126, two registers from 65535 on. Zelt element 18 would be bit 8 of byte 1,
    // and a byte ends at bit 7. runCase also checks that status 2 made no connection and that
    // neither 2 nor 3 sent a request.
    const std::vector<Case> cases = {
        {{"read", "holding", "0", "126"}, 2, "COUNT"},
        {{"read", "holding", "0", "63", "--float"}, 2, "COUNT"},
        {{"read", "holding", "65535", "2"}, 2, "passes the last address"},
        {{"--one-based", "read", "holding", "0"}, 2, "START must be 1"},
        {{"read", "registers", "0"}, 2, "registers"},
        {{"write", "holding", "0", "70000"}, 2, "'70000'"},
        {{"write", "coils", "0", "2"}, 2, "'2'"},
        {{"write", "input", "0", "1"}, 2, "input"},
        {{"read", "coils", "0", "1", "--float"}, 2, "views apply to registers"},
        {{"read", "holding", "0", "1", "--int16", "--float"}, 2, "excludes"},
        {{"--timeout", "0", "read", "holding", "0"}, 2, "--timeout"},
        {{"--conn", "255", "read", "holding", "0"}, 2, "--conn"},
        {{"--unit", "256", "read", "holding", "0"}, 2, "--unit"},
        {{"read", "holding", "0", "--port", "70000"}, 2, "--port"},
        {{"--host", "no-such-host.invalid", "read", "holding", "0"}, 2, "--host"},
        {{"vorn", "read", "35", "0", "1", "--int32"}, 2, "holds bits"},
        {{"bogus"}, 2, "subcommand is required"},
        // Refused by the library: nothing is sent.
        {{"vorn", "read", "40", "8511", "2"}, 3, "refused"},
        {{"vorn", "write", "31", "0", "1"}, 3, "refused"},
        {{"zelt", "read", "0", "18", "1"}, 3, "refused"},
    };
    for (const Case& c : cases)
        runCase(c.arguments, c.status, c.message, Output::Contains);
}

TEST_F(Cli, FailedExchangesExitWithOne)
{
    // The fault applies to one request only, so it is used up by the command that follows and the
    // next case starts afresh.
    server_.faultNext(1, testsupport::exception(2));
    runCase({"read", "holding", "0", "1"}, 1, "exception 2 (illegal data address)", Output::Contains);

    // Here the request goes out but no answer comes back, unlike the exception above, which is a
    // valid answer carrying an error code.
    server_.faultNext(1, testsupport::faultOf(plcsim::FaultKind::Silent));
    runCase({"vorn", "read", "40", "0", "1"}, 1, "no valid answer", Output::Contains);

    // This setting stays on rather than counting down, so it has to be the last case of the test.
    server_.refuseConnections(true);
    runCase({"write", "holding", "0", "1"}, 1, "cannot connect to 127.0.0.1:" + port_, Output::Contains);
}

TEST_F(Cli, HelpVersionAndExitCodes)
{
    // Run without the connection options: help and version must work with no controller named.
    const RunResult help = ctl({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"read", "write", "vorn", "zelt", "batch", "motion", "watch", "log", "sim", "--one-based",
                             "Exit codes", "refused"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    for (const std::vector<std::string>& sub : std::vector<std::vector<std::string>>{{"read", "--help"},
                                                                                     {"write", "--help"},
                                                                                     {"vorn", "read", "--help"},
                                                                                     {"zelt", "write", "--help"},
                                                                                     {"batch", "--help"},
                                                                                     {"motion", "--help"},
                                                                                     {"watch", "--help"},
                                                                                     {"log", "--help"}}) {
        const RunResult subHelp = ctl(sub, false);
        EXPECT_EQ(subHelp.status, 0) << sub[0];
        // log reads a file and connects to nothing, so --host is not asked of its help text.
        if (sub[0] != "log") {
            EXPECT_NE(subHelp.output.find("--host"), std::string::npos) << sub[0];
        }
        EXPECT_NE(subHelp.output.find("--json"), std::string::npos) << sub[0];
    }
    EXPECT_NE(ctl({"read", "--help"}, false).output.find("mbpoll"), std::string::npos);
    EXPECT_NE(ctl({"sim", "--help"}, false).output.find("usage: vantorctl sim"), std::string::npos);
    const RunResult version = ctl({"--version"}, false);
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    EXPECT_EQ(version.output.rfind("vantorctl ", 0), 0u) << version.output;
}

// The Api.log that failed calls wrote, decoded: the trace of a connection the
// peer closed, with the request dumped and its thread named.
TEST_F(Cli, LogDecodesTheTraceOfAFailedCall)
{
    // The tests of this suite share one Api.log, removed only after the last of them. Entries left
    // by an earlier failure would upset the exact count of frames below.
    std::filesystem::remove("Api.log");
    server_.faultNext(1, testsupport::faultOf(plcsim::FaultKind::Close));
    ASSERT_EQ(ctl({"read", "holding", "100", "2"}).status, 1);

    // Without a file name the command reads the Api.log of its own folder, the one the failed call
    // has just written.
    const RunResult table = ctl({"log"}, false);
    ASSERT_EQ(table.status, 0) << table.output;
    std::string sent;
    for (const std::string& line : lines(table.output))
        if (line.find("发送数据为:") != std::string::npos)
            sent = line;
    ASSERT_FALSE(sent.empty()) << table.output;
    // The line found by the logged Chinese text must also carry the decoded meaning, so both the
    // raw entry and its explanation are checked on one line.
    EXPECT_NE(sent.find("sent: fc 3 read holding registers"), std::string::npos) << sent;
    EXPECT_NE(sent.find("address 100, count 2"), std::string::npos) << sent;
    EXPECT_NE(table.output.find("the exchange failed"), std::string::npos);
    EXPECT_NE(table.output.find("received: nothing"), std::string::npos);

    const nlohmann::json log = parsed(ctl({"log", "Api.log", "--json"}, false).output);
    ASSERT_TRUE(log.contains("entries")) << log;
    int frames = 0;
    // Entries without a frame, and frames that were not sent, are passed over. The test for the
    // key must come first, because reading a missing key of a const JSON object is not allowed.
    for (const nlohmann::json& entry : log["entries"]) {
        if (!entry.contains("frame") || entry["frame"]["direction"] != "sent")
            continue;
        ++frames;
        EXPECT_EQ(entry["frame"]["function"], 3);
        EXPECT_EQ(entry["frame"]["address"], 100);
        EXPECT_EQ(entry["frame"]["count"], 2);
        EXPECT_TRUE(entry["thread"].is_number()) << entry;
        EXPECT_FALSE(entry["time"].get<std::string>().empty());
    }
    EXPECT_EQ(frames, 2) << "a receive-failure trace dumps the request twice";

    // A file named by the user gets a plain message; the default log, in the next test, gets one
    // that says who writes it.
    const RunResult missing = ctl({"log", "no-such.log"}, false);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("no-such.log: there is no such file"), std::string::npos) << missing.output;
}

// A log that cannot be read is refused with the reason, never shown as a
// table of no entries.
TEST_F(Cli, LogSaysWhyItCannotReadTheFile)
{
    std::filesystem::remove("Api.log");
    const RunResult own = ctl({"log"}, false);
    EXPECT_EQ(own.status, 2);
    EXPECT_NE(own.output.find("Api.log: there is no such file yet: the libraries write it"), std::string::npos)
        << own.output;

    std::filesystem::create_directory("a-folder");
    // Both forms must refuse at once. A --follow that waited for the folder to become a log would
    // run into the time limit instead of ending with 2.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"log", "a-folder"}, {"log", "--follow", "a-folder"}}) {
        const RunResult folder = ctl(arguments, false);
        EXPECT_EQ(folder.status, 2) << commandLine(arguments) << "\n" << folder.output;
        EXPECT_NE(folder.output.find("a-folder: it is a folder, not a log"), std::string::npos)
            << commandLine(arguments) << "\n"
            << folder.output;
    }
    // Removes only an empty folder, so this also relies on the program having written nothing into
    // it.
    std::filesystem::remove("a-folder");
}

TEST_F(Cli, LogFollowShowsNewEntriesUntilInterrupted)
{
    // Following starts with no log at all. Unlike plain log, which ends with 2 in that case,
    // --follow prints its heading and waits for the file to appear.
    std::filesystem::remove("Api.log");
    Subprocess follow({kCopy, "log", "--follow"});
    std::string line;
    // Reading the heading first makes sure the follower is running before the failed call writes
    // its entries, so they count as new.
    ASSERT_TRUE(follow.readLine(line, kRunMs));
    EXPECT_EQ(line.rfind("TIME", 0), 0u) << line;
    server_.refuseConnections(true);
    ASSERT_EQ(ctl({"read", "holding", "0", "1"}).status, 1);
    // The number for a refused connection differs between systems, 111 on Linux for one, so it is
    // taken from the platform's table instead of being written here.
    const std::string refused =
        "connect failed: system error " + std::to_string(vantor::platform::programs::errorCodes().connectionRefused);
    bool seen = false;
    // Other entries may come first and are skipped. The loop ends at the match or when no line
    // arrives within kRunMs, so a missing entry fails the test instead of hanging it.
    while (!seen && follow.readLine(line, kRunMs))
        seen = line.find(refused) != std::string::npos;
    EXPECT_TRUE(seen) << "the refused connects never showed";
    // One kind of stop request is enough here; the polling test goes through the whole list.
    const auto stop = vantor::platform::programs::stopRequestsToSend().back();
    follow.signal(stop.code);
    EXPECT_EQ(follow.wait(kRunMs), 0) << stop.name;
}

TEST_F(Cli, SimRunsTheSimulator)
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // real number is known only from the line the simulator prints.
    Subprocess sim({kCopy, "sim", "--port", "0"});
    std::string line;
    ASSERT_TRUE(sim.readLine(line, kRunMs));
    const std::string prefix = "plcsim listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string simPort = line.substr(prefix.size());
    // Calls simtest::run directly because ctl would put in the port of the fixture's own
    // simulator. The write and the read are separate processes, so the 77 must have been kept by
    // the simulator in between.
    ASSERT_EQ(simtest::run({kCopy, "--port", simPort, "write", "holding", "5", "77"}, kRunMs).status, 0);
    const RunResult read = simtest::run({kCopy, "--port", simPort, "read", "holding", "5", "--json"}, kRunMs);
    EXPECT_EQ(parsed(read.output)["values"], nlohmann::json::parse("[77]")) << read.output;
    const auto stop = vantor::platform::programs::stopRequestsToSend().back();
    sim.signal(stop.code);
    EXPECT_EQ(sim.wait(kRunMs), 0) << stop.name;
    // The closing line is read after the process has ended, when all its output is there, and must
    // name the request that was actually sent.
    EXPECT_NE(sim.readAll(kRunMs).find(std::string("plcsim stopped by ") + stop.name), std::string::npos);

    const RunResult bad = ctl({"sim", "--fault", "slow"}, false);
    // Only a status other than 0 is asked for, along with the prefix that tells the user which
    // command refused the option.
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("vantorctl sim: "), std::string::npos) << bad.output;
}

} // namespace
