// read and write: the standard function codes in mbpoll's terms, through
// libvantor's mbtcpfcn calls.
#pragma once

#include "shared_options.h"

#include <CLI/CLI.hpp>

namespace vantorctl {

// Each registers its subcommand; the subcommand's callback leaves its exit
// code in `exitCode`.
void addReadCommand(CLI::App& app, Shared& shared, int& exitCode);
void addWriteCommand(CLI::App& app, Shared& shared, int& exitCode);

} // namespace vantorctl
