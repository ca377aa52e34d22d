// vantor-gateway as a user runs it: against simulators and a real mosquitto
// broker on loopback, with a subscriber that sees what the plant would.
#include "mqtt_fixture.h"

#include "sim/plcsim.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace gatewaytest;
using namespace std::chrono_literals;

// Port 0 is for callers that ask server->port() afterwards; a fixed port is for bringing a killed
// device back at the address its gateway already has. A failed start is an EXPECT because ASSERT
// macros can't be used in a function that returns a value, so the caller goes on with a server
// that isn't running.
std::unique_ptr<plcsim::Server> startSimulator(std::uint16_t port = 0)
{
    plcsim::Options options;
    options.port = port;
    auto server = std::make_unique<plcsim::Server>(options);
    EXPECT_TRUE(server->start()) << server->lastError();
    return server;
}

// Parsing runs with exceptions off, so an empty or malformed payload gives a discarded document,
// which is not an object. That case and a missing "value" both come back as JSON null, which
// equals none of the expected values. The contains test must come first, because indexing a const
// document needs a key that exists.
nlohmann::json valueOf(const std::string& payload)
{
    const auto document = nlohmann::json::parse(payload, nullptr, false);
    return document.is_object() && document.contains("value") ? document["value"] : nlohmann::json();
}

std::string deviceArgument(const std::string& name, const plcsim::Server& server)
{
    return name + "=127.0.0.1:" + std::to_string(server.port());
}

// Counts over the simulator's whole record of requests, not since the last call. In a Modbus TCP
// frame seven header bytes come before the function code, so it is byte 7, and a frame of seven
// bytes or fewer is passed over.
int countFunction(const plcsim::Server& server, int function)
{
    int count = 0;
    for (const auto& request : server.requests())
        if (request.bytes.size() > 7 && request.bytes[7] == function)
            ++count;
    return count;
}

// Stores the IEEE bits of a float in two consecutive registers. 2.5f is 0x40200000: with lowFirst
// the register at address gets 0x0000 and the next one 0x4020; without it the two are swapped.
// memcpy takes the bits without breaking the aliasing rules.
void setFloat(plcsim::Server& server, int address, float value, bool lowFirst = true)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    server.setHolding(static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(lowFirst ? bits : bits >> 16));
    server.setHolding(static_cast<std::uint16_t>(address + 1),
                      static_cast<std::uint16_t>(lowFirst ? bits >> 16 : bits));
}

// Each test gets its own broker, subscriber and directory, so retained messages and recorded
// publications can't pass from one test to the next. Simulators and gateways are locals of the
// test bodies, so they are gone before TearDown takes the broker away.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named after the running test, which keeps the files of different tests
        // apart.
        dir_ = scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        broker_ = std::make_unique<Broker>(dir_);
        // A fatal failure here skips the test body, but TearDown still runs; resetting a pointer
        // that was never filled does nothing.
        ASSERT_TRUE(broker_->ready()) << "mosquitto did not start";
        subscriber_ = std::make_unique<Subscriber>(broker_->port());
        ASSERT_TRUE(subscriber_->connected());
    }
    void TearDown() override
    {
        // The order matters: the subscriber goes while its broker still exists, and the directory
        // goes last because the broker was started with it.
        subscriber_.reset();
        broker_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<Subscriber> subscriber_;
};

