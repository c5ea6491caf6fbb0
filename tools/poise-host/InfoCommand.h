// poise-host info: what the module says about itself and the host messages it sent while
// its instance was made.
#pragma once

#include <string>
#include <vector>

// Args: what follows "info" on the command line; raises EHostError for bad options.
int RunInfoCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);

