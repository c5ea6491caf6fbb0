/*
 * Answers the host's questions about its surroundings: its arguments as UTF-8, whether errors go
 * to a console, and how many cores it may use.
 */
#include "tools/poise-host/HostSystem.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <thread>

#include "platform/win/windows/WideText.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The smaller of argc and 1 keeps the range valid even when argc is 0.
  if (wide == nullptr) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win::Utf8FromWide(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  // The console's code page outlives the program: the one it had comes back at the end.
  static const UINT previous = GetConsoleOutputCP();
  // The exit handler takes no captures, which is why the old code page is static.
  if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit([] { SetConsoleOutputCP(previous); });
  return arguments;
}

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int AvailableCores() {
  // Each set bit is a core this process may run on: a mask of 0x0F gives 4.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<unsigned long long>(process));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