// The devices have no port here; each test supplies the address with --device, matched by name.
// The tests expect these places: Vorn 40:n is holding n, 44:n is 0x3000 + n, 37:n is 0xF000 + n,
// 35:n is coil n, and 32:n is coil 0xFC00 + n with n read as octal. Zelt 1:n is holding n, and
// 0:123 is byte 12 bit 3, so coil 12 * 8 + 3 = 99.
const char* kAllTypes = R"(broker: {client_id: t}
devices:
  - name: press
    family: vorn
    host: 127.0.0.1
    interval_ms: 200
    tags:
      - {name: i16, element: "40:100", type: int16}
      - {name: u16, element: "40:101", type: uint16, writable: true, max: 3000}
      - {name: i32, element: "45:300", type: int32}
      - {name: f32, element: "44:20", type: float, writable: true}
      - {name: pair, element: "37:3", type: int32, word_order: high_first}
      - {name: run, element: "35:7", writable: true}
      - {name: door, element: "32:17"}
      - {name: scaled, element: "40:102", type: int16, scale: 0.1, offset: 1}
  - name: mixer
    family: zelt
    host: 127.0.0.1
    interval_ms: 200
    tags:
      - {name: level, element: "1:500", type: uint16, writable: true}
      - {name: valve, element: "0:123", writable: true}
      - {name: flow, element: "1:600", type: float}
  - name: meter
    family: modbus
    host: 127.0.0.1
    unit: 3
    interval_ms: 200
    tags:
      - {name: h, element: "holding:10", type: uint16, writable: true}
      - {name: i, element: "input:20", type: int16}
      - {name: c, element: "coils:3", writable: true}
      - {name: d, element: "discrete:4"}
      - {name: big, element: "holding:40", type: uint32, word_order: high_first, writable: true}
      - {name: ro, element: "holding:50"}
)";

TEST_F(GatewayTest, ValuesOfEveryTypeArePublishedAsTheSimulatorHoldsThem)
{
    // All memory is filled before the gateway starts, so that the first value published on each
    // topic is already the expected one.
    auto press = startSimulator();
    auto mixer = startSimulator();
    auto meter = startSimulator();
    // As int16, 0xFFFE is -2; the u16 tag beside it covers the unsigned reading.
    press->setHolding(100, 0xFFFE);
    press->setHolding(101, 2500);
    // -100000 is 0xFFFE7960. The low word 0x7960 goes to register 300 and the high word 0xFFFE to
    // 301, the order used when a tag names no word_order.
    press->setHolding(300, static_cast<std::uint16_t>(-100000 & 0xFFFF));
    press->setHolding(301, static_cast<std::uint16_t>((-100000 >> 16) & 0xFFFF));
    setFloat(*press, 0x3000 + 20, 3.14f);
    // Read high word first, the pair is 0x00010002 = 65538; the other order would give 131073, so
    // a mixed-up word order can't pass.
    press->setHolding(0xF000 + 3, 0x0001); // high word first
    press->setHolding(0xF000 + 4, 0x0002);
    press->setCoil(7, true);
    press->setCoil(0xFC00 + 15, true); // octal 17
    // The scaled tag publishes raw * scale + offset: 215 * 0.1 + 1 = 22.5.
    press->setHolding(102, 215);
    mixer->setHolding(500, 42);
    mixer->setCoil(99, true); // byte 12 bit 3
    setFloat(*mixer, 600, -0.5f);
    meter->setHolding(10, 7);
    // As int16, 0xFFFB is -5.
    meter->setInput(20, 0xFFFB);
    meter->setCoil(3, true);
    meter->setDiscreteInput(4, true);
    meter->setHolding(40, 0x0001);
    meter->setHolding(41, 0x0002);

    Gateway gateway(dir_, kAllTypes,
                    {"--broker", broker_->endpoint(), "--device", deviceArgument("press", *press), "--device",
                     deviceArgument("mixer", *mixer), "--device", deviceArgument("meter", *meter)});
    // The JSON type matters as well as the value: true does not equal 1, so a bit published as a
    // number fails. Only the entries written as floating-point take the tolerant comparison below.
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {"vantor/press/i16", -2},     {"vantor/press/u16", 2500},    {"vantor/press/i32", -100000},
        {"vantor/press/f32", 3.14},   {"vantor/press/pair", 65538},  {"vantor/press/run", true},
        {"vantor/press/door", true},  {"vantor/press/scaled", 22.5}, {"vantor/mixer/level", 42},
        {"vantor/mixer/valve", true}, {"vantor/mixer/flow", -0.5},   {"vantor/meter/h", 7},
        {"vantor/meter/i", -5},       {"vantor/meter/c", true},      {"vantor/meter/d", true},
        {"vantor/meter/big", 65538},  {"vantor/meter/ro", 0},
    };
    for (const auto& [topic, value] : expected) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(testsupport::waitUntil(
            5s, [&] { return !subscriber_->last(topic).empty(); }, 20ms));
        const auto got = valueOf(subscriber_->last(topic));
        // 3.14 has no exact float form: the register pair holds about 3.1400001, some 1e-7 away,
        // which the 1e-6 tolerance takes in. It also covers the rounding of the scaled tag.
        if (value.is_number_float())
            EXPECT_NEAR(got.get<double>(), value.get<double>(), 1e-6) << subscriber_->last(topic);
        else
            EXPECT_EQ(got, value) << subscriber_->last(topic);
    }
    EXPECT_TRUE(subscriber_->waitFor("vantor/press/status", "\"online\"", 2s));
    // The Vorn device's eight tags are one batch list: it is sent once and
    // then read again with the short request, and no tag takes a read of
    // its own. The Zelt device's three tags take three runs, the meter's
    // six, five (holding 40-41 is one run).
    ASSERT_TRUE(testsupport::waitUntil(
        5s, [&] { return countFunction(*press, 0x61) >= 3; }, 20ms));
    // A second 0x60 would mean that the list was defined again although its tags had not changed.
    EXPECT_EQ(countFunction(*press, 0x60), 1);
    EXPECT_EQ(countFunction(*press, 1) + countFunction(*press, 3), 0);
    const auto requests = press->requests();
    EXPECT_EQ(static_cast<int>(requests.size()), countFunction(*press, 0x60) + countFunction(*press, 0x61));
    // Every request of the meter carries its unit id.
    for (const auto& request : meter->requests())
        EXPECT_EQ(request.bytes[6], 3);
    int status = -1;
    const std::string output = gateway.stop(&status);
    EXPECT_EQ(status, 0) << output;
}

