// record: polls elements of one device on a schedule and appends one CSV row
// per poll, as vantor-gateway's --csv does for a tag file's devices.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

void addRecordCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
