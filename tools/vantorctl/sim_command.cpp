#include "sim_command.h"

#include "sim/program.h"

namespace vantorctl {

void addSimCommand(CLI::App& app, int& exitCode)
{
    CLI::App* sim = app.add_subcommand("sim", "run the PLC simulator, as plcsim does (vantorctl sim --help)");
    // Every option, --help included, is the simulator's own.
    sim->prefix_command();
    sim->set_help_flag();
    sim->callback([sim, &exitCode] { exitCode = plcsim::runProgram("vantorctl sim", sim->remaining()); });
}

} // namespace vantorctl
