// Where the window system calls into the library (window procedures, timer callbacks, the
// animation clock's frames) the caller is the host's message loop or a timer thread: a C++
// exception going on from there would unwind through code that knows nothing of it. Each
// such edge runs its body through CatchAtEdge and answers as the edge's own fallback would
// (a window procedure as the default procedure, a tick by being dropped).
#pragma once

#include <type_traits>
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace win {

// Body's answer, or Fallback's when Body lets an exception out. A thread being cancelled
// unwinds on: swallowing that would abort the process.
template <class TBody, class TFallback>
auto CatchAtEdge(TBody&& Body, TFallback&& Fallback) -> decltype(Body()) {
  try {
    return Body();
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    throw;
#endif
  } catch (...) {
  }
  return Fallback();
}

// A tick or frame that fails is dropped: the next one comes as usual.
template <class TBody>
void DropOnThrow(TBody&& Body) {
  CatchAtEdge(Body, [] {});
}

}  // namespace win
