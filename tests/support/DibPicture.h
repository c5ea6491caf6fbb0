// A surface's pixels as a picture for the golden comparisons of tests/support/GoldenImage.h.
#pragma once

#include "graphics/DIBmp.h"
#include "tests/support/GoldenImage.h"

namespace golden {

inline TPicture PictureOf(const TDIB& Dib) {
  TPicture p;
  p.Width = Dib.Width();
  p.Height = Dib.Height();
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) p.Pixels.push_back(*Dib.Pixel32(x, y));
  return p;
}

}  // namespace golden
