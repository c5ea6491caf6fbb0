// Global memory handles and the clipboard: ownership, stale and made-up handles, and one
// thread at a time.
#include "platform/win/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/win/Palettes.h"
#include "platform/win/Windows.h"

using namespace win;

// Checks who owns a global block at each moment. The caller owns what GlobalAlloc returns until
// SetClipboardData accepts it; from then on the clipboard frees it when the format is replaced or
// the clipboard emptied. The tests see a freed block by GlobalSize returning 0, which works
// because stale handles are recognised and not reused. The palette test checks the two colour
// orders in which entries can be read.
TEST(GlobalMemory, BlocksAreZeroedLockedAndRefusedOnceFreed) {
  HGLOBAL mem = GlobalAlloc(GHND, 64);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(GlobalSize(mem), 64u);
  auto* p = static_cast<uint8_t*>(GlobalLock(mem));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  // The low byte of the flags is the lock count, 1 after a single lock.
  EXPECT_EQ(GlobalFlags(mem), 1u);
  // False is the normal answer here: the count has dropped to 0 and the block is no longer locked.
  EXPECT_FALSE(GlobalUnlock(mem));
  EXPECT_EQ(GlobalFree(mem), nullptr);
  // The freed handle, and one never given out, name nothing; a new block never reuses one.
  for (HGLOBAL bad : {mem, reinterpret_cast<HGLOBAL>(0x12345), static_cast<HGLOBAL>(nullptr)}) {
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalFlags(bad), GMEM_INVALID_HANDLE);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(bad), bad);
  }
  HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 64);
  EXPECT_NE(next, mem);
  GlobalFree(next);
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Clipboard, OwnsWhatItIsGivenAndOpensForOneThreadAtATime) {
  HGLOBAL mem = GlobalAlloc(GHND, 4);
  EXPECT_EQ(SetClipboardData(CF_DIB, mem), nullptr);  // not open
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_DIB, reinterpret_cast<HGLOBAL>(0x777)), nullptr);
  // The refused call above left the block with the test, so the same handle can be given again;
  // from here the clipboard owns it.
  EXPECT_EQ(SetClipboardData(CF_DIB, mem), mem);
  EXPECT_EQ(GetClipboardData(CF_DIB), mem);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  bool otherOpened = true;
  std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  // Replacing a format frees the block it held; emptying frees the rest.
  HGLOBAL second = GlobalAlloc(GHND, 4);
  SetClipboardData(CF_DIB, second);
  // The test must not free mem itself, since replacing the format already did.
  EXPECT_EQ(GlobalSize(mem), 0u);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(CountClipboardFormats(), 1);
  EmptyClipboard();
  EXPECT_EQ(GlobalSize(second), 0u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
  bool opened = false;
  std::thread([&] { opened = OpenClipboard(nullptr) && CloseClipboard(); }).join();
  EXPECT_TRUE(opened);
}

TEST(Palettes, LogicalPalettesReadRedGreenBlue) {
  LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE p = CreatePalette(&lp);
  ASSERT_NE(p, nullptr);
  PALETTEENTRY e{};
  EXPECT_EQ(GetPaletteEntries(p, 0, 1, &e), 1);
  EXPECT_EQ(e.peRed, 10);
  EXPECT_EQ(e.peBlue, 30);
  RGBQUAD q{};
  EXPECT_EQ(GetPaletteEntries(p, 0, 1, &q), 1);
  // An RGBQUAD stores blue first, so red 10, green 20, blue 30 reads as {30, 20, 10}.
  EXPECT_EQ(q, (RGBQUAD{30, 20, 10, 0}));
  EXPECT_EQ(GetPaletteEntries(p, -1, 1, &e), 0);
  EXPECT_EQ(GetPaletteEntries(p, -1, 1, &q), 0);  // read nothing before the first entry
  DeletePalette(p);
  lp.palNumEntries = 0;
  EXPECT_EQ(CreatePalette(&lp), nullptr);
  EXPECT_EQ(CreatePalette(static_cast<const LOGPALETTE*>(nullptr)), nullptr);
}
