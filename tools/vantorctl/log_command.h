// log: Api.log as a readable table, once or followed as it grows.
#pragma once

#include "modbus_command.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addLogCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
