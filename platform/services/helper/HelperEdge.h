// The helper module's edge: its exports and slots are plain C calls, and on Windows the
// module carries a C++ runtime of its own, so no exception may leave it. Body's failure
// (out of memory, in practice) answers Failure instead.
#pragma once

#include <utility>

template <class TResult, class TBody>
TResult CatchAtHelperEdge(TResult Failure, TBody&& Body) {
  try {
    return std::forward<TBody>(Body)();
  } catch (...) {
    return Failure;
  }
}

template <class TBody>
void CatchAtHelperEdge(TBody&& Body) {
  try {
    std::forward<TBody>(Body)();
  } catch (...) {
  }
}
