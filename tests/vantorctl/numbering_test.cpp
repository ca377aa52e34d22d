// Numbering: 0-based and 1-based Modbus addresses, and the element numbers
// of the two PLC families as the tool labels them.
#include "addressing.h"
#include "soft_elements.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorctl;

// Runs tables of addresses and element numbers through the addressing helpers and compares the
// results. A start and an item count go through libraryAddress, which must return an address
// exactly when it leaves the error text empty. Element numbers are stepped one at a time with
// nextElement, and elementAfter must reach the same last number in one call. Single checks after
// the tables cover table names, item limits and the kinds of element types.
TEST(Addressing, UserNumbersBecomeLibraryAddresses)
{
    struct Case {
        long long start;
        long long items;
        bool oneBased;
        std::optional<int> address;
    };
    // The last item counts, not just the first: 6 items from 65530 end at 65535 and pass, while 7
    // would end at 65536 and give no address.
    const Case cases[] = {
        {0, 1, false, 0},        {100, 10, false, 100}, {1, 1, true, 0},          {101, 10, true, 100},
        {0, 1, true, {}},        {-1, 1, false, {}},    {65535, 1, false, 65535}, {65535, 2, false, {}},
        {65536, 1, true, 65535}, {65536, 1, false, {}}, {65530, 7, false, {}},    {65530, 6, false, 65530},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(libraryAddress(c.start, c.items, c.oneBased, error), c.address)
            << c.start << " x" << c.items << (c.oneBased ? " one-based" : "");
        EXPECT_EQ(error.empty(), c.address.has_value()) << error;
    }
    EXPECT_EQ(tableNamed("holding"), Table::Holding);
    EXPECT_EQ(tableNamed("registers"), std::nullopt);
    EXPECT_EQ(maxReadItems(Table::Input), 125);
    EXPECT_EQ(maxWriteItems(Table::Coils), 1968);
}

TEST(SoftElements, ElementNumbersFollowEachFamilysNumbering)
{
    struct Case {
        Family family;
        int type;
        long long start;
        std::vector<long long> next; // the numbers after start, in order
    };
    const Case cases[] = {
        {Family::Vorn, 40, 98, {99, 100, 101}}, {Family::Vorn, 32, 15, {16, 17, 20, 21}}, // octal
        {Family::Vorn, 33, 76, {77, 100}},      {Family::Vorn, 32, 376, {377, 400}},
        {Family::Zelt, 0, 15, {16, 17, 20}}, // bit digit 0-7
        {Family::Zelt, 0, 1236, {1237, 1240}},  {Family::Zelt, 1, 9, {10, 11}},
    };
    for (const Case& c : cases) {
        long long number = c.start;
        for (long long expected : c.next) {
            // Each result is the input of the next step, so a run such as 15, 16, 17, 20 crosses
            // the carry where the octal digits end.
            number = nextElement(c.family, c.type, number);
            EXPECT_EQ(number, expected) << "type " << c.type << " after " << c.start;
        }
        EXPECT_EQ(elementAfter(c.family, c.type, c.start, static_cast<long long>(c.next.size())), c.next.back());
    }
    EXPECT_TRUE(isBitType(Family::Vorn, 42));
    EXPECT_FALSE(isBitType(Family::Vorn, 43));
    EXPECT_FALSE(isBitType(Family::Vorn, 31)); // unknown types go to the library, which refuses them
    EXPECT_TRUE(isBitType(Family::Zelt, 0));
    EXPECT_TRUE(isRegisterPairType(Family::Vorn, 41));
    EXPECT_FALSE(isRegisterPairType(Family::Zelt, 1));
}

} // namespace
