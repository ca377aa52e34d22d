/*
 * Turns the YAML tag file into a Config and a list of errors, each with file name and line.
 * loadTagFile reads the bytes and hands them to parseTagFile, which walks broker, devices and tags
 * through one Reader; the Reader collects errors instead of stopping at the first, so one load can
 * report many mistakes. The environment fills in a broker account that the file leaves empty. The
 * two override functions then change endpoints in a Config that is already loaded.
 */
#include "tag_file.h"

#include "elements.h"
#include "numbers.h"
#include "read_plan.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace gateway {

namespace {

// The environment variables that give the broker's account where the file
// names none, so that a password need not be written in a shared file.
constexpr const char* kUserVariable = "VANTOR_GATEWAY_MQTT_USERNAME";
constexpr const char* kPasswordVariable = "VANTOR_GATEWAY_MQTT_PASSWORD";

// Typed access to the keys of a mapping. The getters return false both for a missing key and for a
// bad value, and only the bad value is reported; in either case `out` keeps what it held, which is
// how defaults set beforehand survive.
class Reader {
public:
    Reader(std::string name, std::vector<std::string>& errors) : name_(std::move(name)), errors_(errors) {}

    void fail(const YAML::Node& node, const std::string& message)
    {
        const int line = node.Mark().line >= 0 ? node.Mark().line + 1 : 0;
        errors_.push_back(name_ + ":" + std::to_string(line) + ": " + message);
    }
    // For errors that have no node, such as a YAML exception; `line` already counts from 1 here.
    void fail(int line, const std::string& message)
    {
        errors_.push_back(name_ + ":" + std::to_string(line) + ": " + message);
    }

    // Keys of a mapping outside `known` are reported (a misspelt key would
    // otherwise fall back to its default without a word).
    bool mapping(const YAML::Node& node, const std::string& what, const std::set<std::string>& known)
    {
        if (!node.IsMap()) {
            fail(node, what + ": expected a mapping of keys");
            return false;
        }
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            if (known.count(key) == 0) {
                std::string list;
                for (const auto& name : known)
                    list += (list.empty() ? "" : ", ") + name;
                // An unknown key is reported but does not make the result false, so the caller
                // goes on to read the known keys and can report their errors too.
                fail(entry.first, "unknown key '" + key + "' in " + what + ": expected one of " + list);
            }
        }
        return true;
    }

    bool text(const YAML::Node& node, const std::string& key, std::string& out)
    {
        const YAML::Node value = node[key];
        if (!value)
            return false;
        // A key with nothing after it ("host:") is a null node, not a scalar, so it is reported
        // rather than taken as an empty text.
        if (!value.IsScalar()) {
            fail(value, key + ": expected a text");
            return false;
        }
        // Scalar() gives the characters as written, without YAML's typing, so a name such as 007
        // or true stays that text. The other getters convert from this text themselves.
        out = value.Scalar();
        return true;
    }

    bool integer(const YAML::Node& node, const std::string& key, long long lowest, long long highest, int& out)
    {
        std::string written;
        if (!text(node, key, written))
            return false;
        std::string error;
        const auto number = vantorctl::parseNumber(written, lowest, highest, error);
        if (!number) {
            fail(node[key], key + ": " + error);
            return false;
        }
        // The cast loses nothing as long as callers pass bounds that fit an int.
        out = static_cast<int>(*number);
        return true;
    }

    bool real(const YAML::Node& node, const std::string& key, double& out)
    {
        std::string written;
        if (!text(node, key, written))
            return false;
        std::istringstream in(written);
        // The classic locale makes '.' the decimal point whatever locale the process runs in.
        in.imbue(std::locale::classic());
        double value = 0;
        char rest = 0;
        // The second extraction must fail, which proves that nothing but white space follows the
        // number: "1.5" passes, "1.5x" and "1,5" are refused.
        if (!(in >> value) || (in >> rest)) {
            fail(node[key], key + " '" + written + "': expected a number");
            return false;
        }
        out = value;
        return true;
    }

