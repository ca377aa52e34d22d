// plcsim: the simulator as a program.
#include "sim/program.h"

int main(int argc, char** argv)
{
    return plcsim::runProgram("plcsim", std::vector<std::string>(argv + 1, argv + argc));
}
