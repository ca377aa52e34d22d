// How the options read: every number as parseNumber reads it, and the views
// of register values that the subcommands on registers take.
#pragma once

#include "views.h"

#include <CLI/CLI.hpp>
#include <string>

namespace vantorctl {

struct ViewOptions {
    bool int16 = false, uint16 = false, hex = false, int32 = false, uint32 = false, real = false;
    std::string wordOrder = "low-first";

    View view() const;
    WordOrder order() const;
};

// For every option and argument CLI11 turns into a number: the number read as
// parseNumber reads it, from `lowest` to `highest`, or a usage error that
// says why.
CLI::Validator numberIn(long long lowest, long long highest);

void addViewOptions(CLI::App& app, ViewOptions& options, bool withWordOrder);

} // namespace vantorctl