TEST_F(GatewayTest, ASetIsWrittenThroughTheLibrariesAndReadBack)
{
    auto press = startSimulator();
    auto mixer = startSimulator();
    auto meter = startSimulator();
    Gateway gateway(dir_, kAllTypes,
                    {"--broker", broker_->endpoint(), "--device", deviceArgument("press", *press), "--device",
                     deviceArgument("mixer", *mixer), "--device", deviceArgument("meter", *meter)});
    // Sets are sent only once all three devices are online, so a device that never connects fails
    // here and is not mistaken for a failed write.
    ASSERT_TRUE(subscriber_->waitFor("vantor/meter/status", "online", 5s));
    ASSERT_TRUE(subscriber_->waitFor("vantor/press/status", "online", 5s));
    ASSERT_TRUE(subscriber_->waitFor("vantor/mixer/status", "online", 5s));

    // Each set is checked from two sides: written looks straight into the simulator's memory, and
    // readBack is what the gateway must publish for the tag afterwards. The payloads cover the
    // accepted forms: a bare number, an object with "value", and true, on and 1 for bits. The
    // lambdas capture the simulators by reference, so the table must not outlive them.
    struct Set {
        const char* tag;
        const char* payload;
        std::function<bool()> written;
        nlohmann::json readBack;
    } sets[] = {
        {"press/u16", "1234", [&] { return press->holding(101) == 1234; }, 1234},
        {"press/f32", "{\"value\": 2.5}",
         [&] {
             // Low word first: for 2.5f register 0x3000 + 21 holds 0x4020 and 0x3000 + 20 holds 0.
             // 2.5 is exact in binary, so the plain == below is enough.
             std::uint32_t bits = press->holding(0x3000 + 21) << 16 | press->holding(0x3000 + 20);
             float value = 0;
             std::memcpy(&value, &bits, sizeof value);
             return value == 2.5f;
         },
         2.5},
        {"press/run", "true", [&] { return press->coil(7); }, true},
        {"mixer/level", "77", [&] { return mixer->holding(500) == 77; }, 77},
        {"mixer/valve", "on", [&] { return mixer->coil(99); }, true},
        {"meter/h", "65535", [&] { return meter->holding(10) == 65535; }, 65535},
        {"meter/c", "1", [&] { return meter->coil(3); }, true},
        {"meter/big", "65538", [&] { return meter->holding(40) == 1 && meter->holding(41) == 2; }, 65538},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.tag);
        const std::string topic = std::string("vantor/") + set.tag;
        subscriber_->publish(topic + "/set", set.payload);
        ASSERT_TRUE(subscriber_->waitFor(topic + "/set/result", "\"ok\":true", 5s))
            << subscriber_->last(topic + "/set/result");
        // There is no wait here: a result with ok true promises that the device already holds the
        // value. The published value may come later, so it gets its own wait.
        EXPECT_TRUE(set.written());
        ASSERT_TRUE(testsupport::waitUntil(
            5s, [&] { return valueOf(subscriber_->last(topic)) == set.readBack; }, 20ms))
            << subscriber_->last(topic);
    }

    // Refused before anything is sent: out of the tag's range, of another
    // type, too large for the data type, or a tag that is not writable.
    struct Refusal {
        // The error is a fragment of the expected result. The fragments differ from each other, so
        // the two refusals on press/u16 can't be taken for one another, nor for the ok result its
        // earlier set left on the same topic.
        const char* tag;
        const char* payload;
        const char* error;
    } refusals[] = {
        {"press/u16", "3001", "expected at most 3000"},
        {"press/u16", "fast", "expected a number"},
        {"mixer/level", "70000", "does not fit uint16"},
        {"meter/ro", "1", "is not writable"},
    };
    const auto before = meter->requestCount() + press->requestCount() + mixer->requestCount();
    (void)before;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.tag);
        const std::string topic = std::string("vantor/") + refusal.tag + "/set";
        subscriber_->publish(topic, refusal.payload);
        ASSERT_TRUE(subscriber_->waitFor(topic + "/result", refusal.error, 5s)) << subscriber_->last(topic + "/result");
        // The text alone isn't enough: the result must also say that the set failed.
        EXPECT_NE(subscriber_->last(topic + "/result").find("\"ok\":false"), std::string::npos);
    }
    // The values are those of the accepted sets above, so no refused payload reached the memory,
    // not even cut down to 16 bits: 70000 would have left 4464 in the mixer's register.
    EXPECT_EQ(press->holding(101), 1234);
    EXPECT_EQ(mixer->holding(500), 77);
    EXPECT_EQ(meter->holding(50), 0);
    // Three requests of the press's memory changed it: the batch reads read.
    EXPECT_EQ(countFunction(*press, 6) + countFunction(*press, 16) + countFunction(*press, 5), 3);
}

