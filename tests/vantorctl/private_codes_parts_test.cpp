// The pure parts behind batch, motion and watch: list entries as typed, the
// addresses they stand for, ADDR=VALUE, the worker's image layout and the
// in-place redraw.
#include "assignments.h"
#include "batch_entries.h"
#include "redraw.h"
#include "worker_image.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorctl;

TEST(BatchEntries, TypedEntriesBecomeBatchTypesAndAddresses)
{
    struct Case {
        const char* text;
        int batchType;
        int address;
        BatchGroup group;
        const char* target;
    };
    const Case cases[] = {
        {"40:200", 8, 200, BatchGroup::Word, "register 200"},
        {"8:200", 8, 200, BatchGroup::Word, "register 200"}, // the batch type itself
        {"35:7", 3, 7, BatchGroup::Bit, "coil 7"},
        {"45:300", 13, 300, BatchGroup::Double, "registers 300-301"},
        {"32:17", 0, 0xFC00 + 17, BatchGroup::Bit, "coil 64529"}, // no octal reading
        {"41:1", 9, 0xF701, BatchGroup::Double, "registers 63233-63234"},
        {"47:0x10", 15, 0x3010, BatchGroup::Double, "registers 12304-12305"},
        {"37:511", 5, 0xF1FF, BatchGroup::Word, "register 61951"},
        {"44:65535", 12, 0x2FFF, BatchGroup::Word, "register 12287"}, // 16 bits, as the library keeps it
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<BatchEntry> entry = parseBatchEntry(c.text, error);
        ASSERT_TRUE(entry) << c.text << ": " << error;
        EXPECT_EQ(entry->batchType, c.batchType) << c.text;
        EXPECT_EQ(batchAddressOf(*entry), c.address) << c.text;
        EXPECT_EQ(batchGroupOf(entry->batchType), c.group) << c.text;
        EXPECT_EQ(batchTargetText(*entry), c.target) << c.text;
    }
    // Other types are kept for the library to refuse.
    std::string error;
    EXPECT_EQ(parseBatchEntry("20:0", error)->batchType, 20);
    EXPECT_FALSE(isKnownBatchType(20));
    EXPECT_FALSE(isKnownBatchType(-1));
    for (const char* bad : {"40", "40:", ":5", "40:x", "40:-1", "40:65536", "40:1:2", "forty:1"}) {
        EXPECT_FALSE(parseBatchEntry(bad, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

TEST(Assignments, AddressAndValueWithinTheirRanges)
{
    std::string error;
    const std::optional<Assignment> wide = parseAssignment("3000=-100000", kLowest32, kHighest32, error);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->address, 3000);
    EXPECT_EQ(wide->value, -100000);
    EXPECT_EQ(parseAssignment("0x1F40=0xFFFFFFFF", kLowest32, kHighest32, error)->value, 4294967295LL);
    EXPECT_FALSE(parseAssignment("3000=4294967296", kLowest32, kHighest32, error));
    EXPECT_NE(error.find("VALUE"), std::string::npos);
    EXPECT_EQ(parseAssignment("8005=-1", kLowest16, kHighest16, error)->value, -1);
    EXPECT_FALSE(parseAssignment("8005=65536", kLowest16, kHighest16, error));
    for (const char* bad : {"3000", "=5", "3000=", "a=1", "3000=1=2"})
        EXPECT_FALSE(parseAssignment(bad, kLowest32, kHighest32, error)) << bad;
}

TEST(WorkerImage, LayoutsAndRegistersOfACopy)
{
    const ImageLayout& mode0 = imageLayout(0);
    ASSERT_EQ(mode0.axes.size(), 30u);
    EXPECT_EQ(mode0.axes[29].address, 7900);
    EXPECT_EQ(imageBytes(mode0.axes), 30 * 50);
    EXPECT_EQ(imageBytes(mode0.y), 2 * 128);
    const ImageLayout& mode1 = imageLayout(1);
    ASSERT_EQ(mode1.axes.size(), 12u);
    EXPECT_EQ(mode1.axes[7].address, 5700);
    EXPECT_EQ(mode1.axes[8].address, 6100); // 5800 to 6000 are left out
    EXPECT_EQ(imageBytes(mode1.axes), 12 * 36);
    EXPECT_EQ(mode1.y[1].address, 6020);

    // Axis 1 of mode 1 at bytes 36 on: position 0xFFFE7960 (-100000), low word
    // first, high byte first in each register.
    std::vector<std::uint8_t> main(static_cast<std::size_t>(imageBytes(mode1.axes)), 0);
    main[36] = 0x79, main[37] = 0x60, main[38] = 0xFF, main[39] = 0xFE, main[40] = 0x12, main[41] = 0x34;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(imageBytes(mode1.y)), 0);
    y[32 + 2 * 5 + 1] = 7; // register 6025
    EXPECT_EQ(axisPosition(main, mode1.axes, 1), -100000);
    EXPECT_EQ(imageRegister(main, mode1.axes, 1, 2), 0x1234);
    EXPECT_EQ(imageRegister(main, mode1.axes, 1, 18), 0); // past the block
    EXPECT_EQ(imageRegister(main, mode1.axes, 12, 0), 0); // past the table
    EXPECT_EQ(registerAt(main, y, mode1, 5102), 0x1234);
    EXPECT_EQ(registerAt(main, y, mode1, 6025), 7);
    EXPECT_EQ(registerAt(main, y, mode1, 5018), std::nullopt); // between blocks
    EXPECT_EQ(registerAt(main, y, mode1, 6036), std::nullopt);
    // A copy shorter than its layout reads as zero, never past its end.
    EXPECT_EQ(imageRegister({0x12}, mode1.axes, 0, 0), 0);
}

TEST(Redraw, MovesUpOverTheLastBlockAndClearsWhatIsLeft)
{
    EXPECT_EQ(redrawText({"a", "b"}, 0), "\x1b[2Ka\n\x1b[2Kb\n");
    EXPECT_EQ(redrawText({"a", "b"}, 2), "\x1b[2A\r\x1b[2Ka\n\x1b[2Kb\n");
    EXPECT_EQ(redrawText({"a"}, 3), "\x1b[3A\r\x1b[2Ka\n\x1b[2K\n\x1b[2K\n");
}

} // namespace
