// The errors the platform raises. The user-interface and graphics code raise nothing of
// their own; what reaches a caller is one of these.
#pragma once

#include <stdexcept>
#include <string>

class EPlatformError : public std::runtime_error {
 public:
  explicit EPlatformError(const std::string& message);
};

// Out of memory or of system resources ("DIB cannot be made", "%s cannot be made").
class EOutOfResources : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// A call through a slot that no class fills.
class EAbstractError : public EPlatformError {
 public:
  EAbstractError();
};

// An argument the platform cannot use ("DIB is invalid").
class EInvalidOperation : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// A picture whose bytes cannot be read as its format ("DIB is invalid").
class EInvalidGraphic : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// Memory the platform could not allocate ("Out of memory").
class EOutOfMemory : public EPlatformError {
 public:
  EOutOfMemory();
};

// A file that cannot be opened, read or written; the message names it and the cause.
class EInOutError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};
