// The lines watch draws for one refresh, made to fit a terminal of 80 x 24:
// one line per axis with its raw registers while that fits, otherwise the
// axes' positions in three columns. Values appear only while the link is
// live; before that, and while it is down, the lines say so. Pure functions.
#pragma once

#include "watch_link.h"
#include "worker_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantorctl {

constexpr std::size_t kScreenRows = 24, kScreenColumns = 80;

struct QueuedWrite {
    int address;
    int value;
};

// One refresh as the screen shows it. The images are read only while the
// link is live.
struct WatchFrame {
    const ImageLayout& layout;
    int axes;
    const std::vector<QueuedWrite>& writes;
    std::string heading; // the worker, the time, the refresh
    LinkState link;
    const std::vector<std::uint8_t>& main;
    const std::vector<std::uint8_t>& y;
};

std::vector<std::string> watchScreen(const WatchFrame& frame);

} // namespace vantorctl
