// A progress bar on standard error, shown only on a terminal and only once the work has
// taken longer than about a second, so quick runs and pipes stay quiet. One thread draws it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class TProgressBar {
 public:
  TProgressBar();
  ~TProgressBar();  // clears the bar if it was shown
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Label follows the percentage ("12/64 files").
  void Update(int64_t Done, int64_t Total, const std::string& Label = "");
  // Takes the bar off the line, so that a line can be printed; the next Update redraws it.
  void Clear();

 private:
  using TClock = std::chrono::steady_clock;
  bool FTerminal;
  bool FShown = false;
  TClock::time_point FStart;
  TClock::time_point FLastDrawn;
};
