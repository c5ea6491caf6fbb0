// The process a check of poise-host validate runs in: started apart from the parent, which
// collects the check's verdict and what the process printed, and hears how it ended. The
// checks and their verdicts are Validate's; only starting, waiting and ending differ by
// platform (a fork on Linux, this program started again on Windows).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TChildEnd {
  std::string Verdict;  // what the child handed over; empty when it ended before that
  std::string Printed;  // its standard output and error, the last 64 KiB at most
  // Set when the child did not end by handing over its verdict: "crashed with ...", "did not
  // finish within N s", "the process ended with status N", "cannot start ...".
  std::string Failure;
};

// Runs Check in a new process and waits at most TimeoutSeconds for it. On Linux the child is
// a fork that calls Check. On Windows it is this program started again with ChildArguments
// (poise-host's own arguments, after the program's name) and "--verdict-to CHANNEL", and it
// finds its way to the same check itself. Either way the child runs it through RunAsChild.
TChildEnd RunInChild(const std::function<std::string()>& Check, const std::vector<std::string>& ChildArguments,
                     int TimeoutSeconds);

// In a child that RunInChild started: Channel is the value of --verdict-to (on Linux the
// forked child's own). Runs Check, hands its verdict over and ends the process at once, so
// that nothing of the module runs at its exit.
[[noreturn]] void RunAsChild(const std::string& Channel, const std::function<std::string()>& Check);

// The process's resident memory in bytes, as the system counts it.
int64_t ResidentBytes();
