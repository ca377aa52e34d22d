// The tag file: a good file read in full, and every kind of mistake reported
// with its line and what was expected, all of them at once.
#include "tag_file.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using gateway::parseTagFile;

// Stands in for the process environment, so a test decides exactly which variables exist. A name
// that is not in the map gives nullptr, as getenv does, which keeps an unset variable apart from
// an empty one.
gateway::Environment environmentOf(std::map<std::string, std::string> values)
{
    // Copies of the returned function share this one map. The pointers it hands out come from the
    // map's strings and stay valid as long as one copy of the function lives.
    auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
    return [shared](const char* name) -> const char* {
        const auto found = shared->find(name);
        return found == shared->end() ? nullptr : found->second.c_str();
    };
}

// The press sets most of the optional keys, while the meter leaves out port and interval_ms, so
// the same file also shows that those may be missing. The password is given by the name of a
// variable, not by its value.
const char* kGood = R"(broker:
  host: 127.0.0.1
  port: 1884
  prefix: plant/hall1
  username: gw
  password_env: GW_SECRET
  payload: plain
  retain: false
devices:
  - name: press
    family: vorn
    host: 10.0.0.5
    port: 502
    interval_ms: 250
    tags:
      - {name: speed, element: "40:100", type: uint16, unit: rpm, writable: true, max: 3000}
      - {name: door, element: "32:17"}
      - {name: total, element: "45:300", type: int32, word_order: high_first, publish: always}
  - name: meter
    family: modbus
    unit: 7
    host: meter.local
    tags:
      - {name: power, element: "input:10", type: float, scale: 0.001, offset: 1}
)";

TEST(TagFile, AGoodFileIsReadWhole)
{
    const auto loaded = parseTagFile(kGood, "plant.yaml", environmentOf({{"GW_SECRET", "s3cret"}}));
    // The message is evaluated on failure alone, so front() is not called on the empty list of a
    // good file.
    ASSERT_TRUE(loaded.ok()) << loaded.errors.front();
    const auto& config = loaded.config;
    EXPECT_EQ(config.broker.port, 1884);
    EXPECT_EQ(config.broker.prefix, "plant/hall1");
    EXPECT_EQ(config.broker.password, "s3cret");
    // The payload key is a word in the file but a flag in the result: plain gives json false.
    EXPECT_FALSE(config.broker.json);
    EXPECT_FALSE(config.broker.retain);
    ASSERT_EQ(config.devices.size(), 2u);
    const auto& press = config.devices[0];
    EXPECT_EQ(press.family, gateway::DeviceFamily::Vorn);
    EXPECT_EQ(press.intervalMs, 250);
    ASSERT_EQ(press.tags.size(), 3u);
    // A type 40 element is addressed by its own number, with no offset: 40:100 is address 100.
    // Compare the input element below, which has a base added.
    EXPECT_EQ(press.tags[0].element.address, 100);
    EXPECT_TRUE(press.tags[0].writable);
    // The maximum is optional, hence the dereference. It is present here because the file gives
    // max: 3000.
    EXPECT_EQ(*press.tags[0].maximum, 3000);
    // Octal 17 is the fifteenth input, and an untyped bit element is bool.
    EXPECT_EQ(press.tags[1].element.address, 0xFC00 + 15);
    // The index keeps the element's number within its type, decoded from octal (1 * 8 + 7 = 15),
    // while the address has the base of the type added: 0xFC00 + 15 = 0xFC0F.
    EXPECT_EQ(press.tags[1].element.index, 15);
    EXPECT_EQ(press.tags[1].type, gateway::DataType::Bool);
    // The order is stated in the file because it matters for an int32, which fills two registers.
    EXPECT_EQ(press.tags[2].order, vantorctl::WordOrder::HighFirst);
    EXPECT_EQ(press.tags[2].publish, gateway::PublishMode::Always);
    const auto& meter = config.devices[1];
    EXPECT_EQ(meter.unit, 7);
    // The word before the colon picks the Modbus table, where a Vorn element has a type number.
    EXPECT_EQ(meter.tags[0].element.table, vantorctl::Table::Input);
    EXPECT_DOUBLE_EQ(meter.tags[0].scale, 0.001);
}

// The file has no broker section at all, and the user name and password still arrive from the two
// variables. No password_env is needed for that, unlike in the good file above.
TEST(TagFile, ThePasswordMayComeFromTheEnvironment)
{
    const char* file = "devices:\n  - {name: a, family: modbus, host: h, tags: [{name: t, element: \"holding:1\"}]}\n";
    const auto loaded = parseTagFile(
        file, "f", environmentOf({{"VANTOR_GATEWAY_MQTT_USERNAME", "u"}, {"VANTOR_GATEWAY_MQTT_PASSWORD", "p"}}));
    ASSERT_TRUE(loaded.ok()) << loaded.errors.front();
    EXPECT_EQ(loaded.config.broker.username, "u");
    EXPECT_EQ(loaded.config.broker.password, "p");
}