// A device "dead" beside a device "alive", each polled ten times a second;
// the dead one with a time-out of `deadTimeoutMs` when it is given.
std::string twoDevices(int deadTimeoutMs = 0)
{
    // Without a time-out the line is left out altogether, so the gateway's own default applies.
    // When present, it lands between interval_ms and tags, and its four spaces must match the
    // indentation of those keys or the YAML breaks.
    const std::string timeout = deadTimeoutMs > 0 ? "    timeout_ms: " + std::to_string(deadTimeoutMs) + "\n" : "";
    return R"(broker: {client_id: t}
devices:
  - name: dead
    family: modbus
    host: 127.0.0.1
    interval_ms: 100
)" + timeout +
           R"(    tags: [{name: v, element: "holding:1", publish: always}]
  - name: alive
    family: vorn
    host: 127.0.0.1
    interval_ms: 100
    tags: [{name: v, element: "40:1", publish: always}]
)";
}

const std::string kTwoDevices = twoDevices();

// Publications of `topic` within the next `length`.
int countDuring(const Subscriber& subscriber, const std::string& topic, std::chrono::milliseconds length)
{
    // Blocks for the whole length, then picks messages by arrival time in the half-open window
    // from start to end. Earlier publications stay on record without being counted, so the
    // subscriber needn't be cleared, and two windows back to back can't count one message twice.
    const auto windowStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(length);
    const auto windowEnd = std::chrono::steady_clock::now();
    int published = 0;
    for (const Message& message : subscriber.on(topic))
        if (message.at >= windowStart && message.at < windowEnd)
            ++published;
    return published;
}

