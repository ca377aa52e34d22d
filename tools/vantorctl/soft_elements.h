// What a host knows of the two families from merrow.h: which element types
// are bits, how the families number their elements, and which element type
// takes two registers per element. Pure functions.
#pragma once

namespace vantorctl {

enum class Family { Vorn, Zelt };

bool isBitType(Family family, int type);

// Vorn types 32 and 33: their users write element numbers in octal.
bool isOctalType(Family family, int type);

// Vorn type 41: one element is two registers, and the 32-bit calls count it
// in elements, not in registers.
bool isRegisterPairType(Family family, int type);

// The element number after `number`: Vorn types 32 and 33 are numbered in
// octal, Zelt bits as byte digits and a bit digit 0 to 7.
long long nextElement(Family family, int type, long long number);

// The element number `steps` elements after `number`.
long long elementAfter(Family family, int type, long long number, long long steps);

} // namespace vantorctl
