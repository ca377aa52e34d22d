// vorn and zelt: soft elements of the two PLC families through libmerrow,
// element type and number in, values out, with the typed calls for the views.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addSoftElementCommands(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
