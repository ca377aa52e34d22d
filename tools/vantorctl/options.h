// The options shared by the subcommands: the connection, the output form and
// the numbering (every subcommand takes them, before or after its name), and
// the views of register values.
#pragma once

#include "views.h"

#include <CLI/CLI.hpp>
#include <string>

namespace vantorctl {

struct ConnectionOptions {
    std::string host = "127.0.0.1";
    int port = 502;
    int unit = 1;
    int timeoutMs = 200; // send time-out
    int delayMs = 1;     // receive wait per read of an answer
    int conn = 0;        // connection number in the libraries' table
};

struct OutputOptions {
    bool json = false;
    bool oneBased = false;
};

struct ViewOptions {
    bool int16 = false, uint16 = false, hex = false, int32 = false, uint32 = false, real = false;
    std::string wordOrder = "low-first";

    View view() const;
    WordOrder order() const;
};

// The callers' connection numbers: the table's rows from 255 on belong to
// the background workers of connections 0 to 255.
constexpr int kMaxConnectionNumber = 254;

// For every option and argument CLI11 turns into a number: the number read as
// parseNumber reads it, from `lowest` to `highest`, or a usage error that
// says why.
CLI::Validator numberIn(long long lowest, long long highest);

void addConnectionOptions(CLI::App& app, ConnectionOptions& options);
void addOutputOptions(CLI::App& app, OutputOptions& options, bool withNumbering);
void addViewOptions(CLI::App& app, ViewOptions& options, bool withWordOrder);

} // namespace vantorctl