// A silent device with a long time-out: each of its attempts holds the
// library-wide exchange lock for two seconds.
const std::string kSlowSilentBeside = twoDevices(2000);

TEST_F(GatewayTest, WithParallelASilentDeviceHoldsUpOnlyItsOwnExchanges)
{
    auto dead = startSimulator();
    auto alive = startSimulator();
    Gateway gateway(dir_, kSlowSilentBeside,
                    {"--parallel", "--broker", broker_->endpoint(), "--device", deviceArgument("dead", *dead),
                     "--device", deviceArgument("alive", *alive)});
    ASSERT_TRUE(subscriber_->waitFor("vantor/dead/status", "online", 5s));
    ASSERT_TRUE(subscriber_->waitFor("vantor/alive/status", "online", 5s));
    // The fault covers the next million requests, far more than the test can send, so the device
    // stays silent until clearFaults. It is set only after the device was online, so the offline
    // status comes from the silence.
    plcsim::Fault fault;
    fault.kind = plcsim::FaultKind::Silent;
    dead->faultNext(1000000, fault);
    ASSERT_TRUE(subscriber_->waitFor("vantor/dead/status", "offline", 10s));
    // Without the option the other device published once in those 3 s.
    const int during = countDuring(*subscriber_, "vantor/alive/v", 3s);
    std::printf("beside a silent device of 2 s time-out, with --parallel: %d publications in 3 s (10/s due)\n", during);
    // Ten polls a second for 3 s make 30 publications due; half of them is the bound, which leaves
    // room for a loaded machine.
    EXPECT_GE(during, 15);
    // The gateway was declared last and so is destroyed first, while both simulators still run; by
    // then the device answers again.
    dead->clearFaults();
}