// One mistake per file: the line it is on and words of the message.
struct Mistake {
    // Names the case in the trace of a failure; it plays no part in the check.
    const char* what;
    const char* file;
    // Counted from 1. For a wrong key or value it is the line of that key, for something left out
    // the line of the item that lacks it, and for a duplicate the line of the second one.
    int line;
    // A fragment of the message, so the wording around it may change without breaking the case.
    const char* message;
};

// To add a case, count the newlines in front of the mistake and add 1. The misspelt intervall_ms
// has four before it, so its line is 5. Apart from the mistake, keep the file valid, so that the
// expected message has one cause. The limits in the messages depend on the data type too: 8511 is
// the last element of type 40, but an int32 takes two registers, so the highest start is 8510.
const Mistake kMistakes[] = {
    {"not YAML", "devices: [\n  - {name: a\n", 2, "not YAML"},
    {"no devices", "broker: {host: h}\n", 1, "devices: expected a list"},
    {"unknown top key",
     "brokr: {}\ndevices:\n  - {name: a, family: zelt, host: h, tags: [{name: t, element: \"1:1\"}]}\n", 1,
     "unknown key 'brokr'"},
    {"misspelt device key",
     "devices:\n  - name: a\n    family: zelt\n    host: h\n    intervall_ms: 5\n    tags: [{name: t, element: "
     "\"1:1\"}]\n",
     5, "unknown key 'intervall_ms' in device: expected one of"},
    {"no family", "devices:\n  - {name: a, host: h, tags: [{name: t, element: \"1:1\"}]}\n", 2,
     "without a family: expected family: vorn, zelt or modbus"},
    {"bad family", "devices:\n  - {name: a, host: h, family: acme, tags: [{name: t, element: \"1:1\"}]}\n", 2,
     "family 'acme': expected one of"},
    {"port out of range",
     "devices:\n  - name: a\n    host: h\n    family: zelt\n    port: 70000\n    tags: [{name: t, element: \"1:1\"}]\n",
     5, "port:"},
    {"duplicate device",
     "devices:\n  - {name: a, host: h, family: zelt, tags: [{name: t, element: \"1:1\"}]}\n"
     "  - {name: a, host: h, family: zelt, tags: [{name: t, element: \"1:1\"}]}\n",
     3, "device 'a' twice"},
    {"device name with a slash",
     "devices:\n  - {name: a/b, host: h, family: zelt, tags: [{name: t, element: \"1:1\"}]}\n", 2, "topic level"},
    {"duplicate tag",
     "devices:\n  - name: a\n    host: h\n    family: zelt\n    tags:\n      - {name: t, element: \"1:1\"}\n"
     "      - {name: t, element: \"1:2\"}\n",
     7, "tag 't' twice"},
    {"tag without element", "devices:\n  - name: a\n    host: h\n    family: zelt\n    tags:\n      - {name: t}\n", 6,
     "without an element: expected element: TYPE:NUMBER"},
    {"element without colon",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: D100}\n", 6,
     "expected TYPE:NUMBER, e.g. 40:100"},
    {"Vorn type out of range",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: \"48:1\"}\n", 6,
     "Vorn element type 48: expected 32 to 47"},
    {"Vorn octal digit 8",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: \"32:18\"}\n", 6,
     "18"},
    {"Vorn element past its type",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: \"40:8511\", type: "
     "int32}\n",
     6, "expected 0 to 8510"},
    {"Vorn 32-bit type as int16",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: \"45:2\", type: "
     "int16}\n",
     6, "holds 32-bit values: expected int32, uint32 or float"},
    {"register type for a bit element",
     "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n      - {name: t, element: \"35:2\", type: "
     "uint16}\n",
     6, "holds bits: expected type bool"},
    {"Zelt bit digit 9",
     "devices:\n  - name: a\n    host: h\n    family: zelt\n    tags:\n      - {name: t, element: \"0:19\"}\n", 6,
     "expected a last digit 0 to 7"},
    {"unknown table",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n      - {name: t, element: \"holdings:1\"}\n",
     6, "expected coils, discrete, holding or input"},
    {"writable input register",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n"
     "      - {name: t, element: \"input:1\", writable: true}\n",
     6, "read-only: expected writable: false"},
    {"unknown data type",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n      - {name: t, element: \"holding:1\", "
     "type: double}\n",
     6, "type 'double': expected one of bool, int16"},
    {"scale 0",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n      - {name: t, element: \"holding:1\", "
     "scale: 0}\n",
     6, "scale 0: expected a number other than 0"},
    {"scale not a number",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n      - {name: t, element: \"holding:1\", "
     "scale: x}\n",
     6, "scale 'x': expected a number"},
    {"bad flag",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n"
     "      - {name: t, element: \"holding:1\", writable: maybe}\n",
     6, "writable 'maybe': expected true or false"},
    {"publish mode",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    tags:\n"
     "      - {name: t, element: \"holding:1\", publish: sometimes}\n",
     6, "publish 'sometimes': expected one of change, always"},
    {"worker mode 2",
     "devices:\n  - name: a\n    host: h\n    family: modbus\n    worker:\n      mode: 2\n    tags: [{name: t, "
     "element: \"holding:1\"}]\n",
     6, "mode:"},
    {"nothing to poll", "devices:\n  - {name: a, host: h, family: modbus}\n", 2, "has nothing to poll"},
    {"missing password variable",
     "broker:\n  password_env: NOT_SET_ANYWHERE\ndevices:\n  - {name: a, host: h, family: zelt, tags: [{name: t, "
     "element: \"1:1\"}]}\n",
     2, "the environment has no NOT_SET_ANYWHERE"},
    {"prefix with wildcard",
     "broker:\n  prefix: a/#\ndevices:\n  - {name: a, host: h, family: zelt, tags: [{name: t, element: \"1:1\"}]}\n", 2,
     "prefix 'a/#'"},
    {"tls without ca",
     "broker:\n  tls: {insecure: true}\ndevices:\n  - {name: a, host: h, family: zelt, tags: [{name: t, element: "
     "\"1:1\"}]}\n",
     2, "tls: expected ca_file"},
};

// Runs each file of the table through the parser and looks for one message that has both the right
// line and the right words.
TEST(TagFile, EveryMistakeIsReportedWithItsLineAndWhatWasExpected)
{
    for (const Mistake& mistake : kMistakes) {
        SCOPED_TRACE(mistake.what);
        // The empty environment makes the missing password variable missing on every machine,
        // whatever the shell has set.
        const auto loaded = parseTagFile(mistake.file, "bad.yaml", environmentOf({}));
        // A file that is wrongly accepted ends the test here, and the cases after it are not run.
        // A wrong message below is a mere expectation, and the loop goes on.
        ASSERT_FALSE(loaded.ok());
        const std::string expected = "bad.yaml:" + std::to_string(mistake.line) + ": ";
        bool found = false;
        // Line and words have to be in the same message: the right line in one and the right words
        // in another do not count. Further messages about the same file are allowed.
        for (const std::string& error : loaded.errors)
            found = found || (error.rfind(expected, 0) == 0 && error.find(mistake.message) != std::string::npos);
        // On failure the lambda is called on the spot and lists the messages that did come, so a
        // changed wording can be read from the test output.
        EXPECT_TRUE(found) << "expected '" << expected << "...'" << mistake.message << "', got:\n"
                           << [&] {
                                  std::string all;
                                  for (const auto& e : loaded.errors)
                                      all += e + "\n";
                                  return all;
                              }();
    }
}

// Three tags with one mistake apiece: a type out of range, an unknown data type and a scale of 0.
// A parser that gave up at the first would return one message instead of three.
TEST(TagFile, AllMistakesOfOneFileComeTogether)
{
    const char* file =
        "devices:\n  - name: a\n    host: h\n    family: vorn\n    tags:\n"
        "      - {name: t1, element: \"48:1\"}\n"
        "      - {name: t2, element: \"40:1\", type: double}\n"
        "      - {name: t3, element: \"40:1\", scale: 0}\n";
    const auto loaded = parseTagFile(file, "f", environmentOf({}));
    // The exact number also rules out a second message for the same mistake. It is an assertion
    // because the three entries are indexed next.
    ASSERT_EQ(loaded.errors.size(), 3u);
    EXPECT_NE(loaded.errors[0].find("f:6:"), std::string::npos);
    EXPECT_NE(loaded.errors[1].find("f:7:"), std::string::npos);
    EXPECT_NE(loaded.errors[2].find("f:8:"), std::string::npos);
}

TEST(TagFile, CommandLineOverrides)
{
    // Not const, because the overrides change the loaded configuration in place.
    auto loaded = parseTagFile(kGood, "f", environmentOf({{"GW_SECRET", "x"}}));
    ASSERT_TRUE(loaded.ok());
    std::string error;
    EXPECT_TRUE(gateway::overrideDevice(loaded.config, "press=127.0.0.1:15020", error)) << error;
    EXPECT_EQ(loaded.config.devices[0].host, "127.0.0.1");
    EXPECT_EQ(loaded.config.devices[0].port, 15020);
    // An unknown name is an error that repeats the name, not a new device.
    EXPECT_FALSE(gateway::overrideDevice(loaded.config, "nosuch=127.0.0.1:1", error));
    EXPECT_NE(error.find("has no device nosuch"), std::string::npos);
    // The port can't be left out, even though the device already has one from the file.
    EXPECT_FALSE(gateway::overrideDevice(loaded.config, "press=127.0.0.1", error));
    // There is one broker, so its override is HOST:PORT without a name in front.
    EXPECT_TRUE(gateway::overrideBroker(loaded.config, "127.0.0.1:2883", error));
    EXPECT_EQ(loaded.config.broker.port, 2883);
    // The form is right here, but port 0 is refused as out of range.
    EXPECT_FALSE(gateway::overrideBroker(loaded.config, "127.0.0.1:0", error));
}

} // namespace
