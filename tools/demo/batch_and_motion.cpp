// A Vorn batch register list, and a motion command: the private codes.

#include "demo_steps.h"
#include "format.h"

#include "merrow/merrow.h"
#include "vantor/vantor.h"

#include <cstdint>
#include <vector>

namespace demo {

namespace {

// Reads and rewrites a batch list over a Merrow link, then sends a motion command over a different
// connection and reads its effect back. The batch steps open link 3 themselves and close it when
// done. The motion step opens nothing: it relies on connection 1, which runStandardCodes connects
// and leaves open. The values expected from the first batch read are those written by
// runStandardCodes and runSoftElements, so both have to run first, with their writes.
constexpr int kLink = 3;
constexpr int kMotionConnection = 1;

std::string valuesOf(const BatchRegInfo* list, int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(list[i].nValue);
    return join(values);
}

} // namespace

void runBatchAndMotion(StepRunner& steps, const Target& target)
{
    Set_ETH_Delay(20000, kLink);
    // If the link fails the whole function ends here, so the motion step is left out too, although
    // it does not use this link.
    if (!steps.run("open a Merrow link as connection 3", [&](std::string& result) {
            if (Init_ETH_String(target.host.c_str(), kLink, target.port))
                return result = "    linked", true;
            return result = "    " + failureText(), false;
        }))
        return;

    // The values the earlier steps wrote: coil 7, element 200 of type 40,
    // element 300 of type 45.
    BatchRegInfo list[] = {
        {3, 7, 0},    // batch type 3 = element type 35 (bits), index 7: coil 7
        {8, 200, 0},  // batch type 8 = element type 40 (16-bit), index 200: register 200
        {13, 300, 0}, // batch type 13 = element type 45 (32-bit), index 300: registers 300 and 301
    };
    const int n = sizeof list / sizeof list[0];
    steps.run("define a batch list of a bit, a register and a 32-bit value (VORN_Set_Batch_Reg_Info, code 0x60)",
              [&](std::string& result) {
                  const int got = VORN_Set_Batch_Reg_Info(list, n, kLink);
                  // The call counts as successful only if it returns the full number of entries.
                  if (got != n)
                      return result = "    " + failureText(), false;
                  result = "    values with the definition's answer: " + valuesOf(list, n);
                  // Coil 7 was switched on by runStandardCodes; 7 and -123456 were put in elements
                  // 200 and 300 by runSoftElements.
                  return list[0].nValue == 1 && list[1].nValue == 7 && list[2].nValue == -123456;
              });
    steps.run(
        "change register 200 to 4242, read the list again in one short request (VORN_Read_Batch_Reg_Info, "
        "code 0x61)",
        [&](std::string& result) {
            std::uint16_t word = 4242;
            if (!Vorn_Write_Soft_Elem(40, 200, 1, &word, kLink))
                return result = "    write: " + failureText(), false;
            // The same list array is passed again and its nValue fields are refilled, so list[1]
            // goes from 7 to 4242.
            if (VORN_Read_Batch_Reg_Info(list, n, kLink) != n)
                return result = "    " + failureText(), false;
            result = "    values now: " + valuesOf(list, n);
            return list[1].nValue == 4242;
        });
    Exit_ETH(kLink);

    steps.run(
        "motion command: 100000 to registers 3000-3001 and -2 to 3010-3011, coil 50 on, in one request "
        "(WriteMotionCmd, code 0x62)",
        [&](std::string& result) {
            int values[] = {100000, -2};
            unsigned short addresses[] = {3000, 3010};
            if (!WriteMotionCmd(values, addresses, 2, 50, kMotionConnection))
                return result = "    " + failureText(), false;
            unsigned char answer[64] = {};
            int received = 0;
            // Twelve registers from 3000 reach 3011, so one read covers both targets. The answer
            // takes 9 + 2 * 12 = 33 bytes of the 64.
            if (!mbtcpfcn03(kMotionConnection, 1, 3000, 12, answer, &received))
                return result = "    read back: " + failureText(), false;
            // Register i of the answer is at bytes 9 + 2i and 10 + 2i, high byte first. The cast
            // to unsigned lets the callers shift a half up by 16 without touching a sign bit.
            auto reg = [&](int i) { return static_cast<std::uint32_t>(answer[9 + 2 * i] << 8 | answer[10 + 2 * i]); };
            // The low half is in the lower register: 100000 is 0x000186A0, so register 3000 holds
            // 0x86A0 and 3001 holds 0x0001. The value -2 gives 0xFFFE in 3010 and 0xFFFF in 3011.
            const auto first = static_cast<std::int32_t>(reg(1) << 16 | reg(0));
            const auto second = static_cast<std::int32_t>(reg(11) << 16 | reg(10));
            if (!mbtcpfcn01(kMotionConnection, 1, 50, 1, answer, &received))
                return result = "    read back: " + failureText(), false;
            // This read reuses the answer buffer, which is why both numbers are worked out before
            // it. The one coil asked for is the lowest bit of the first data byte.
            const int coil = answer[9] & 1;
            result = "    read back with codes 3 and 1: " + std::to_string(first) + ", " + std::to_string(second) +
                     ", coil 50 = " + std::to_string(coil);
            return first == 100000 && second == -2 && coil == 1;
        });
}

} // namespace demo
