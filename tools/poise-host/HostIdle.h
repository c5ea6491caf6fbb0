// The host's idle moments: a handler called each time the calling thread's queue has run
// empty, from whichever loop runs the thread's messages, a plug-in's modal menu loop
// included. How a host joins them is the window system's business: here the host and the
// plug-in share one window system and its idle notification; on Windows each module
// carries a window layer of its own, so a timer of the thread stands in.
#pragma once

#include <cstdint>
#include <functional>

class THostIdle {
 public:
  // Handler is called on the calling thread until this ends; it must not raise. Raises
  // EHostError when the window system cannot call it.
  explicit THostIdle(std::function<void()> Handler);
  ~THostIdle();
  THostIdle(const THostIdle&) = delete;
  THostIdle& operator=(const THostIdle&) = delete;

 private:
  uintptr_t FId = 0;
};
