// poise-host process: one file into another (IN OUT), or many into a folder
// (IN... --out-dir DIR [--jobs N]), through the module's binary interface.
#pragma once

#include <string>
#include <vector>

// Args: what follows "process" on the command line. Prints the figures on standard output;
// raises EHostError for bad options and for a file that cannot be processed alone, before
// any output is replaced.
int RunProcessCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
