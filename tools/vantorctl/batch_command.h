// batch: a Vorn batch list through libmerrow, set once and read again.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addBatchCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
