// poise-host validate: the checks a strict host runs on a module of this interface before
// trusting it with a user's session. Each check runs in a child process of its own, so a
// crash or a hang is one failed check and the run goes on.
#pragma once

#include <string>
#include <vector>

// Args: the words after "validate". Prints one line per check ("PASS name" or "FAIL name:
// why"), then the totals; answers 1 when any check failed, 0 otherwise. Raises EHostError
// for bad options.
int RunValidateCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
