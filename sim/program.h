// The simulator as a program: its options, its fault plan, and a run until
// SIGINT or SIGTERM. plcsim's main and `vantorctl sim` both run it.
#pragma once

#include <string>
#include <vector>

namespace plcsim {

// `name` opens the usage text and every message ("plcsim", "vantorctl sim");
// `arguments` are the options that follow it. Blocks SIGINT and SIGTERM in
// the calling thread and waits for one of them. Returns the exit status.
int runProgram(const std::string& name, const std::vector<std::string>& arguments);

} // namespace plcsim
