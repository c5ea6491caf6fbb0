// A progress bar on standard error, shown only on a terminal and only once the work has
// taken longer than about a second, so quick runs and pipes stay quiet.
#pragma once

#include <chrono>
#include <cstdint>

class TProgressBar {
 public:
  TProgressBar();
  ~TProgressBar();  // clears the bar if it was shown
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  void Update(int64_t Done, int64_t Total);

 private:
  using TClock = std::chrono::steady_clock;
  bool FTerminal;
  bool FShown = false;
  TClock::time_point FStart;
  TClock::time_point FLastDrawn;
};
