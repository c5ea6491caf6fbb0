// The helper module's font cache: the fonts by file and descriptor, shared by reference and
// kept after their last release until FontCache_CleanUp (the faces behind them are the
// glyph source's).
#pragma once

class TEngineFontImpl;

// Drops one reference (slot 0 of the engine font).
void ReleaseCachedFont(TEngineFontImpl* Font);
