// poise-host picture IN OUT: reads a picture file with the library's reader (any format it
// reads), prints its size, bit count and density, and writes it as PNG or BMP by OUT's
// extension.
#pragma once

#include <string>
#include <vector>

// Args: what follows "picture" on the command line; the module is not used. Raises
// EHostError for bad arguments and for a file that cannot be read or written, with the
// library's message.
int RunPictureCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
