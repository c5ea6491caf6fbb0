// Keeps the host's path manager (the answer of host message 71) for the plug-in's lifetime.
// The plug-in never calls it; it only holds the pointer the host gave.
#pragma once

class TPathManagerWrapper {
 public:
  // Does not take ownership; the host keeps the manager alive.
  explicit TPathManagerWrapper(void* HostPathManager) : FHostPathManager(HostPathManager) {}

  void* HostPathManager() const { return FHostPathManager; }

 private:
  void* FHostPathManager;
};