TEST_F(GatewayTest, ADeadDeviceGoesOfflineAndBackWhileTheOthersKeepTheirRate)
{
    // Killed: its port refuses connects. Silent: it takes requests and never
    // answers, so that each of its exchanges runs the libraries' whole
    // receive loop, under their exchange lock unless the host opted in to
    // one per connection; the gateway retries an offline device once a
    // second at most, which bounds what it takes from the others.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "killed");
        // Both rounds use the same topics and the same subscriber, so statuses of the first round
        // would satisfy the waits of the second.
        subscriber_->clear();
        auto dead = startSimulator();
        auto alive = startSimulator();
        // Noted now because killing the simulator destroys the object that knows it. The gateway
        // has this port from its command line, so the device can only be found again there.
        const std::uint16_t deadPort = dead->port();
        Gateway gateway(dir_, kTwoDevices,
                        {"--broker", broker_->endpoint(), "--device", deviceArgument("dead", *dead), "--device",
                         deviceArgument("alive", *alive)});
        ASSERT_TRUE(subscriber_->waitFor("vantor/dead/status", "online", 5s));
        ASSERT_TRUE(subscriber_->waitFor("vantor/alive/status", "online", 5s));
        // This rate before the failure is only printed for comparison; the bound below doesn't
        // depend on it.
        const int before = countDuring(*subscriber_, "vantor/alive/v", 2s);

        if (silent) {
            plcsim::Fault fault;
            fault.kind = plcsim::FaultKind::Silent;
            dead->faultNext(1000000, fault);
        } else {
            dead.reset(); // closes its connections and the port
        }
        ASSERT_TRUE(subscriber_->waitFor("vantor/dead/status", "offline", 5s));
        EXPECT_NE(subscriber_->last("vantor/dead/status").find("\"reason\""), std::string::npos)
            << subscriber_->last("vantor/dead/status");
        const int during = countDuring(*subscriber_, "vantor/alive/v", 3s);
        // Ten polls a second are due; half of them is the bound, and the
        // figures are reported.
        std::printf("%s device: the other published %d times in 2 s before, %d in 3 s after (10/s due)\n",
                    silent ? "silent" : "killed", before, during);
        // Each round needs a key of its own, because a second value recorded under the same key
        // replaces the first.
        RecordProperty(silent ? "alive_with_silent_in_3s" : "alive_with_killed_in_3s", during);
        EXPECT_GE(during, 15);

        // A silent simulator kept running and only has to answer again, whereas a killed one is
        // replaced by a new server on the old port.
        if (silent)
            dead->clearFaults();
        else
            dead = startSimulator(deadPort);
        // The latest status must be online. Looking for any online status would not do, since the
        // one from before the failure is still on record.
        EXPECT_TRUE(testsupport::waitUntil(
            10s, [&] { return subscriber_->last("vantor/dead/status").find("\"online\"") != std::string::npos; }, 20ms))
            << subscriber_->last("vantor/dead/status");
        // Its goodbye, an offline status too, may still be on its way: it
        // must not be taken for the next round's.
        gateway.stop();
        EXPECT_TRUE(subscriber_->waitFor("vantor/dead/status", "the gateway stopped", 5s));
    }
}

TEST_F(GatewayTest, ABrokerRestartIsSurvivedAndTheLastWillIsSeen)
{
    auto sim = startSimulator();
    const char* file = R"(broker: {client_id: survivor}
devices:
  - name: plc
    family: vorn
    host: 127.0.0.1
    interval_ms: 100
    tags: [{name: v, element: "40:5"}]
)";
    // Set before the gateway starts, so that 11 is the first value seen and, being left alone, the
    // one that must come again after the restart.
    sim->setHolding(5, 11);
    Gateway gateway(dir_, file, {"--broker", broker_->endpoint(), "--device", deviceArgument("plc", *sim)});
    ASSERT_TRUE(subscriber_->waitFor("vantor/gateway/survivor/status", "online", 5s));
    ASSERT_TRUE(subscriber_->waitFor("vantor/plc/v", "11", 5s));

    broker_->stop();
    std::this_thread::sleep_for(1500ms);
    // Clearing belongs between stop and start: the stopped broker delivers nothing more, and
    // nothing from the restarted one is lost. What the waits below find was therefore sent after
    // the restart.
    subscriber_->clear();
    broker_->start();
    ASSERT_TRUE(broker_->ready());
    // Back on the new broker, which kept nothing: the gateway's status,
    // the device's and its value (which has not changed) are sent again.
    EXPECT_TRUE(subscriber_->waitFor("vantor/gateway/survivor/status", "online", 15s));
    EXPECT_TRUE(subscriber_->waitFor("vantor/plc/status", "online", 5s));
    EXPECT_TRUE(subscriber_->waitFor("vantor/plc/v", "11", 5s));
    // A new value shows that polling goes on after the reconnect, and not just that remembered
    // values were sent again.
    sim->setHolding(5, 12);
    EXPECT_TRUE(subscriber_->waitFor("vantor/plc/v", "12", 5s));

    // A gateway that dies leaves its Last Will: offline, retained.
    gateway.kill();
    EXPECT_TRUE(subscriber_->waitFor("vantor/gateway/survivor/status", "offline", 5s));
    // This subscriber connects after the will went out, so only a retained message can still reach
    // it.
    Subscriber late(broker_->port());
    EXPECT_TRUE(late.waitFor("vantor/gateway/survivor/status", "offline", 5s));
}

