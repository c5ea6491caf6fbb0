// poise-host gallery: writes one PNG per family of the library's controls so that a person
// can look at them without writing code.
#pragma once

#include <string>
#include <vector>

// Args: what follows "gallery" on the command line ([--ppi N] [--out DIR]). Prints each
// file's name; raises EHostError for bad options and files that cannot be written.
// The gallery draws the library itself, so DefaultModule is not used.
int RunGalleryCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
