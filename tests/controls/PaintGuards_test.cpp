// Paint state guards put a context and a surface back, and return a borrowed scratch
// surface, however the painting step leaves.
#include "controls/PaintGuards.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(PaintGuards, AStepThatThrowsLeavesTheContextAndTheSurfaceAsTheyWere) {
  TDIB surface(40, 30, 32, false);
  win::HDC dc = surface.DC();
  ASSERT_NE(dc, nullptr);
  surface.MoveOrigin(2, 3);
  surface.SetClipRect(TRect{1, 1, 20, 20});
  win::SetWindowOrgEx(dc, 5, 6, nullptr);
  int level = win::SaveDC(dc);
  TRect dcClip;
  win::GetClipBox(dc, &dcClip);
  EXPECT_THROW(
      {
        TPaintStateGuard guard(dc, &surface);
        surface.MoveOrigin(7, 7);
        surface.SetClipRect(TRect{0, 0, 3, 3});
        win::SetWindowOrgEx(dc, -9, -9, nullptr);
        win::IntersectClipRect(dc, 0, 0, 2, 2);
        win::SaveDC(dc);
        throw std::runtime_error("painter failed");
      },
      std::runtime_error);
  EXPECT_EQ(surface.OriginX(), 2);
  EXPECT_EQ(surface.OriginY(), 3);
  EXPECT_EQ(surface.ClipRect(), (TRect{1, 1, 20, 20}));
  TPoint org;
  win::GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org, (TPoint{5, 6}));
  TRect after;
  win::GetClipBox(dc, &after);
  EXPECT_EQ(after, dcClip);
  // The level the guard found is the level it leaves: one RestoreDC more undoes ours.
  EXPECT_TRUE(win::RestoreDC(dc, level));
  EXPECT_FALSE(win::RestoreDC(dc, level));
}

TEST(PaintGuards, AScratchSurfaceGoesBackToThePoolOnEveryWayOut) {
  ClearScratchPool();
  TDIB* first = nullptr;
  try {
    TScratchSurface s(16, 16, false);
    first = s.Get();
    throw std::runtime_error("painter failed");
  } catch (const std::runtime_error&) {
  }
  TScratchSurface again(16, 16, false);
  EXPECT_EQ(again.Get(), first);
  EXPECT_EQ(ScratchPoolSize(), 1);
}

}  // namespace
