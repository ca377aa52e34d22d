// Every request the simulator received, for tests that assert on the wire.
#pragma once

#include "sim/plcsim.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace plcsim {

class RequestLog {
public:
    // Without `keepBytes` only the count is kept, so that a long run of the
    // executable does not fill the memory.
    explicit RequestLog(bool keepBytes) : keepBytes_(keepBytes) {}

    void add(int connection, const std::uint8_t* frame, std::size_t size);
    std::vector<Request> all() const;
    std::size_t count() const;
    void clear();

private:
    const bool keepBytes_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::size_t count_ = 0;
};

} // namespace plcsim
