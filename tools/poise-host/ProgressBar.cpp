// Redraws at most ten times a second; the cost of a check is one clock read.
#include "tools/poise-host/ProgressBar.h"

#include <cstdio>

#include "tools/poise-host/HostSystem.h"

TProgressBar::TProgressBar() : FTerminal(ErrorIsTerminal()), FStart(TClock::now()), FLastDrawn(FStart) {}

TProgressBar::~TProgressBar() { Clear(); }

void TProgressBar::Clear() {
  if (!FShown) return;
  // Pads an empty string to 72 spaces, enough to cover the bar's longest line of 68 characters.
  std::fprintf(stderr, "\r%72s\r", "");
  std::fflush(stderr);
  FShown = false;
  // Back to the clock's epoch, so the next Update need not wait out the 100 ms.
  FLastDrawn = {};
}

void TProgressBar::Update(int64_t Done, int64_t Total, const std::string& Label) {
  if (!FTerminal || Total <= 0) return;
  const auto now = TClock::now();
  if (now - FStart < std::chrono::seconds(1) || now - FLastDrawn < std::chrono::milliseconds(100)) return;
  FShown = true;
  FLastDrawn = now;
  constexpr int kWidth = 40;
  // Done must lie within 0 to Total, or a repeat count goes negative. 12 of 64 gives 12 * 40 / 64
  // = 7 marks, 33 dots and 18%.
  const int filled = static_cast<int>(Done * kWidth / Total);
  std::fprintf(stderr, "\r[%s%s] %3d%% %.20s", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), static_cast<int>(Done * 100 / Total),
               Label.c_str());
  std::fflush(stderr);
}
