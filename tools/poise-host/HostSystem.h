// What poise-host asks of the system besides its files: its arguments as UTF-8, whether
// standard error is a terminal (for the progress bar), and the processors it may run on.
#pragma once

#include <string>
#include <vector>

// The program's arguments after its name, as UTF-8. On Windows they come from the wide
// command line (argv holds them in the local code page), and the console is set to show
// UTF-8 from then on.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether standard error is a terminal (a console on Windows).
bool ErrorIsTerminal();

// The processors this process may run on.
int AvailableCores();
