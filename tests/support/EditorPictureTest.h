// For tests that compare what a screen shows with poise-host's own picture of the editor:
// the --png picture of the editor after a script, as 0x00RRGGBB pixels row by row.
#pragma once

#include <string>
#include <vector>

#include "tests/support/GoldenImage.h"
#include "tests/support/PoiseHostRun.h"

class EditorPictureTest : public PoiseHostRunTest {
 protected:
  std::vector<uint32_t> Picture(const std::string& Steps) {
    TRun r = Run("editor " + Steps + " --png p.png");
    EXPECT_EQ(r.Status, 0) << r.Err;
    golden::TPicture p;
    EXPECT_TRUE(golden::ReadPng(At("p.png").string(), p));
    for (uint32_t& pixel : p.Pixels) pixel &= 0xFFFFFF;
    return p.Pixels;
  }
};
