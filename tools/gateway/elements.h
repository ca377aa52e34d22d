// Element names as the gateway's users write them, per family:
//   Vorn   TYPE:NUMBER   "40:100" register 100 of type 40, "35:7" a coil,
//                        "32:17" types 32 and 33 numbered in octal digits
//   Zelt   TYPE:NUMBER   "0:123" byte 12 bit 3, "1:100" register 100
//   Modbus TABLE:ADDRESS "holding:100", "input:3", "coils:5", "discrete:7",
//                        addresses from 0 as on the wire
// Numbers read as vantorctl reads them (decimal, or hexadecimal after 0x).
// Pure functions.
#pragma once

#include "config.h"

#include <optional>
#include <string>

namespace gateway {

// The element, or nothing with what was expected in `error`. `registers` is
// how many registers the tag's data type takes (0 for a bit), so that the
// whole value is checked to lie inside the element type.
std::optional<Element> parseElement(DeviceFamily family, const std::string& text, int registers, std::string& error);

// Vorn: the batch type of an element (element type - 32).
int vornBatchType(const Element& element);
// Vorn: the element type whose batch entries read the 32-bit value of two
// registers from the element's, or 0 when the type has none.
int vornDoubleTypeOf(int type);

// The element number that names the coil or register `steps` after the
// element's first, as the family's read call takes it.
long long elementNumberAt(DeviceFamily family, int type, int index);

} // namespace gateway
