// The vector routines against memmove and memset as oracles, for every path the copy
// takes: small, forward, backward near a 4 KiB alias, and overlapping either way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/services/SignalRoutines.h"

namespace {

TEST(SignalRoutines, CopyMatchesMemmoveForEveryPlacement) {
  std::mt19937 random(5);
  // A whole number of lines past the source within the alias window (64, 4096 + 128, ...)
  // has no joining copy: it must not fall to the one measured for another skew.
  const std::ptrdiff_t distances[] = {8,    16,   24,   40,     4096, 4104, 4112, 4144, 4096 + 504, 4096 + 520,
                                      6144, -8,   -16,  -4096,  -4088, -4104, 3 * 4096 + 48, 200, -200, 64, 512,
                                      4096 + 128, -4096 + 256};
  const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 63, 64, 65, 129, 512, 1000, 4096, 4097};
  std::vector<uint8_t> original(4 * 65536);
  for (uint8_t& b : original) b = static_cast<uint8_t>(random());
  // Whichever way the measurement at load chose for skewed buffers.
  for (TCopyWay skewed : {TCopyWay::Forward, TCopyWay::Backward, TCopyWay::Joined}) {
    SetSkewedCopyWay(skewed);
    for (std::ptrdiff_t distance : distances) {
      for (int length : lengths) {
        for (int shift : {0, 8, 24, 40}) {  // the source's alignment within 64 bytes
          std::vector<uint8_t> expected = original, actual = original;
          const std::ptrdiff_t source = 2 * 65536 + shift, dest = source + distance;
          std::memmove(expected.data() + dest, expected.data() + source, 8 * static_cast<size_t>(length));
          int status = ippsCopy_64s(reinterpret_cast<const int64_t*>(actual.data() + source),
                                    reinterpret_cast<int64_t*>(actual.data() + dest), length);
          EXPECT_EQ(status, ippStsNoErr);
          ASSERT_EQ(actual, expected) << "skewed way " << static_cast<int>(skewed) << " distance " << distance
                                      << " length " << length << " shift " << shift;
        }
      }
    }
  }
}

// Each way the copy can take, whichever the measurement at load chose.
TEST(SignalRoutines, EveryWayCopiesExactly) {
  std::mt19937 random(6);
  struct {
    TCopyWay Way;
    size_t MinBytes, MaxBytes;
  } ways[] = {{TCopyWay::Short, 8, 512}, {TCopyWay::Forward, 64, 40000}, {TCopyWay::Backward, 64, 40000},
              {TCopyWay::String, 8, 40000}, {TCopyWay::Joined, 128, 40000}};
  for (const auto& w : ways) {
    for (size_t bytes : {size_t{8}, size_t{56}, size_t{64}, size_t{72}, size_t{200}, size_t{512}, size_t{4096}, size_t{32768},
                         size_t{40000}}) {
      if (bytes < w.MinBytes || bytes > w.MaxBytes) continue;
      for (size_t skew : {0, 4, 8, 16, 52, 56, 2048}) {
        std::vector<uint8_t> expected(2 * 65536 + 4096), actual;
        for (uint8_t& b : expected) b = static_cast<uint8_t>(random());
        actual = expected;
        const size_t source = 24 + bytes % 64, dest = 65536 + skew;
        std::memcpy(expected.data() + dest, expected.data() + source, bytes);
        CopyBytesBy(w.Way, actual.data() + dest, actual.data() + source, bytes);
        ASSERT_EQ(actual, expected) << "way " << static_cast<int>(w.Way) << " bytes " << bytes << " skew " << skew;
      }
    }
  }
}

TEST(SignalRoutines, CopyRefusesBadArguments) {
  int64_t a[2] = {1, 2}, b[2] = {3, 4};
  EXPECT_EQ(ippsCopy_64s(nullptr, b, 2), ippStsNullPtrErr);
  EXPECT_EQ(ippsCopy_64s(a, nullptr, 2), ippStsNullPtrErr);
  EXPECT_EQ(ippsCopy_64s(a, b, 0), ippStsSizeErr);
  EXPECT_EQ(ippsCopy_64s(a, b, -1), ippStsSizeErr);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(ippsCopy_64s(a, a, 2), ippStsNoErr);
}

TEST(SignalRoutines, ZeroClearsExactlyTheBytes) {
  uint8_t bytes[10];
  std::memset(bytes, 0xAB, sizeof bytes);
  EXPECT_EQ(ippsZero_8u(bytes + 1, 8), ippStsNoErr);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[9], 0xAB);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(ippsZero_8u(nullptr, 8), ippStsNullPtrErr);
  EXPECT_EQ(ippsZero_8u(bytes, 0), ippStsSizeErr);
}

}  // namespace