    bool flag(const YAML::Node& node, const std::string& key, bool& out)
    {
        std::string written;
        if (!text(node, key, written))
            return false;
        // The spelling is compared exactly, so "True" or "1" is an error and not a guess.
        if (written == "true" || written == "yes" || written == "on")
            out = true;
        else if (written == "false" || written == "no" || written == "off")
            out = false;
        else {
            fail(node[key], key + " '" + written + "': expected true or false");
            return false;
        }
        return true;
    }

    template <typename T>
    bool choice(const YAML::Node& node, const std::string& key, const std::vector<std::pair<std::string, T>>& names,
                T& out)
    {
        std::string written;
        if (!text(node, key, written))
            return false;
        std::string list;
        for (const auto& name : names) {
            if (name.first == written) {
                out = name.second;
                return true;
            }
            // Gathers the names passed over so far; the list is complete by the time it is used,
            // since that happens only when none matched.
            list += (list.empty() ? "" : ", ") + name.first;
        }
        fail(node[key], key + " '" + written + "': expected one of " + list);
        return false;
    }

private:
    std::string name_;
    // Refers to the caller's list, which must outlive the Reader.
    std::vector<std::string>& errors_;
};

// Names become topic levels: nothing MQTT reads as a wildcard or a level.
bool isTopicName(const std::string& name)
{
    if (name.empty())
        return false;
    // The cast is needed because isalnum is undefined for a negative char, which bytes beyond
    // ASCII can be.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

constexpr const char* kNameRule = "expected letters, digits, '_', '-' or '.' (it is a topic level)";

void readBroker(Reader& reader, const YAML::Node& node, Broker& broker, const Environment& environment)
{
    if (!reader.mapping(node, "broker",
                        {"host", "port", "client_id", "prefix", "username", "password", "password_env", "retain",
                         "payload", "keepalive_s", "tls"}))
        return;
    reader.text(node, "host", broker.host);
    reader.integer(node, "port", 1, 65535, broker.port);
    // The client id is checked like a name because it becomes one level of the gateway's own
    // status topic.
    if (reader.text(node, "client_id", broker.clientId) && !isTopicName(broker.clientId))
        reader.fail(node["client_id"], "client_id '" + broker.clientId + "': " + kNameRule);
    // Unlike a name, a prefix may span several levels, such as "plant/hall2". Slashes at its ends
    // are refused because topics are built as prefix + "/" + device, which would leave an empty
    // level.
    if (reader.text(node, "prefix", broker.prefix) &&
        (broker.prefix.empty() || broker.prefix.find_first_of("#+") != std::string::npos ||
         broker.prefix.front() == '/' || broker.prefix.back() == '/'))
        reader.fail(node["prefix"], "prefix '" + broker.prefix +
                                        "': expected topic levels without # or + and "
                                        "without a leading or trailing /");
    reader.text(node, "username", broker.username);
    reader.text(node, "password", broker.password);
    std::string variable;
    // Read after `password`, so a variable named here wins over a password written in the file. A
    // variable that is not set is an error; one that is set but empty gives an empty password,
    // which parseTagFile then treats as not given.
    if (reader.text(node, "password_env", variable)) {
        const char* value = environment(variable.c_str());
        if (value == nullptr)
            reader.fail(node["password_env"], "password_env: the environment has no " + variable +
                                                  ": expected the variable that holds the broker's password");
        else
            broker.password = value;
    }
    reader.flag(node, "retain", broker.retain);
    reader.choice<bool>(node, "payload", {{"json", true}, {"plain", false}}, broker.json);
    reader.integer(node, "keepalive_s", 5, 3600, broker.keepAliveS);
    const YAML::Node tls = node["tls"];
    // The presence of a tls mapping is what turns TLS on, even an empty one; ca_file is then
    // required, also with `insecure`.
    if (tls && reader.mapping(tls, "tls", {"ca_file", "cert_file", "key_file", "insecure"})) {
        broker.tls = true;
        reader.text(tls, "ca_file", broker.caFile);
        reader.text(tls, "cert_file", broker.certFile);
        reader.text(tls, "key_file", broker.keyFile);
        reader.flag(tls, "insecure", broker.insecure);
        if (broker.caFile.empty())
            reader.fail(tls, "tls: expected ca_file, the certificate that signed the broker's");
        // True when exactly one of the two is given; both or neither pass.
        if (broker.certFile.empty() != broker.keyFile.empty())
            reader.fail(tls, "tls: expected cert_file and key_file together");
    }
}

const std::vector<std::pair<std::string, DataType>> kDataTypes = {
    {"bool", DataType::Bool},   {"int16", DataType::Int16},   {"uint16", DataType::UInt16},
    {"int32", DataType::Int32}, {"uint32", DataType::UInt32}, {"float", DataType::Float},
};

// Reads one tag and appends it to the device. `names` holds the tag names seen so far in this
// device. Some mistakes, such as a bad limit or scale 0, are reported without keeping the tag out,
// so the error list and not the tag list tells whether the file is good.
void readTag(Reader& reader, const YAML::Node& node, Device& device, std::set<std::string>& names)
{
    Tag tag;
    tag.line = node.Mark().line + 1;
    if (!reader.mapping(
            node, "tag",
            {"name", "element", "type", "word_order", "scale", "offset", "unit", "writable", "publish", "min", "max"}))
        return;
    // A bad name or type does not end the reading at once: the other keys are still checked, so
    // that their errors show in the same load. It does stop the tag before its element is parsed,
    // which needs the type.
    bool good = true;
    if (!reader.text(node, "name", tag.name)) {
        reader.fail(node, "tag without a name: expected name: TEXT");
        good = false;
    } else if (!isTopicName(tag.name)) {
        reader.fail(node["name"], "tag name '" + tag.name + "': " + kNameRule);
        // The name enters the set only in this last test, so a malformed name is never remembered
        // as taken.
        good = false;
    } else if (!names.insert(tag.name).second) {
        reader.fail(node["name"],
                    "tag '" + tag.name + "' twice in device " + device.name + ": expected one name per tag");
        good = false;
    }
    // The element's family decides the default type: a bit element is bool.
    std::string elementText;
    // Remembers whether the file states a type, since tag.type alone cannot tell a default from a
    // choice.
    const bool typed = node["type"].IsDefined();
    if (typed && !reader.choice(node, "type", kDataTypes, tag.type))
        good = false;
    reader.choice<vantorctl::WordOrder>(
        node, "word_order",
        {{"low_first", vantorctl::WordOrder::LowFirst}, {"high_first", vantorctl::WordOrder::HighFirst}}, tag.order);
    reader.real(node, "scale", tag.scale);
    if (tag.scale == 0)
        reader.fail(node["scale"], "scale 0: expected a number other than 0");
    reader.real(node, "offset", tag.offset);
    // Goes between the reader and the limits so that tag.minimum and tag.maximum are assigned only
    // when a number was read.
    double bound = 0;
    if (reader.real(node, "min", bound))
        tag.minimum = bound;
    if (reader.real(node, "max", bound))
        tag.maximum = bound;
    reader.text(node, "unit", tag.unit);
    reader.flag(node, "writable", tag.writable);
    reader.choice<PublishMode>(node, "publish", {{"change", PublishMode::OnChange}, {"always", PublishMode::Always}},
                               tag.publish);
    if (!reader.text(node, "element", elementText)) {
        reader.fail(node, "tag " + tag.name + " without an element: expected element: " +
                              (device.family == DeviceFamily::Modbus ? "TABLE:ADDRESS" : "TYPE:NUMBER"));
        return;
    }
    if (!good)
        return;
    std::string error;
    // The type's register count goes along, so the type must be settled before this call.
    auto element = parseElement(device.family, elementText, registersOf(tag.type), error);
    if (!element && !typed) {
        // Untyped: a bit element is read as bool.
        std::string bitError;
        // Second try with 0 registers, which asks for a bit element. If that fails as well, the
        // first error is kept unless it says that the element holds bits; then the second one fits
        // better. This test depends on the wording of parseElement's messages, so the two must
        // change together.
        element = parseElement(device.family, elementText, 0, bitError);
        if (element)
            tag.type = DataType::Bool;
        else if (error.find("holds bits") != std::string::npos || error.find("hold bits") != std::string::npos)
            error = bitError;
    }
    if (!element) {
        reader.fail(node["element"], "tag " + tag.name + ": " + error);
        return;
    }
    tag.element = *element;
    if (tag.writable && device.family == DeviceFamily::Modbus && !vantorctl::isWritable(tag.element.table))
        reader.fail(node["writable"], "tag " + tag.name + ": " + vantorctl::tableTitle(tag.element.table) +
                                          " are read-only: expected writable: false");
    device.tags.push_back(tag);
}

// Reads one device with its tags and appends it. After the mapping check nothing returns early, so
// a device with errors is appended too and its tags are still checked. `names` is shared by the
// devices of the file.
void readDevice(Reader& reader, const YAML::Node& node, Config& config, std::set<std::string>& names)
{
    Device device;
    device.line = node.Mark().line + 1;
    if (!reader.mapping(node, "device",
                        {"name", "host", "port", "unit", "family", "interval_ms", "timeout_ms", "receive_wait_ms",
                         "batch", "gap", "worker", "tags"}))
        return;
    // One chain of tests, so a name gets one error at most and is remembered only when it is well
    // formed and not reserved.
    if (!reader.text(node, "name", device.name))
        reader.fail(node, "device without a name: expected name: TEXT");
    else if (!isTopicName(device.name))
        reader.fail(node["name"], "device name '" + device.name + "': " + kNameRule);
    else if (device.name == "gateway")
        reader.fail(node["name"],
                    "device name 'gateway': expected another name (PREFIX/gateway/ is the gateway's own)");
    else if (!names.insert(device.name).second)
        reader.fail(node["name"], "device '" + device.name + "' twice: expected one name per device");
    if (!reader.text(node, "host", device.host))
        reader.fail(node, "device " + device.name + " without a host: expected host: ADDRESS");
    reader.integer(node, "port", 1, 65535, device.port);
    reader.integer(node, "unit", 0, 255, device.unit);
    if (!node["family"])
        reader.fail(node, "device " + device.name + " without a family: expected family: vorn, zelt or modbus");
    else
        reader.choice<DeviceFamily>(
            node, "family",
            {{"vorn", DeviceFamily::Vorn}, {"zelt", DeviceFamily::Zelt}, {"modbus", DeviceFamily::Modbus}},
            device.family);
    reader.integer(node, "interval_ms", 10, 3600000, device.intervalMs);
    reader.integer(node, "timeout_ms", 100, 60000, device.timeoutMs);
    reader.integer(node, "receive_wait_ms", 1, 1000, device.receiveWaitMs);
    reader.flag(node, "batch", device.batch);
    // The gap is how many unneeded items a read may span to join two tags. With gap 2, single
    // registers 10 and 13 become one run of 4; with gap 1, two runs. The upper bound is the
    // largest request planReads makes.
    reader.integer(node, "gap", 0, kMaxModbusBits, device.gap);
    const YAML::Node worker = node["worker"];
    if (worker && reader.mapping(worker, "worker", {"mode", "axes"})) {
        device.worker.enabled = true;
        // integer() is false for a bad mode as well, which it has already reported; the second
        // test limits this message to a missing key.
        if (!reader.integer(worker, "mode", 0, 1, device.worker.mode) && !worker["mode"])
            reader.fail(worker, "worker without a mode: expected mode: 0 or 1");
        // Must follow the mode, which decides the bound: 30 axes in mode 0, 12 in mode 1.
        reader.integer(worker, "axes", 0, device.worker.mode == 0 ? 30 : 12, device.worker.axes);
    }
    const YAML::Node tags = node["tags"];
    std::set<std::string> tagNames;
    if (tags && !tags.IsSequence())
        reader.fail(tags, "tags: expected a list of tags (- name: ...)");
    else if (tags)
        for (const auto& tag : tags)
            readTag(reader, tag, device, tagNames);
    // Tags that were listed but all refused have their own errors, so this message is for a device
    // that lists none. A worker counts only with at least one axis.
    if (device.tags.empty() && !(device.worker.enabled && device.worker.axes > 0) && (!tags || tags.size() == 0))
        reader.fail(node, "device " + device.name + " has nothing to poll: expected tags, or a worker with axes");
    config.devices.push_back(device);
}

} // namespace

