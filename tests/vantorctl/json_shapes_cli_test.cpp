// --json as a script reads it: one document per run (per poll), numbers as
// JSON numbers, a write echoing what it sent, and every failure - a typing
// mistake, a refusal of the library, a failed exchange - as an error
// document on standard output with its kind, text and exit code. The shapes
// are those docs/vantorctl-json.md lists.
#include "cli_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace clitest;

// The JSON documents of a run's output; the messages on standard error,
// which share the pipe, are not JSON.
std::vector<nlohmann::json> documents(const std::string& output)
{
    std::vector<nlohmann::json> all;
    for (const std::string& line : lines(output)) {
        const nlohmann::json document = parsed(line);
        if (!document.is_discarded() && document.is_object())
            all.push_back(document);
    }
    return all;
}

class JsonShapes : public Cli {
protected:
    // The run's one document, without the fields that name the simulator.
    nlohmann::json onlyDocument(const std::vector<std::string>& arguments, int status, bool withPort = true)
    {
        const RunResult run = ctl(arguments, withPort);
        EXPECT_EQ(run.status, status) << commandLine(arguments) << "\n" << run.output;
        const std::vector<nlohmann::json> all = documents(run.output);
        EXPECT_EQ(all.size(), 1u) << commandLine(arguments) << "\n" << run.output;
        if (all.empty())
            return nullptr;
        nlohmann::json document = all.front();
        document.erase("host");
        document.erase("port");
        return document;
    }
};

TEST_F(JsonShapes, SuccessesAreNumbersAndWritesEchoWhatTheySent)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* document;
    };
    const Case cases[] = {
        {{"write", "holding", "10", "5", "-7", "0x10", "--json"},
         R"({"address":10,"start":10,"table":"holding","unit":1,"values":[5,-7,16],"view":"int16","written":3})"},
        {{"write", "holding", "20", "--float", "1.5", "-2", "--json"},
         R"({"address":20,"start":20,"table":"holding","unit":1,"values":[1.5,-2],"view":"float","written":4})"},
        {{"write", "holding", "30", "--uint16", "65535", "--json"},
         R"({"address":30,"start":30,"table":"holding","unit":1,"values":[65535],"view":"uint16","written":1})"},
        {{"write", "coils", "3", "1", "0", "on", "--json"},
         R"({"address":3,"start":3,"table":"coils","unit":1,"values":[1,0,1],"view":"bit","written":3})"},
        {{"read", "holding", "10", "3", "--json"},
         R"({"address":10,"count":3,"start":10,"table":"holding","unit":1,"values":[5,-7,16],"view":"int16"})"},
        {{"--one-based", "read", "holding", "11", "1", "--json"},
         R"({"address":10,"count":1,"start":11,"table":"holding","unit":1,"values":[5],"view":"int16"})"},
        // Octal element numbers with their octal digits, as a user writes them.
        {{"vorn", "write", "32", "017", "1", "0", "1", "--json"},
         R"({"family":"vorn","numbering":"octal","start":17,"type":32,"values":[1,0,1],"view":"bit","written":3})"},
        {{"vorn", "read", "32", "17", "3", "--json"},
         R"({"count":3,"elements":[17,20,21],"family":"vorn","numbering":"octal","start":17,"type":32,
             "values":[1,0,1],"view":"bit"})"},
        {{"vorn", "write", "45", "0", "--int32", "-100000", "--json"},
         R"({"family":"vorn","numbering":"decimal","start":0,"type":45,"values":[-100000],"view":"int32",
             "written":1})"},
        {{"zelt", "write", "0", "123", "1", "--json"},
         R"({"family":"zelt","numbering":"byte-and-bit","start":123,"type":0,"values":[1],"view":"bit",
             "written":1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onlyDocument(c.arguments, 0), nlohmann::json::parse(c.document)) << commandLine(c.arguments);
}

TEST_F(JsonShapes, EveryFailureIsAnErrorDocument)
{
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* kind;
        const char* text; // a part of the text
    };
    const Case cases[] = {
        {{"write", "holding", "10", "99999", "--json"}, 2, "usage", "'99999' is not a whole number"},
        {{"--json", "read", "holding", "70000", "1"}, 2, "usage", "'70000' is out of range"},
        {{"read", "holding", "0", "--bogus", "--json"}, 2, "usage", "--bogus"},
        {{"--json", "vorn", "read", "32", "018"}, 2, "usage", "'018' is not an octal element number"},
        {{"--json", "read", "holding", "0", "--5"}, 2, "usage", "looks like a number"},
        {{"--json", "--host", "no-such-host.invalid", "read", "holding", "0"}, 2, "usage", "no IPv4 address"},
        {{"--json", "vorn", "read", "40", "99999"}, 3, "refused", "refused by the library"},
        {{"--json", "batch", "20:0"}, 3, "refused", "refused by the library"},
        // Port 1 of loopback: nothing listens there.
        {{"--json", "--port", "1", "read", "holding", "0"}, 1, "exchange", "cannot connect to 127.0.0.1:1 "},
    };
    for (const Case& c : cases) {
        const bool ownPort = c.exit == 1;
        const nlohmann::json document = onlyDocument(c.arguments, c.exit, !ownPort);
        const std::string named = commandLine(c.arguments);
        ASSERT_TRUE(document.is_object()) << named;
        EXPECT_EQ(document.size(), 1u) << named << ": " << document;
        const nlohmann::json& error = document["error"];
        ASSERT_TRUE(error.is_object()) << named << ": " << document;
        EXPECT_EQ(error.size(), 3u) << named << ": " << document;
        EXPECT_EQ(error["kind"], c.kind) << named;
        EXPECT_EQ(error["exit"], c.exit) << named;
        ASSERT_TRUE(error["text"].is_string()) << named;
        EXPECT_NE(error["text"].get<std::string>().find(c.text), std::string::npos) << named << ": " << document;
    }
}

} // namespace

namespace {

using namespace clitest;

// A host as a user types it: a name (localhost is in every /etc/hosts) is
// looked up, for the connection and for the worker alike.
TEST_F(Cli, HostNamesAreLookedUp)
{
    server_.setHolding(7, 4711);
    const RunResult read = ctl({"--host", "localhost", "read", "holding", "7", "--json"});
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(parsed(read.output)["values"], nlohmann::json::parse("[4711]")) << read.output;
    const RunResult watched =
        ctl({"--host", "localhost", "watch", "--axes", "1", "--seconds", "2.5", "--interval", "100", "--json"});
    EXPECT_EQ(watched.status, 0) << watched.output;
    EXPECT_NE(watched.output.find(R"("link":"ok")"), std::string::npos) << watched.output;
}

} // namespace
