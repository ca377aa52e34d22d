// One soft-element request: the Modbus function chosen by object kind and
// item count, the per-call limits, and the one call into Vantor. Shared by
// the Vorn and Zelt calls.
#pragma once

#include "merrow/address_translation.h"

namespace merrow {

// Reads stop at 123 registers and 1968 coils (246 data bytes either way).
// Writes stop shorter, keeping the data part of the request at 242 bytes.
constexpr int kMaxWriteRegisters = 121;
constexpr int kMaxWriteCoils = 1936;
constexpr int kMaxReadRegisters = 123;
constexpr int kMaxReadCoils = 1968;

// Every standard-code request of Merrow carries this unit id.
constexpr int kUnitId = 255;

// Writes range.count items from pValue: one coil or register with function
// 5 or 6, more with function 15 (after packing pValue in place) or 16.
// 0 when a limit refuses the request, else Vantor's result.
int WriteElements(const ModbusRange& range, void* pValue, int nport);

// Reads range.count items into pValue with function 1 or 3. 0 when a limit
// refuses the request or nothing was received (pValue untouched), and 0 when
// the answer does not carry every item (another function code, a smaller
// byte count); else Vantor's result. A short or mismatched answer still
// leaves in pValue what it held.
int ReadElements(const ModbusRange& range, void* pValue, int nport);

} // namespace merrow
