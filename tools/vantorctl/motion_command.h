// motion: the motion command through libvantor, 32-bit values to register
// pairs and one bit on, in one request.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addMotionCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
