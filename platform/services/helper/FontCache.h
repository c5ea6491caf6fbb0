// The helper module's font cache: one FreeType library, the faces by file (a file that
// cannot be read gets the default face), and the fonts by file and descriptor, shared by
// reference and kept after their last release until FontCache_CleanUp.
#pragma once

class TEngineFontImpl;

// Drops one reference (slot 0 of the engine font).
void ReleaseCachedFont(TEngineFontImpl* Font);
