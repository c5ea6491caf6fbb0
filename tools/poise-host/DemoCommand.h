// poise-host demo: a 440 Hz tone with a DC offset, before and after, in a folder.
#pragma once

#include <string>
#include <vector>

// Args: what follows "demo" on the command line; raises EHostError for bad options and
// files that cannot be written.
int RunDemoCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
