// A loaded plug-in module: found, opened and entered only through its exported
// CreatePlugInstance, as every host does.
#pragma once

#include <stdexcept>
#include <string>

#include "host/KelvoPlugin.h"

// What went wrong on the host's side, in one line for the user.
class EHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPlugModule {
 public:
  // Raises EHostError when the file cannot be loaded or lacks the export.
  explicit TPlugModule(const std::string& Path);
  ~TPlugModule();
  TPlugModule(const TPlugModule&) = delete;
  TPlugModule& operator=(const TPlugModule&) = delete;

  // A new instance; the caller frees it with its Dispose slot before this module goes.
  TKelvoPlugObject* CreateInstance(TKelvoHost* Host, TKelvoHostTag Tag) const;

  // The module beside the running program.
  static std::string BesideProgram();

 private:
  void* FHandle = nullptr;
  TCreatePlugInstance FCreate = nullptr;
};
