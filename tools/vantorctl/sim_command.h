// sim: the simulator, run exactly as the plcsim program runs it.
#pragma once

#include <CLI/CLI.hpp>

namespace vantorctl {

void addSimCommand(CLI::App& app, int& exitCode);

} // namespace vantorctl
