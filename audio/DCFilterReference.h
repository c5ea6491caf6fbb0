// The DC filter in its plainest form, with 80-bit intermediates inside the block and the
// state kept as 64-bit floats between blocks: what the fast kernel is checked and measured
// against. Same contract as ProcessDCFilter.
#pragma once

#include "audio/SoundProcs.h"

void ProcessDCFilterReference(TDCFilter& Filter, const float* Source, float* Dest, int Frames);
