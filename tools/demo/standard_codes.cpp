// The standard function codes, as a host calls them: the answer frame comes
// back whole, register data from byte 9, high byte first.

#include "demo_steps.h"
#include "format.h"

#include "vantor/vantor.h"

#include <cstdint>
#include <vector>

namespace demo {

namespace {

// Connects as connection 1 and exchanges standard Modbus requests on it, decoding the raw answer
// frames itself. The write steps are left out in a read-only run; the plain read and the request
// meant to be refused run either way. One answer buffer and one received count serve all the
// steps, so each answer has to be decoded before the next call. The connection is not closed here,
// because runBatchAndMotion uses it later.
constexpr int kConnection = 1;
constexpr int kUnit = 1;

// In Modbus TCP seven header bytes, the function code and a byte count come before the data. The
// caller has to make sure that the answer holds count registers, as no length is checked here.
std::vector<unsigned> registersOf(const unsigned char* answer, int count)
{
    std::vector<unsigned> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<unsigned>(answer[9 + 2 * i] << 8 | answer[10 + 2 * i]));
    return values;
}

// Coils are packed eight to a byte, the first in the lowest bit: coil 7 of a read from 0 is bit 7
// of byte 9, and coil 8 is bit 0 of byte 10.
std::vector<unsigned> bitsOf(const unsigned char* answer, int count)
{
    std::vector<unsigned> values;
    for (int i = 0; i < count; ++i)
        values.push_back((answer[9 + i / 8] >> (i % 8)) & 1u);
    return values;
}

} // namespace

void runStandardCodes(StepRunner& steps, const Target& target, bool readOnly)
{
    const bool connected = steps.run(
        "connect to " + target.host + ":" + std::to_string(target.port) + " as connection 1 (mbtcpConnectString)",
        [&](std::string& result) {
            mbtcpSetDelay(kConnection, 20000); // wait up to 20 ms for each read of an answer
            if (mbtcpConnectString(kConnection, target.port, target.host.c_str()))
                return result = "    connected", true;
            result = "    " + failureText();
            return false;
        });
    // Without a connection the remaining steps could only fail, so they are skipped.
    if (!connected)
        return;

    // A Modbus TCP frame has at most 260 bytes, so any answer fits.
    unsigned char answer[300] = {};
    int received = 0;
    if (!readOnly) {
        steps.run("write holding registers 100-103 = 11 22 33 44 (mbtcpfcn16), read them back (mbtcpfcn03)",
                  [&](std::string& result) {
                      unsigned short values[4] = {11, 22, 33, 44};
                      if (!mbtcpfcn16(kConnection, kUnit, 100, 4, values, answer, &received))
                          return result = "    write: " + failureText(), false;
                      if (!mbtcpfcn03(kConnection, kUnit, 100, 4, answer, &received))
                          return result = "    read: " + failureText(), false;
                      const auto back = registersOf(answer, 4);
                      // Four registers make an answer of 9 + 2 * 4 = 17 bytes.
                      result = "    read back: " + join(back) + "  (" + std::to_string(received) + "-byte answer)";
                      return back == std::vector<unsigned>{11, 22, 33, 44};
                  });
        steps.run("switch coil 7 on (mbtcpfcn05), read coils 0-15 (mbtcpfcn01)", [&](std::string& result) {
            if (!mbtcpfcn05(kConnection, kUnit, 7, 1, 1, answer, &received))
                return result = "    write: " + failureText(), false;
            if (!mbtcpfcn01(kConnection, kUnit, 0, 16, answer, &received))
                return result = "    read: " + failureText(), false;
            const auto bits = bitsOf(answer, 16);
            result = "    coils 0-15: " + join(bits);
            // Only coil 7 is checked, since the other fifteen were not written here.
            return bits[7] == 1;
        });
    }
    steps.run("read holding registers 0-9 (mbtcpfcn03)", [&](std::string& result) {
        if (!mbtcpfcn03(kConnection, kUnit, 0, 10, answer, &received))
            return result = "    " + failureText(), false;
        result = "    registers 0-9: " + join(registersOf(answer, 10));
        return true;
    });
    steps.run("ask for 126 registers, one more than a Modbus read may carry: the server refuses",
              [&](std::string& result) {
                  const int ok = mbtcpfcn03(kConnection, kUnit, 0, 126, answer, &received);
                  // Fetched straight after the call, before another library call on this thread
                  // can replace it.
                  const int reason = mbtcpLastError();
                  result = "    result " + std::to_string(ok) + ", " + std::to_string(received) +
                           "-byte answer; mbtcpLastError: " + mbtcpErrorText(reason);
                  // The step passes when the read fails for the right reason: an exception answer
                  // from the server, and not a timeout or a lost connection.
                  return ok == 0 && VANTOR_ERROR_KIND(reason) == VANTOR_E_EXCEPTION;
              });
}

} // namespace demo
