// watch: a background worker of libvantor, its image shown live, one line
// per axis, until interrupted or for a given time.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addWatchCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
