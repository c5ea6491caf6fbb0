// The gallery: one picture per family of the library's controls (faces, corner shapes,
// buttons, labels, bevels, switches), painted straight onto a surface at a chosen PPI so a
// person can see them without writing code. The golden tests check these same pictures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/DIBmp.h"

class TQuickGraphicControl;

// The families in the order the gallery writes them.
const std::vector<std::string>& GalleryFamilies();
// An opaque 32-bit picture of the family at PPI (96 ... 384); null for an unknown family.
std::unique_ptr<TDIB> PaintGallery(const std::string& Family, int PPI);

// Paints a windowless control at its own position on Dib (a device-backed surface), with
// the surface's and the device context's origin and clip set as the paint pipeline sets them.
void PaintControlOnto(TQuickGraphicControl& Control, TDIB& Dib);
