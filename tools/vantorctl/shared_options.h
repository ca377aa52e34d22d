// The options every subcommand shares: the connection and the output form,
// with the numbering. They are taken before the subcommand's name or after
// it, into the one Shared that the main program holds.
#pragma once

#include "vantor/vantor.h"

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

struct Shared {
    ConnectionOptions connection;
    OutputOptions output;
};

// The callers' connection numbers: the table's rows from the first worker
// row on belong to the background workers.
constexpr int kMaxConnectionNumber = VANTOR_WORKER_ROW_OFFSET - 1;

void addConnectionOptions(CLI::App& app, ConnectionOptions& options);
void addOutputOptions(CLI::App& app, OutputOptions& options, bool withNumbering);

} // namespace vantorctl
