// Idle notification of a user-interface thread: handlers that the thread's message loop
// runs each time its queue has run empty. A host without a message loop may call
// RunIdleHandlers itself.
#pragma once

#include <functional>

namespace win {

using IdleHandler = std::function<void()>;

// Registers Handler for the calling thread; the answer identifies it for removal.
int AddIdleHandler(IdleHandler Handler);
void RemoveIdleHandler(int Id);
// Runs the calling thread's handlers once, in registration order.
void RunIdleHandlers();

}  // namespace win
