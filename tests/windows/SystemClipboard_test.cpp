// The clipboard and global memory on Windows are the system's: a picture block goes round
// the clipboard the way the library's clipboard class puts it there and reads it back.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/Clipboard.h"

namespace {

TEST(SystemClipboard, ABlockGoesRoundTheClipboard) {
  win::HGLOBAL mem = win::GlobalAlloc(win::GHND, 64);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(win::GlobalSize(mem), 64u);
  auto* bytes = static_cast<uint8_t*>(win::GlobalLock(mem));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0);
  // A header block the system can read as a picture: 40 bytes, 2 x 1, 32 bits.
  const uint32_t header[10] = {40, 2, 1, 0x00200001, 0, 8, 0, 0, 0, 0};
  std::memcpy(bytes, header, sizeof header);
  EXPECT_FALSE(win::GlobalUnlock(mem));

  EXPECT_EQ(win::SetClipboardData(win::CF_DIB, mem), nullptr);  // not open
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  ASSERT_TRUE(win::EmptyClipboard());
  ASSERT_EQ(win::SetClipboardData(win::CF_DIB, mem), mem);
  EXPECT_TRUE(win::CloseClipboard());

  ASSERT_TRUE(win::OpenClipboard(nullptr));
  EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_DIB));
  win::HGLOBAL back = win::GetClipboardData(win::CF_DIB);
  ASSERT_NE(back, nullptr);
  ASSERT_GE(win::GlobalSize(back), sizeof header);
  const void* read = win::GlobalLock(back);
  EXPECT_EQ(std::memcmp(read, header, sizeof header), 0);
  win::GlobalUnlock(back);
  EXPECT_TRUE(win::EmptyClipboard());
  EXPECT_TRUE(win::CloseClipboard());
}

}  // namespace
