// Every input that ever broke a fuzzer (fuzz/regressions/TARGET/*) runs through its target
// again; the target stops the process if it still breaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTargets.h"

TEST(FuzzRegressions, EveryKeptInputPassesItsTarget) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(POISE_SOURCE_DIR) / "fuzz" / "regressions";
  int replayed = 0;
  for (const char* name : {"bitmap", "png", "tga", "runlength", "clipboard", "wav"}) {
    TFuzzTarget target = FuzzTargetByName(name);
    ASSERT_NE(target, nullptr) << name;
    if (!fs::is_directory(root / name)) continue;
    for (const auto& entry : fs::directory_iterator(root / name)) {
      if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      target(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  RecordProperty("replayed", replayed);
}
