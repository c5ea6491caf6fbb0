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

// For a module whose user-interface thread runs its host's message loop: the handlers run
// each time that loop has found the queue empty, not only inside this library's own loops.
// On the stand-in, whose one message loop host and module share, it changes nothing; on the
// system, where each module carries its own copy of this layer, it watches the calling
// thread's queue. One Stop for each Start, on the same thread.
void StartIdleWatch();
void StopIdleWatch();

}  // namespace win
