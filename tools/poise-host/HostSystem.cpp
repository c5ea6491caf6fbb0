/*
 * Answers from POSIX and Linux calls, keeping no state between them; the core count follows the
 * process's affinity mask first and is at least 1.
 */
#include "tools/poise-host/HostSystem.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
