// Whether the worker's image is the device's. The image starts as zeros and
// keeps its last values while the link is down, so a copy alone cannot tell a
// silent device from one whose registers are zero: each refresh also reads
// the first axis block straight from the device on the watch's own
// connection. What the watch shows, and --json's "link", follow from that
// read and the copy. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorctl {

enum class LinkKind { Waiting, Down, Live };

// What one refresh learned.
struct RefreshFacts {
    std::string readFailure;   // empty: the device answered the direct read
    std::string imageFailure;  // empty: the worker's image was copied
    bool imageAgrees = false;  // the registers read directly equal the image's
    bool agreesOnData = false; // ... and not all of them are zero
    bool imageMoved = false;   // the image differs from the one the watch trusted last (zeros at first)
};

constexpr const char* kLinkOk = "ok";
constexpr const char* kWaitingForWorker = "waiting for the worker's first answer";

struct LinkState {
    LinkKind kind = LinkKind::Waiting;
    std::string reason = kWaitingForWorker; // kLinkOk while live
    std::string since;                      // when kind last changed
    long long sinceMs = 0;                  // the same on a steady clock
};

// How long the device must have answered, with the image copied each time,
// before an image that agrees with it on zeros alone is trusted: past the
// worker's first exchange (a second after its start), which a device without
// the worker's codes fails, taking the image away.
constexpr long long kSettleMs = 1500;

// The state after one refresh at `now` (`nowMs` on a steady clock). A down
// link makes the image untrusted again: it is live once more when it moved,
// agrees with the device on values other than zero, or agrees and the device
// has answered for kSettleMs.
LinkState nextLinkState(const LinkState& before, const RefreshFacts& facts, const std::string& now, long long nowMs);

// The status line: "link ok since 12:00:01.250" or "link down since ...: why".
std::string statusLine(const LinkState& state);

// `text` cut into lines of at most `width` characters at spaces (a word
// longer than a line is cut), so that a terminal never wraps them itself.
std::vector<std::string> wrapped(const std::string& text, std::size_t width);

} // namespace vantorctl