TEST_F(GatewayTest, AWorkerDevicesAxesComeFromItsImageAndItsWritesFromItsQueue)
{
    plcsim::Options options;
    // The simulator moves its axes by itself, which gives the worker's image something that
    // changes. startSimulator has no parameter for this, so the server is built here.
    options.animate = true;
    plcsim::Server sim(options);
    ASSERT_TRUE(sim.start());
    const char* file = R"(broker: {client_id: t}
devices:
  - name: axes
    family: modbus
    host: 127.0.0.1
    interval_ms: 100
    worker: {mode: 0, axes: 2}
    tags: [{name: target, element: "holding:5010", type: int32, writable: true}]
)";
    Gateway gateway(dir_, file,
                    {"--broker", broker_->endpoint(), "--device", "axes=127.0.0.1:" + std::to_string(sim.port())});
    ASSERT_TRUE(subscriber_->waitFor("vantor/axes/status", "online", 5s));
    // The animated axes move: their positions change from one image to the next.
    ASSERT_TRUE(testsupport::waitUntil(
        10s, [&] { return subscriber_->on("vantor/axes/axis1").size() >= 3; }, 20ms));
    // Three publications are on record by now, so front and back are different messages; equal
    // values would mean that the image stands still.
    const auto positions = subscriber_->on("vantor/axes/axis1");
    EXPECT_NE(valueOf(positions.front().payload), valueOf(positions.back().payload));
    // Only the liveness read goes out in the foreground: one register a poll.
    for (const auto& request : sim.requests()) {
        // In a read request bytes 10 and 11 hold the register count, high byte first, so byte 11
        // is 1 for a one-register read. A foreground read of the int32 target would ask for two
        // registers and fail here. The length test keeps the index inside short frames.
        if (request.bytes.size() > 11 && request.bytes[7] == 3) {
            EXPECT_EQ(request.bytes[11], 1);
        }
    }

    subscriber_->publish("vantor/axes/target/set", "-123456");
    // This result only confirms the queueing, not the write, which is why the memory is polled
    // below instead of being checked at once.
    ASSERT_TRUE(subscriber_->waitFor("vantor/axes/target/set/result", "queued to the worker", 5s))
        << subscriber_->last("vantor/axes/target/set/result");
    EXPECT_TRUE(testsupport::waitUntil(
        5s,
        [&] {
            // -123456 is 0xFFFE1DC0: register 5010 must hold 0x1DC0 and 5011 0xFFFE. The high word
            // is widened to unsigned before the shift, because 0xFFFE shifted by 16 doesn't fit a
            // signed int.
            return (static_cast<std::uint32_t>(sim.holding(5011)) << 16 | sim.holding(5010)) ==
                   static_cast<std::uint32_t>(-123456);
        },
        20ms));
    EXPECT_TRUE(subscriber_->waitFor("vantor/axes/target", "-123456", 5s)) << subscriber_->last("vantor/axes/target");
}

