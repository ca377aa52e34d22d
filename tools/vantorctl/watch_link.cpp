/*
 * Decides after a refresh whether the copied image can be shown, and puts that into text. No state
 * is kept here: the result of nextLinkState must come back as `before` at the next refresh, or the
 * settling time never builds up.
 */
#include "watch_link.h"

namespace vantorctl {

LinkState nextLinkState(const LinkState& before, const RefreshFacts& facts, const std::string& now, long long nowMs)
{
    // Time counts from the start of the present wait, so a failure in between restarts it. Waiting
    // since 10000, a refresh at 11500 is settled and one at 11499 is not.
    const bool settled =
        before.kind == LinkKind::Waiting && !before.since.empty() && nowMs - before.sinceMs >= kSettleMs;
    LinkState next;
    if (!facts.readFailure.empty()) {
        next.kind = LinkKind::Down;
        next.reason = facts.readFailure;
    } else if (!facts.imageFailure.empty()) {
        next.kind = LinkKind::Down;
        next.reason = facts.imageFailure;
    } else if (before.kind == LinkKind::Live || facts.imageMoved || facts.agreesOnData ||
               (facts.imageAgrees && settled)) {
        next.kind = LinkKind::Live;
        next.reason = kLinkOk;
    } else {
        next.kind = LinkKind::Waiting;
        next.reason = kWaitingForWorker;
    }
    // A down link whose reason changes keeps its first time, because the kind alone is compared.
    const bool same = next.kind == before.kind && !before.since.empty();
    next.since = same ? before.since : now;
    next.sinceMs = same ? before.sinceMs : nowMs;
    return next;
}

std::string statusLine(const LinkState& state)
{
    switch (state.kind) {
    case LinkKind::Live: return "link ok since " + state.since;
    case LinkKind::Waiting: return "link up, " + state.reason + " since " + state.since + ": no data yet";
    case LinkKind::Down: break;
    }
    return "link down since " + state.since + ": " + state.reason + "; no data";
}

std::vector<std::string> wrapped(const std::string& text, std::size_t width)
{
    // Text that fits keeps its leading spaces; the loop below drops them.
    if (text.size() <= width)
        return {text};
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        // At width 4, "ab cdefghij" gives "ab", "cdef" and "ghij".
        while (word.size() > width) {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

} // namespace vantorctl
