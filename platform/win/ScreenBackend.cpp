// One backend for the process, like the one display the real system draws on.
#include "platform/win/ScreenBackend.h"

#include <atomic>

namespace win {
namespace {

std::atomic<TScreenBackend*> gBackend{nullptr};

}  // namespace

void SetScreenBackend(TScreenBackend* Backend) { gBackend.store(Backend, std::memory_order_release); }

TScreenBackend* ScreenBackend() { return gBackend.load(std::memory_order_acquire); }

}  // namespace win
