// The broker's password reaches the broker and nothing else: not the
// gateway's output, its CSV, its metrics or Api.log, whether the broker
// takes it or refuses it.
#include "mqtt_fixture.h"

#include "sim/plcsim.h"
#include "vantor/platform/programs/tcp_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace gatewaytest;
using namespace std::chrono_literals;

constexpr const char* kUser = "gateway";
// The checks look for this text as a substring, so it has to be one that ordinary output would not
// contain by chance.
constexpr const char* kPassword = "Pa55-w0rd-zq81x";

// Returns the status line, headers and body of one reply as a single string. A failed connection
// gives an empty string, so a caller that polls finds no match and tries again.
std::string fetch(int port, const std::string& path)
{
    namespace programs = vantor::platform::programs;
    int error = 0;
    const programs::Socket connection = programs::connectLoopback(static_cast<std::uint16_t>(port), 5000, error);
    std::string reply;
    if (connection.valid()) {
        // A request this short fits the empty send buffer of a new connection.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
        programs::sendSome(connection.get(), request.data(), request.size());
        char chunk[4096];
        long got = 0;
        // Pieces are joined until receiveWaiting returns 0 or less, so a name split between two
        // reads is still found in the whole reply.
        while ((got = programs::receiveWaiting(connection.get(), chunk, sizeof chunk, 5000)) > 0)
            reply.append(chunk, static_cast<std::size_t>(got));
    }
    return reply;
}

// Gives each test its own scratch directory, a broker that demands a login, and a simulated
// controller. The tests differ in the password they put into the environment.
class Secrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratchDirectory("secrets");
        const auto passwords = dir_ / "passwords";
        // The password file has to exist before the broker starts, because the broker's
        // configuration names it.
        const auto made =
            simtest::run({MOSQUITTO_PASSWD_PROGRAM, "-b", "-c", passwords.string(), kUser, kPassword}, 10000);
        ASSERT_EQ(made.status, 0) << made.output;
        // With anonymous clients refused, a connection that succeeds shows that the user name and
        // password arrived.
        broker_ = std::make_unique<Broker>(dir_, "allow_anonymous false\npassword_file " + passwords.string() + "\n");
        ASSERT_TRUE(broker_->ready());
        sim_ = std::make_unique<plcsim::Server>();
        ASSERT_TRUE(sim_->start());
    }
    // The environment belongs to the whole process, so a password left set would reach the next
    // test. The broker goes before the directory that holds its files.
    void TearDown() override
    {
        ::unsetenv("VANTOR_GATEWAY_MQTT_PASSWORD");
        broker_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Needs sim_ running, since the port is written into the text. The file names the user but
    // holds no password, which leaves the environment variable as its source.
    std::string tagFile() const
    {
        return "broker: {client_id: s, username: " + std::string(kUser) +
               "}\ndevices:\n  - {name: plc, family: vorn, host: 127.0.0.1, port: " + std::to_string(sim_->port()) +
               ", interval_ms: 100, tags: [{name: v, element: \"40:1\"}]}\n";
    }

    std::filesystem::path dir_;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<plcsim::Server> sim_;
};

TEST_F(Secrets, ThePasswordFromTheEnvironmentConnectsAndIsNeverWritten)
{
    // Connects before the gateway does, with the same login, so it is listening when the first
    // status and value are published.
    Subscriber subscriber(broker_->port(), kUser, kPassword);
    ASSERT_TRUE(subscriber.connected());
    ::setenv("VANTOR_GATEWAY_MQTT_PASSWORD", kPassword, 1);
    const auto csv = dir_ / "rec.csv";
    std::string output;
    {
        Gateway gateway(dir_, tagFile(), {"--broker", broker_->endpoint(), "--csv", csv.string(), "--metrics", "0"});
        // The two waits prove a login and a published value. Without them the searches below could
        // pass merely because the gateway had done nothing yet.
        ASSERT_TRUE(subscriber.waitFor("vantor/plc/status", "online", 5s));
        ASSERT_TRUE(subscriber.waitFor("vantor/plc/v", "value", 5s));
        output = gateway.stop();
    }
    // The variable is still set here, so the output of --check is searched under the same
    // condition.
    const auto check = simtest::run({GATEWAY_PROGRAM, "--check", (dir_ / "tags.yaml").string()}, 10000);
    for (const std::string& text : {output, check.output, readFile(csv),
                                    readFile(std::filesystem::path(GATEWAY_PROGRAM).parent_path() / "Api.log")})
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

TEST_F(Secrets, ARefusedPasswordIsSaidWithoutIt)
{
    ::setenv("VANTOR_GATEWAY_MQTT_PASSWORD", "wrong-zq81x-secret", 1);
    Gateway gateway(dir_, tagFile(), {"--broker", broker_->endpoint(), "--metrics", "0"});
    // A refused gateway publishes nothing to wait for, and its output is taken at stop, so the
    // test gives it a fixed time.
    std::this_thread::sleep_for(2s);
    const std::string output = gateway.stop();
    // The refusal must be in the output first; otherwise the missing password below would prove
    // nothing.
    EXPECT_NE(output.find("refused the connection"), std::string::npos) << output;
    EXPECT_EQ(output.find("wrong-zq81x-secret"), std::string::npos) << output;
}

TEST_F(Secrets, MetricsAreServedOnLoopback)
{
    ::setenv("VANTOR_GATEWAY_MQTT_PASSWORD", kPassword, 1);
    const int port = freePort();
    Gateway gateway(dir_, tagFile(), {"--broker", broker_->endpoint(), "--metrics", std::to_string(port)});
    std::string text;
    // The first polls and the broker connection may come in either order, so the page is fetched
    // until it shows both. The lambda writes to text by reference, which leaves the last reply for
    // the checks below and for the failure message.
    ASSERT_TRUE(testsupport::waitUntil(
        5s,
        [&] {
            text = fetch(port, "/metrics");
            return text.find("vantor_gateway_polls_total{device=\"plc\"} ") != std::string::npos &&
                   text.find("vantor_gateway_broker_connected 1") != std::string::npos;
        },
        100ms))
        << text;
    // rfind with position 0 can match at the start alone, so this tests how the reply begins.
    EXPECT_EQ(text.rfind("HTTP/1.1 200 OK", 0), 0u);
    for (const char* family : {"vantor_gateway_round_trip_seconds{device=\"plc\"}",
                               "vantor_gateway_last_success_timestamp_seconds{device=\"plc\"}",
                               "vantor_gateway_requests_total{device=\"plc\"}"})
        EXPECT_NE(text.find(family), std::string::npos) << family;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    EXPECT_EQ(fetch(port, "/").rfind("HTTP/1.1 404", 0), 0u);
    // Stopping the simulator makes the following polls fail. The search below ends at the opening
    // quote of the reason, so it accepts whichever reason the gateway gives.
    sim_.reset();
    ASSERT_TRUE(testsupport::waitUntil(
        8s,
        [&] {
            text = fetch(port, "/metrics");
            return text.find("vantor_gateway_poll_failures_total{device=\"plc\",reason=\"") != std::string::npos;
        },
        100ms))
        << text;
}

} // namespace