Environment processEnvironment()
{
    // getenv gives null for a variable that is not set, and the code here relies on that to tell
    // it from an empty one. The pointer belongs to the C library; the callers copy the text at
    // once.
    return [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
}

// Parses the text in two stages: YAML syntax, where a failure ends the work, then the contents,
// where errors add up. The config comes back even when there are errors, possibly half filled, so
// `errors` has to be checked before it is used.
LoadResult parseTagFile(const std::string& text, const std::string& name, const Environment& environment)
{
    LoadResult result;
    Reader reader(name, result.errors);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& error) {
        reader.fail(error.mark.line + 1, "not YAML: " + error.msg);
        return result;
    }
    // Reading nodes can throw too, not only parsing; caught here, such an exception becomes one
    // more error beside those already found.
    try {
        if (!root.IsMap()) {
            reader.fail(root, "expected a mapping with broker: and devices:");
            return result;
        }
        reader.mapping(root, "the file", {"broker", "devices"});
        if (root["broker"])
            readBroker(reader, root["broker"], result.config.broker, environment);
        // Has to come after readBroker: the environment only fills what is still empty, so the
        // file's own account wins.
        if (result.config.broker.username.empty())
            if (const char* user = environment(kUserVariable))
                result.config.broker.username = user;
        if (result.config.broker.password.empty())
            if (const char* password = environment(kPasswordVariable))
                result.config.broker.password = password;
        const YAML::Node devices = root["devices"];
        if (!devices || !devices.IsSequence() || devices.size() == 0) {
            reader.fail(devices ? devices : root, "devices: expected a list of devices (- name: ...)");
            return result;
        }
        // Lives across the whole loop, so that a repeated device name is found wherever it stands
        // in the list.
        std::set<std::string> names;
        for (const auto& device : devices)
            readDevice(reader, device, result.config, names);
        // Each device takes one row of the libraries' table, and a worker's
        // row is 255 rows on: 255 devices at most.
        if (result.config.devices.size() > 255)
            reader.fail(devices, "devices: " + std::to_string(result.config.devices.size()) +
                                     " devices: expected at most 255 (one connection each)");
    } catch (const YAML::Exception& error) {
        reader.fail(error.mark.line + 1, error.msg);
    }
    return result;
}

