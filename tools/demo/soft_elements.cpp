// Merrow's soft elements: element type and number in, Modbus addresses out.

#include "demo_steps.h"
#include "format.h"

#include "merrow/merrow.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace demo {

namespace {

// Writes and reads soft elements of the Vorn and Zelt families over link 2, which is opened first
// and closed on both ways out once it is up. A read-only run stops after one read from each
// family. In a full run each step writes known values, reads them into a second buffer and passes
// only if the two agree. The results of these steps are not looked at here, so one failure does
// not hold back the next step. Elements 200 and 300 of types 40 and 45 keep their values for
// runBatchAndMotion.
constexpr int kLink = 2;

// Widens the values to long long before join prints them. A stream would write an unsigned char as
// a character, so a bit of 1 would come out as a control code and not as "1".
template <typename T>
std::vector<long long> asList(const T* values, int count)
{
    return std::vector<long long>(values, values + count);
}

} // namespace

void runSoftElements(StepRunner& steps, const Target& target, bool readOnly)
{
    const bool linked =
        steps.run("open a Merrow link as connection 2 (Set_ETH_Delay, Init_ETH_String)", [&](std::string& result) {
            Set_ETH_Delay(20000, kLink);
            // The assignment binds tighter than the comma, so the text is stored in result and the
            // lambda returns the bool after it. The steps below use the same form.
            if (Init_ETH_String(target.host.c_str(), kLink, target.port))
                return result = "    linked", true;
            return result = "    " + failureText(), false;
        });
    if (!linked)
        return;

    if (readOnly) {
        steps.run("read Vorn type 40 elements 0-3, holding registers 0-3 (Vorn_Read_Soft_Elem)",
                  [&](std::string& result) {
                      std::uint16_t words[4] = {};
                      if (!Vorn_Read_Soft_Elem(40, 0, 4, words, kLink))
                          return result = "    " + failureText(), false;
                      return result = "    elements 0-3: " + join(asList(words, 4)), true;
                  });
        steps.run("read Zelt type 1 registers 0-3 (Zelt_Read_Soft_Elem)", [&](std::string& result) {
            std::uint16_t words[4] = {};
            if (!Zelt_Read_Soft_Elem(1, 0, 4, words, kLink))
                return result = "    " + failureText(), false;
            return result = "    registers 0-3: " + join(asList(words, 4)), true;
        });
        Exit_ETH(kLink);
        return;
    }

    steps.run(
        "Vorn type 32 counts its elements in octal: write elements 10-17 (octal) = 1 0 1 1 0 0 1 0, "
        "read them back",
        [&](std::string& result) {
            unsigned char bits[8] = {1, 0, 1, 1, 0, 0, 1, 0};
            // The write changes its buffer, so the comparison needs this untouched copy.
            const unsigned char written[8] = {1, 0, 1, 1, 0, 0, 1, 0};
            unsigned char back[8] = {};
            // The start is 10 as digits, read as octal: octal 10 is 8, hence coil 0xFC00 + 8 =
            // 0xFC08, and eight elements end at octal 17. A failed write skips the read.
            if (!Vorn_Write_Soft_Elem(32, 10, 8, bits, kLink) || !Vorn_Read_Soft_Elem(32, 10, 8, back, kLink))
                return result = "    " + failureText(), false;
            char packed[8];
            // Taken after the write, when bits[0] holds all eight bits. With the first element in
            // the lowest bit, 1 0 1 1 0 0 1 0 is 1 + 4 + 8 + 64 = 0x4D.
            std::snprintf(packed, sizeof packed, "0x%02X", bits[0]);
            result = "    elements 10-17: " + join(asList(back, 8)) +
                     "  (coils 0xFC08-0xFC0F; the write packed the buffer in place to " + packed + ")";
            return std::memcmp(back, written, sizeof back) == 0;
        });
    steps.run("Vorn type 40, 16-bit registers: write elements 200-202 = 7 8 9, read them back",
              [&](std::string& result) {
                  std::uint16_t words[3] = {7, 8, 9};
                  std::uint16_t back[3] = {};
                  if (!Vorn_Write_Soft_Elem(40, 200, 3, words, kLink) || !Vorn_Read_Soft_Elem(40, 200, 3, back, kLink))
                      return result = "    " + failureText(), false;
                  result = "    elements 200-202: " + join(asList(back, 3));
                  return std::memcmp(back, words, sizeof back) == 0;
              });
    steps.run("Vorn type 45, 32-bit values: write -123456 to element 300 (two registers), read it back",
              [&](std::string& result) {
                  std::int32_t value = -123456;
                  std::int32_t back = 0;
                  // The count of 2 is in registers here: one 32-bit value fills both, so a single
                  // int32 is enough as a buffer.
                  if (!Vorn_Write_Soft_Elem_Int32(45, 300, 2, &value, kLink) ||
                      !Vorn_Read_Soft_Elem_Int32(45, 300, 2, &back, kLink))
                      return result = "    " + failureText(), false;
                  result = "    element 300: " + std::to_string(back);
                  return back == value;
              });
    steps.run("Vorn type 41, two registers per element: write elements 200 and 201 = 1000000 and 2000000",
              [&](std::string& result) {
                  std::int32_t values[2] = {1000000, 2000000};
                  std::int32_t back[2] = {};
                  // Here the count of 2 is in elements, each of them two registers wide, so the
                  // buffers hold two values and four registers are touched.
                  if (!Vorn_Write_Soft_Elem_Int32(41, 200, 2, values, kLink) ||
                      !Vorn_Read_Soft_Elem_Int32(41, 200, 2, back, kLink))
                      return result = "    " + failureText(), false;
                  result = "    elements 200-201: " + join(asList(back, 2)) + "  (registers 0xF700-0xF703)";
                  return back[0] == values[0] && back[1] == values[1];
              });
    steps.run("Zelt type 0 bits: write element 123 (byte 12, bit 3) and the next three = 1 1 0 1",
              [&](std::string& result) {
                  unsigned char bits[4] = {1, 1, 0, 1};
                  unsigned char back[4] = {};
                  // The last digit is the bit and the digits before it the byte: 123 is 12 * 8 + 3
                  // = coil 99. The four elements stay within bits 3 to 6 of that byte.
                  if (!Zelt_Write_Soft_Elem(0, 123, 4, bits, kLink) || !Zelt_Read_Soft_Elem(0, 123, 4, back, kLink))
                      return result = "    " + failureText(), false;
                  result = "    elements 123-126: " + join(asList(back, 4)) + "  (coils 99-102)";
                  // The expected bits are spelled out, so the check does not depend on what the
                  // write leaves in its buffer.
                  return back[0] == 1 && back[1] == 1 && back[2] == 0 && back[3] == 1;
              });
    steps.run("Zelt type 1 registers as a float: write 3.25 to registers 400-401, read it back",
              [&](std::string& result) {
                  float value = 3.25f;
                  float back = 0;
                  // As with type 45, the count is in registers, two for one float.
                  if (!Zelt_Write_Soft_Elem_Float(1, 400, 2, &value, kLink) ||
                      !Zelt_Read_Soft_Elem_Float(1, 400, 2, &back, kLink))
                      return result = "    " + failureText(), false;
                  result = "    registers 400-401: " + std::to_string(back);
                  // An exact comparison works because 3.25 has an exact binary form and comes back
                  // bit for bit.
                  return back == value;
              });
    Exit_ETH(kLink);
}

} // namespace demo
