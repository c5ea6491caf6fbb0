// The window system's own idle notification, which the plug-in's loops run as well.
#include "tools/poise-host/HostIdle.h"

#include <utility>

#include "platform/win/IdleHandlers.h"

THostIdle::THostIdle(std::function<void()> Handler)
    : FId(static_cast<uintptr_t>(win::AddIdleHandler(std::move(Handler)))) {}

THostIdle::~THostIdle() { win::RemoveIdleHandler(static_cast<int>(FId)); }
