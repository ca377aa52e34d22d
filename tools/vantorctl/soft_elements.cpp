/*
 * Sorts element types by looking them up in fixed tables, and steps element numbers by the rule
 * the type calls for: octal digits, a last digit that ends at 7, or plain counting.
 */
#include "soft_elements.h"

namespace vantorctl {

namespace {

constexpr int kVornOctalTypes[] = {32, 33};
constexpr int kVornBitTypes[] = {32, 33, 34, 35, 36, 38, 42};
constexpr int kVornRegisterPairType = 41;
constexpr int kZeltBitType = 0;

template <typename Table>
bool contains(const Table& table, int type)
{
    for (int entry : table)
        if (entry == type)
            return true;
    return false;
}

// The next number written with the digits 0 to 7 only.
long long nextOctal(long long number)
{
    long long next = number + 1;
    // Adding 1 can leave an 8 in the last digit; adding 2 there carries into the next digit, which
    // is checked in turn: 77 becomes 78, then 80, then 100.
    for (long long digit = 1; next / digit > 0; digit *= 10)
        if (next / digit % 10 == 8)
            next += 2 * digit;
    return next;
}

} // namespace

bool isBitType(Family family, int type)
{
    return family == Family::Vorn ? contains(kVornBitTypes, type) : type == kZeltBitType;
}

bool isOctalType(Family family, int type) { return family == Family::Vorn && contains(kVornOctalTypes, type); }

bool isRegisterPairType(Family family, int type) { return family == Family::Vorn && type == kVornRegisterPairType; }

long long nextElement(Family family, int type, long long number)
{
    if (isOctalType(family, type))
        return nextOctal(number);
    if (family == Family::Zelt && type == kZeltBitType)
        return number % 10 >= 7 ? (number / 10 + 1) * 10 : number + 1;
    return number + 1;
}

// Walks one element at a time because the numbering has gaps: three steps from Zelt bit 6 pass 7
// and 10 and end at 11. Zero or negative steps give `number` back.
long long elementAfter(Family family, int type, long long number, long long steps)
{
    for (long long i = 0; i < steps; ++i)
        number = nextElement(family, type, number);
    return number;
}

} // namespace vantorctl
