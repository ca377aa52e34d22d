// What watch makes of a refresh: when the worker's image is trusted as the
// device's, what the status line says, and that every screen fits 80 x 24.
#include "watch_link.h"
#include "watch_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorctl;

// Each row runs one nextLinkState step from a hand-built earlier state, so the rows don't depend
// on one another or on their order.
TEST(WatchLink, TheImageIsTrustedOnlyAfterTheDeviceConfirmedIt)
{
    // The facts are filled by position: the device's failure text, the image's failure text, then
    // three flags. The rows set the first flag where image and device agree, the second where they
    // agree on more than zeros, and the third where the image moved.
    struct Case {
        const char* name;
        LinkKind before;
        long long waitedMs; // since the state before began
        RefreshFacts facts;
        LinkKind after;
        std::string reason;
    };
    const std::string refused = "cannot connect to 127.0.0.1:1502 (refused)";
    // The rows "refused" and "no image" set all three flags and still expect Down: a failure text
    // outweighs every favourable flag.
    const Case cases[] = {
        // Zeros of a new image against a device that does not answer: never data.
        {"silent device",
         LinkKind::Waiting,
         0,
         {"no valid answer", "", false, false, false},
         LinkKind::Down,
         "no valid answer"},
        {"refused", LinkKind::Live, 0, {refused, "", true, true, true}, LinkKind::Down, refused},
        {"no image",
         LinkKind::Live,
         0,
         {"", "no image: not connected", true, true, true},
         LinkKind::Down,
         "no image: not connected"},
        // The device answers, the worker not yet: the zeros are not shown.
        {"worker not yet",
         LinkKind::Waiting,
         5000,
         {"", "", false, false, false},
         LinkKind::Waiting,
         kWaitingForWorker},
        {"after a loss", LinkKind::Down, 5000, {"", "", true, false, false}, LinkKind::Waiting, kWaitingForWorker},
        // Zeros on both sides prove nothing until the worker had its time.
        {"zeros agree early",
         LinkKind::Waiting,
         kSettleMs - 1,
         {"", "", true, false, false},
         LinkKind::Waiting,
         kWaitingForWorker},
        {"zeros agree settled", LinkKind::Waiting, kSettleMs, {"", "", true, false, false}, LinkKind::Live, kLinkOk},
        {"values agree", LinkKind::Waiting, 0, {"", "", true, true, false}, LinkKind::Live, kLinkOk},
        {"image moved", LinkKind::Down, 0, {"", "", false, false, true}, LinkKind::Live, kLinkOk},
        {"stays live", LinkKind::Live, 0, {"", "", false, false, false}, LinkKind::Live, kLinkOk},
    };
    for (const Case& c : cases) {
        LinkState before;
        before.kind = c.before;
        before.since = "12:00:00.000";
        // With a start of 1000 ms, the call below sees exactly waitedMs as elapsed. The two "zeros
        // agree" rows differ by 1 ms there and share the same clock texts, so the milliseconds
        // decide between Waiting and Live.
        before.sinceMs = 1000;
        const LinkState after = nextLinkState(before, c.facts, "12:00:05.000", 1000 + c.waitedMs);
        EXPECT_EQ(after.kind, c.after) << c.name;
        EXPECT_EQ(after.reason, c.reason) << c.name;
        // The start time moves only when the kind changes. "worker not yet" stays Waiting and
        // keeps 12:00:00.000, while "after a loss" goes from Down to Waiting and gets
        // 12:00:05.000.
        EXPECT_EQ(after.since, c.after == c.before ? "12:00:00.000" : "12:00:05.000") << c.name;
        const std::string status = statusLine(after);
        EXPECT_NE(status.find("since " + after.since), std::string::npos) << status;
        if (c.after != LinkKind::Live) {
            EXPECT_NE(status.find("no data"), std::string::npos) << status;
        }
        EXPECT_NE(status.find(c.after == LinkKind::Live ? "link ok" : c.reason), std::string::npos) << status;
    }
}

TEST(WatchLink, EveryScreenFitsEightyByTwentyFour)
{
    const std::vector<QueuedWrite> writes = {{8005, 777}, {5003, 65534}};
    // At 105 characters the heading can't stay on one line of 80 columns, so every screen here
    // depends on wrapping.
    const std::string heading =
        "worker of connection 254 at a-rather-long-host-name.example:65535, mode 0, "
        "refresh 123456 at 12:00:00.000";
    for (int mode : {0, 1}) {
        const ImageLayout& layout = imageLayout(mode);
        // The images are sized for the whole layout, not for the number of axes shown, so the same
        // buffers serve every axis count below.
        const std::vector<std::uint8_t> main(static_cast<std::size_t>(imageBytes(layout.axes)), 0xFF);
        const std::vector<std::uint8_t> y(static_cast<std::size_t>(imageBytes(layout.y)), 0xFF);
        for (LinkKind kind : {LinkKind::Waiting, LinkKind::Down, LinkKind::Live})
            for (int axes = 1; axes <= static_cast<int>(layout.axes.size()); ++axes) {
                LinkState link;
                link.kind = kind;
                // The long reason is used for Waiting as well as Down, so both kinds are measured
                // with a status that needs several lines.
                link.reason = kind == LinkKind::Live ? kLinkOk
                                                     : "no valid answer from a-rather-long-host-name.example:65535 "
                                                       "(the connection was lost while waiting for the answer: "
                                                       "closed by the peer)";
                link.since = "2026-01-01 12:00:00.000";
                const std::vector<std::string> screen = watchScreen({layout, axes, writes, heading, link, main, y});
                const std::string named = "mode " + std::to_string(mode) + ", " + std::to_string(axes) + " axes";
                EXPECT_LE(screen.size(), kScreenRows) << named;
                // The space in the searched " -1" keeps the hyphens of the date and the host name
                // from being counted as values.
                int positions = 0;
                for (const std::string& line : screen) {
                    EXPECT_LE(line.size(), kScreenColumns) << named << ": " << line;
                    // 0xFFFFFFFF: every position of the image reads -1.
                    for (std::size_t at = line.find(" -1"); at != std::string::npos; at = line.find(" -1", at + 1))
                        ++positions;
                }
                // Values only while the link is live, and then every axis's.
                if (kind == LinkKind::Live) {
                    // At least one per axis, not exactly one: the other image is also filled with
                    // 0xFF and may add matches.
                    EXPECT_GE(positions, axes) << named;
                } else {
                    EXPECT_EQ(positions, 0) << named;
                }
            }
    }
}

TEST(WatchLink, LongLinesAreWrappedAtSpaces)
{
    // A line that fits is returned untouched, with its leading and double spaces, which keeps
    // columns aligned.
    EXPECT_EQ(wrapped("   0  5000", 80), std::vector<std::string>{"   0  5000"});
    // "aaa bbb" is exactly 7 wide and still fits; the space at the break is dropped.
    EXPECT_EQ(wrapped("aaa bbb ccc", 7), (std::vector<std::string>{"aaa bbb", "ccc"}));
    // A word longer than the width is cut at the width: 10 letters give "abcd" and "efgh", and the
    // rest, "ij k", fills the last 4 columns.
    EXPECT_EQ(wrapped("abcdefghij k", 4), (std::vector<std::string>{"abcd", "efgh", "ij k"}));
}

} // namespace
