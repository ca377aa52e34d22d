/*
 * Registers the connection and output options on a CLI11 app or subcommand. The options write
 * straight into the caller's structs, so these must outlive the parse, and several subcommands may
 * be bound to the same one. Numbers pass through numberIn before CLI11 converts them, which holds
 * them to their range.
 */
#include "shared_options.h"

#include "options.h"

namespace vantorctl {

void addConnectionOptions(CLI::App& app, ConnectionOptions& options)
{
    const char* group = "Connection";
    // The host is taken as any text at this point; no validator looks at it.
    app.add_option("--host", options.host, "device name or IPv4 address")->capture_default_str()->group(group);
    app.add_option("--port", options.port, "TCP port")
        ->transform(numberIn(1, 65535))
        ->capture_default_str()
        ->group(group);
    app.add_option("--unit", options.unit, "Modbus unit id of the standard codes (vorn and zelt always send 255)")
        ->transform(numberIn(0, 255))
        ->capture_default_str()
        ->group(group);
    app.add_option("--timeout", options.timeoutMs, "send time-out in milliseconds")
        ->transform(numberIn(1, 60000))
        ->capture_default_str()
        ->group(group);
    app.add_option("--delay", options.delayMs,
                   "receive wait per read of an answer in milliseconds (an answer gets up to 100 reads)")
        ->transform(numberIn(1, 60000))
        ->capture_default_str()
        ->group(group);
    // Numbers start at 0, so the upper bound is one less than the count of rows open to callers.
    app.add_option("--conn", options.conn, "connection number in the libraries' table")
        ->transform(numberIn(0, kMaxConnectionNumber))
        ->capture_default_str()
        ->group(group);
}

// With withNumbering false, --one-based is not defined on this subcommand.
void addOutputOptions(CLI::App& app, OutputOptions& options, bool withNumbering)
{
    app.add_flag("--json", options.json, "JSON for scripts: one document, or one per line when polling")
        ->group("Output");
    if (withNumbering)
        // No short name: "-1" is a number wherever it stands.
        app.add_flag("--one-based", options.oneBased,
                     "addresses count from 1, as mbpoll numbers them; without it they count from 0, "
                     "as the libraries and the wire do")
            ->group("Output");
}

} // namespace vantorctl
