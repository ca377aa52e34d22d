// One line of text per request, for the --verbose trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plcsim {

// "conn 2 tid 7 unit 255 fc 3 addr 100 qty 10": function code, addresses and
// quantity as far as the frame holds them; never reads past `size`.
std::string describeRequest(int connection, const std::uint8_t* frame, std::size_t size);

} // namespace plcsim
