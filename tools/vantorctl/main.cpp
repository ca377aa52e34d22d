// vantorctl: reads and writes a controller's memory from the shell through
// the system's libraries, reads their Api.log, and runs the simulator.
#include "batch_command.h"
#include "exit_codes.h"
#include "log_command.h"
#include "modbus_command.h"
#include "motion_command.h"
#include "numbers.h"
#include "output.h"
#include "record_command.h"
#include "shared_options.h"
#include "sim_command.h"
#include "soft_command.h"
#include "watch_command.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#ifndef VANTORCTL_VERSION
#define VANTORCTL_VERSION "0"
#endif

int main(int argc, char** argv)
{
    using namespace vantorctl;
    CLI::App app(
        "Reads and writes PLC and motion-controller memory over Modbus TCP through libvantor and\n"
        "libmerrow, prints their Api.log, and runs the simulator.",
        "vantorctl");
    app.set_version_flag("--version", "vantorctl " VANTORCTL_VERSION);
    app.require_subcommand(1);
    app.footer(std::string("Addresses of read, write and motion count from 0, as the libraries and the wire do;\n"
                           "--one-based counts from 1, as mbpoll does. Numbers are decimal, leading zeros too,\n"
                           "unless written 0x...; a minus sign is part of a number (-1 is a value, never an\n"
                           "option) and is refused where no negative number fits. Vorn types 32 and 33 number\n"
                           "their elements in octal, digits 0 to 7. Every subcommand has --help.\n\n") +
               kExitCodeHelp);

    Shared shared;
    int exitCode = kExitSuccess;
    addConnectionOptions(app, shared.connection);
    addOutputOptions(app, shared.output, true);

    addReadCommand(app, shared, exitCode);
    addWriteCommand(app, shared, exitCode);
    addSoftElementCommands(app, shared, exitCode);
    addBatchCommand(app, shared, exitCode);
    addMotionCommand(app, shared, exitCode);
    addWatchCommand(app, shared, exitCode);
    addLogCommand(app, shared, exitCode);
    addSimCommand(app, exitCode);
#ifdef VANTORCTL_RECORD // built where vantor-gateway's parts are
    addRecordCommand(app, shared, exitCode);
#endif

    // --json is known before the parser has read it: a usage error of the
    // parser's is a document too.
    bool jsonAsked = false;
    for (int i = 1; i < argc; ++i)
        jsonAsked = jsonAsked || std::string(argv[i]) == "--json";
    const auto failed = [&](int status, const std::string& text) {
        if ((jsonAsked || shared.output.json) && !errorDocumentPrinted())
            printErrorDocument(status, text);
        return status;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The parser's own words ("values is required") would not say that
        // a number was taken for an option.
        for (int i = 1; i < argc && error.get_exit_code() != 0; ++i)
            if (looksLikeNumberAsOption(argv[i])) {
                printError(std::string("'") + argv[i] +
                           "' is written as an option but looks like a number: refused, nothing was sent "
                           "(a number takes one minus sign at most; write a fraction as -0.5)");
                return failed(kExitUsage, lastErrorMessage());
            }
        const int status = app.exit(error);
        // The short flag -1 of earlier versions is gone: -1 is a number, and
        // one where no number is expected is left over.
        const bool leftOver = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
        for (int i = 1; i < argc && leftOver; ++i)
            if (std::string(argv[i]) == "-1") {
                printError("counting from 1 is --one-based; -1 is always a number");
                break;
            }
        return status == 0 ? kExitSuccess : failed(kExitUsage, error.what());
    } catch (const std::exception& error) {
        printError(error.what());
        return failed(kExitExchangeFailed, error.what());
    }
    return exitCode == kExitSuccess ? exitCode : failed(exitCode, lastErrorMessage());
}