TEST_F(GatewayTest, ABrokerThatComesAfterTheGatewayIsFound)
{
    auto sim = startSimulator();
    // The fixture has already started the broker, so its endpoint is known and can be given to the
    // gateway while nothing listens there. The later start must come up at that same endpoint,
    // since the gateway is not told again.
    broker_->stop();
    const char* file = R"(broker: {client_id: early}
devices:
  - {name: plc, family: vorn, host: 127.0.0.1, interval_ms: 100, tags: [{name: v, element: "40:5"}]}
)";
    Gateway gateway(dir_, file, {"--broker", broker_->endpoint(), "--device", deviceArgument("plc", *sim)});
    std::this_thread::sleep_for(1500ms);
    broker_->start();
    ASSERT_TRUE(broker_->ready());
    EXPECT_TRUE(subscriber_->waitFor("vantor/gateway/early/status", "online", 10s));
    // Its status went nowhere while there was no broker: it is sent again.
    // Bounds for a loaded machine: the subscriber, too, has a broker to find again.
    EXPECT_TRUE(subscriber_->waitFor("vantor/plc/status", "online", 10s));
    // Register 5 is never set in this test, so its value is the 0 of fresh simulator memory.
    EXPECT_TRUE(subscriber_->waitFor("vantor/plc/v", "\"value\":0", 10s));
    int status = -1;
    const std::string output = gateway.stop(&status);
    EXPECT_EQ(status, 0);
    // The message in the output shows that the gateway did try and fail while the broker was away,
    // so the test didn't pass by connecting late.
    EXPECT_NE(output.find("not reached yet"), std::string::npos) << output;
}

TEST_F(GatewayTest, AStoppedGatewaySaysSoAndExitsZero)
{
    auto sim = startSimulator();
    // Both device names point to one simulator: this test is about the goodbye messages, so
    // neither device has to fail.
    Gateway gateway(dir_, kTwoDevices,
                    {"--broker", broker_->endpoint(), "--device", deviceArgument("dead", *sim), "--device",
                     deviceArgument("alive", *sim)});
    ASSERT_TRUE(subscriber_->waitFor("vantor/alive/status", "online", 5s));
    int status = -1;
    // The time covers the whole of stop, which returns with the exit status; a gateway that hangs
    // in an exchange or a wait would go past the 5 s.
    const auto started = std::chrono::steady_clock::now();
    const std::string output = gateway.stop(&status);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(status, 0) << output;
    EXPECT_LT(seconds, 5.0);
    std::printf("stopped in %.2f s\n", seconds);
    EXPECT_TRUE(subscriber_->waitFor("vantor/gateway/t/status", "offline", 2s));
    EXPECT_TRUE(subscriber_->waitFor("vantor/alive/status", "the gateway stopped", 2s));
    EXPECT_TRUE(subscriber_->waitFor("vantor/dead/status", "the gateway stopped", 2s));
}

// A plain TEST without the fixture: --check is run without a broker or a device, and only its exit
// status and output are looked at.
TEST(GatewayCheck, BadFilesAreRefusedWithTheirMistakesGoodOnesPass)
{
    const auto dir = scratchDirectory("check");
    writeFile(dir / "bad.yaml",
              "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n"
              "      - {name: t, element: \"48:1\"}\n      - {name: u, element: \"40:1\", type: word}\n");
    auto bad = simtest::run({GATEWAY_PROGRAM, "--check", (dir / "bad.yaml").string()}, 10000);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("bad.yaml:6: tag t: Vorn element type 48: expected 32 to 47"), std::string::npos)
        << bad.output;
    EXPECT_NE(bad.output.find("bad.yaml:7: type 'word': expected one of"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("2 mistake(s)"), std::string::npos);
    auto good = simtest::run({GATEWAY_PROGRAM, "--check", EXAMPLE_TAG_FILE}, 10000);
    EXPECT_EQ(good.status, 0) << good.output;
    // Six tags in one request: as in the publishing test, the tags of a Vorn device share one
    // batch list.
    EXPECT_NE(good.output.find("press: vorn 127.0.0.1:1502, 6 tag(s), 1 request(s) per poll"), std::string::npos)
        << good.output;
    // A file that can't be read exits with 1 like a file with mistakes, while a call without
    // arguments exits with 2.
    auto missing = simtest::run({GATEWAY_PROGRAM, "--check", (dir / "none.yaml").string()}, 10000);
    EXPECT_EQ(missing.status, 1);
    auto usage = simtest::run({GATEWAY_PROGRAM}, 10000);
    EXPECT_EQ(usage.status, 2);
    std::filesystem::remove_all(dir);
}

} // namespace
