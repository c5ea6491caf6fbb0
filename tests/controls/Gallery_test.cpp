// The gallery's sheets against their goldens: what poise-host gallery writes is what a person
// looked at when the golden was made.
#include "tools/poise-host/Gallery.h"

#include <gtest/gtest.h>

#include "tests/support/GoldenImage.h"

namespace {

struct Sheet {
  const char* Family;
  int PPI;
};

class GallerySheets : public ::testing::TestWithParam<Sheet> {};

TEST_P(GallerySheets, MatchGolden) {
  const Sheet& s = GetParam();
  std::unique_ptr<TDIB> dib = PaintGallery(s.Family, s.PPI);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(golden::Compare(std::string("gallery_") + s.Family + "_" + std::to_string(s.PPI), golden::PictureOf(*dib)), "");
}

INSTANTIATE_TEST_SUITE_P(Families, GallerySheets, ::testing::Values(Sheet{"faces", 96}, Sheet{"corners", 96}, Sheet{"frames", 96}, Sheet{"frames", 192}, Sheet{"buttons", 96}, Sheet{"buttons", 192}, Sheet{"bevels", 96}),
                         [](const auto& Info) { return std::string(Info.param.Family) + std::to_string(Info.param.PPI); });

TEST(Gallery, UnknownFamilyPaintsNothing) { EXPECT_EQ(PaintGallery("nothing", 96), nullptr); }

}  // namespace
