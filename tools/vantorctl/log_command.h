// log: Api.log as a readable table, once or followed as it grows.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addLogCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
