// Out-of-line constructors give the error types one home for their type information, so
// an error raised in the module is caught as the same type by a host that links us too.
#include "platform/win/PlatformError.h"

EPlatformError::EPlatformError(const std::string& message) : std::runtime_error(message) {}

EAbstractError::EAbstractError() : EPlatformError("Abstract Error") {}

EOutOfMemory::EOutOfMemory() : EPlatformError("Out of memory") {}
