// What a tag file says: the broker, the devices and their tags, as the rest
// of the gateway uses it once the file has been read and checked.
#pragma once

#include "addressing.h"
#include "views.h"

#include <optional>
#include <string>
#include <vector>

namespace gateway {

enum class DeviceFamily { Vorn, Zelt, Modbus };

// A tag's value: a bit, or registers read as one of the register views.
enum class DataType { Bool, Int16, UInt16, Int32, UInt32, Float };

// Where a tag lives, in the terms of the calls that read it.
struct Element {
    std::string text; // as the file writes it, for messages
    // Vorn and Zelt: the element type and the element number as the family
    // writes it (Vorn types 32 and 33 in octal digits). Plain Modbus: the table.
    int type = 0;
    long long number = 0;
    vantorctl::Table table = vantorctl::Table::Holding;
    bool bit = false;
    // The Modbus address of the element's first coil or register, and for
    // Vorn its offset from the type's first address (the batch list's index).
    int address = 0;
    int index = 0;
};

enum class PublishMode { OnChange, Always };

struct Tag {
    std::string name;
    int line = 0;
    Element element;
    DataType type = DataType::UInt16;
    vantorctl::WordOrder order = vantorctl::WordOrder::LowFirst;
    double scale = 1;
    double offset = 0;
    std::optional<double> minimum, maximum; // of the scaled value a set may write
    std::string unit;
    bool writable = false;
    PublishMode publish = PublishMode::OnChange;
};

struct Worker {
    bool enabled = false;
    int mode = 0;
    int axes = 0; // axis positions published: axis0 .. axis(N-1)
};

struct Device {
    std::string name;
    int line = 0;
    std::string host = "127.0.0.1";
    int port = 502;
    int unit = 1; // plain Modbus only; the families' calls choose their own
    DeviceFamily family = DeviceFamily::Modbus;
    int intervalMs = 1000;
    // How long an answer may take. The libraries read an answer in 100
    // waits of the row's receive wait, 1 ms apart, holding their exchange
    // lock throughout: the receive wait is derived from this unless
    // receiveWaitMs is given. Also the send time-out.
    int timeoutMs = 200;
    int receiveWaitMs = 0;
    bool batch = true; // Vorn: read what fits one batch list in one request
    int gap = 0;       // registers or bits read to join two runs into one request
    Worker worker;
    std::vector<Tag> tags;
};

struct Broker {
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string clientId = "vantor-gateway";
    std::string prefix = "vantor";
    std::string username;
    std::string password; // never written to any output
    bool retain = true;
    bool json = true; // JSON payloads; plain: the value alone
    int keepAliveS = 10;
    bool tls = false;
    std::string caFile, certFile, keyFile;
    bool insecure = false; // TLS without checking the broker's name
};

struct Config {
    Broker broker;
    std::vector<Device> devices;
};

const char* familyName(DeviceFamily family);
const char* dataTypeName(DataType type);
bool isBitType(DataType type);
int registersOf(DataType type); // 0 for bits

} // namespace gateway
