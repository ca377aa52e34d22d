// The walk through the system, one function per group of steps.
#pragma once

#include "step_runner.h"

#include <string>

namespace demo {

struct Target {
    std::string host; // dotted address
    int port = 502;
};

// The standard function codes on connection 1: writes (unless readOnly),
// reads, and one request the server refuses, with the reason it gives.
void runStandardCodes(StepRunner& steps, const Target& target, bool readOnly);
// Merrow's soft elements of both families on connection 2.
void runSoftElements(StepRunner& steps, const Target& target, bool readOnly);
// A Vorn batch register list set and read again, and a motion command
// (after the writes of the two groups above).
void runBatchAndMotion(StepRunner& steps, const Target& target);
// A background worker on connection 1: its live image and queued writes.
void runWorker(StepRunner& steps, const Target& target);
// Where Api.log went and what it ends with.
void runLogStep(StepRunner& steps);

} // namespace demo