LoadResult loadTagFile(const std::string& path, const Environment& environment)
{
    // Binary mode keeps the bytes as stored, without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LoadResult result;
        result.errors.push_back(path + ": cannot be read: expected a readable tag file");
        return result;
    }
    std::ostringstream text;
    // An empty file yields an empty text, which parseTagFile reports as not being a mapping.
    text << in.rdbuf();
    return parseTagFile(text.str(), path, environment);
}

namespace {

// Splits at the last colon: "plc1:502" gives host "plc1" and port 502. `host` and `port` are
// written only after both parts have passed, so a failed override leaves the configuration as it
// was.
bool parseEndpoint(const std::string& text, std::string& host, int& port, std::string& error)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        error = "'" + text + "': expected HOST:PORT";
        return false;
    }
    const auto number = vantorctl::parseNumber(text.substr(colon + 1), 1, 65535, error);
    if (!number) {
        // parseNumber has put its reason in `error`; the right side reads it before the assignment
        // replaces it.
        error = "'" + text + "': port " + error;
        return false;
    }
    host = text.substr(0, colon);
    port = static_cast<int>(*number);
    return true;
}

} // namespace

// Points a device of the loaded file at another endpoint: "press=plc1:1502" changes host and port
// of "press" and nothing else. It cannot add a device; an unknown name is an error.
bool overrideDevice(Config& config, const std::string& assignment, std::string& error)
{
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) {
        error = "--device '" + assignment + "': expected NAME=HOST:PORT";
        return false;
    }
    const std::string name = assignment.substr(0, equals);
    for (Device& device : config.devices)
        if (device.name == name) {
            // The device's own fields are the outputs, so success needs no further copying.
            if (!parseEndpoint(assignment.substr(equals + 1), device.host, device.port, error)) {
                error = "--device " + error;
                return false;
            }
            return true;
        }
    error = "--device '" + assignment + "': the file has no device " + name;
    return false;
}

bool overrideBroker(Config& config, const std::string& endpoint, std::string& error)
{
    if (!parseEndpoint(endpoint, config.broker.host, config.broker.port, error)) {
        error = "--broker " + error;
        return false;
    }
    return true;
}

} // namespace gateway
