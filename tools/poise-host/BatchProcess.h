// process with --out-dir: many files in parallel, each through its own plug-in instance.
// Instances are made, set up and disposed on the main thread, as the interface asks of a
// host's user-interface thread; only rendering (with reading and writing) runs on the
// worker threads.
#pragma once

#include <string>
#include <vector>

#include "tools/poise-host/FileProcess.h"

// Writes each of Inputs into Folder under its own file name, Jobs files at a time, and
// prints one line per file (the failed ones on standard error); answers the exit status, 1
// when any failed. Raises EHostError, before anything is made, for an input listed twice,
// two inputs of one name or an output that would overwrite an input.
int ProcessBatch(const std::vector<std::string>& Inputs, const std::string& Folder, int Jobs,
                 const TProcessSettings& Settings, const std::string& ModulePath);
