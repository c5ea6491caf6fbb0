// A check's process on Windows: the system has no fork, so the child is this program started
// again with the check's name and the handle of the verdict's pipe on its command line. Its
// standard output and error go into a second pipe. The parent reads both without blocking
// while it waits, so a child that hangs (or leaves a process behind holding a pipe) cannot
// stall it past the timeout.
#include "tools/poise-host/CheckProcess.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/win/windows/WideText.h"
#include "tools/poise-host/windows/SystemError.h"

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// blanks or quotes, a quote escaped, and backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& Argument) {
  if (!Argument.empty() && Argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return Argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : Argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

std::string SystemError(const char* What) { return std::string(What) + ": " + SystemErrorText(GetLastError()); }

// Reads what Pipe holds without waiting; false once its writers are gone.
bool Drain(HANDLE Pipe, std::string& Into) {
  DWORD available = 0;
  while (PeekNamedPipe(Pipe, nullptr, 0, nullptr, &available, nullptr)) {
    if (available == 0) return true;
    char buffer[4096];
    DWORD read = 0;
    if (!ReadFile(Pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr) || read == 0) return false;
    Into.append(buffer, read);
    if (Into.size() > 65536) Into.erase(0, Into.size() - 4096);
  }
  return false;
}

std::string ExceptionName(DWORD Code) {
  switch (Code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "page not readable";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case 0xC0000374: return "heap corruption";
    case 0xC0000409: return "stack buffer overrun or fast fail";
    default: return "unknown exception";
  }
}

// An exception nobody handled ends the child with its code as the exit status, instead of
// starting the system's crash reporter or debugger.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* Pointers) {
  TerminateProcess(GetCurrentProcess(), Pointers->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void RunAsChild(const std::string& Channel, const std::function<std::string()>& Check) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithExceptionCode);
  const std::string verdict = Check();
  const HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(Channel.c_str(), nullptr, 10)));
  for (size_t done = 0; done < verdict.size();) {
    DWORD written = 0;
    if (!WriteFile(pipe, verdict.data() + done, static_cast<DWORD>(verdict.size() - done), &written, nullptr) ||
        written == 0)
      break;
    done += written;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Unlike ExitProcess this runs no module's detach code.
  TerminateProcess(GetCurrentProcess(), 0);
  std::_Exit(0);
}

TChildEnd RunInChild(const std::function<std::string()>&, const std::vector<std::string>& ChildArguments,
                     int TimeoutSeconds) {
  // Only the write ends are inherited; the parent is single-threaded, so no other child can
  // start while they exist.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE verdictRead, verdictWrite, outputRead, outputWrite;
  if (!CreatePipe(&verdictRead, &verdictWrite, &inherited, 0)) return {{}, {}, SystemError("cannot make a pipe")};
  if (!CreatePipe(&outputRead, &outputWrite, &inherited, 0)) {
    CloseHandle(verdictRead);
    CloseHandle(verdictWrite);
    return {{}, {}, SystemError("cannot make a pipe")};
  }
  SetHandleInformation(verdictRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

  std::wstring program(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()))) == program.size())
    program.resize(program.size() * 2);
  program.resize(length);
  // The program's own name is read up to its closing quote, without escapes.
  std::wstring command = L"\"" + program + L"\"";
  std::vector<std::string> arguments = ChildArguments;
  arguments.insert(arguments.end(), {"--verdict-to", std::to_string(reinterpret_cast<uintptr_t>(verdictWrite))});
  for (const std::string& argument : arguments) command += L" " + Quoted(win::WideFromUtf8(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = outputWrite;
  std::fflush(stdout);
  std::fflush(stderr);
  PROCESS_INFORMATION child{};
  const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &child);
  const std::string notStarted = started ? std::string() : SystemError("cannot start a child process");
  CloseHandle(verdictWrite);
  CloseHandle(outputWrite);
  TChildEnd end;
  if (!started) {
    CloseHandle(verdictRead);
    CloseHandle(outputRead);
    end.Failure = notStarted;
    return end;
  }
  CloseHandle(child.hThread);

  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  for (;;) {
    Drain(verdictRead, end.Verdict);
    Drain(outputRead, end.Printed);
    if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      TerminateProcess(child.hProcess, 1);
      WaitForSingleObject(child.hProcess, INFINITE);
      break;
    }
  }
  // What the child wrote just before it ended.
  Drain(verdictRead, end.Verdict);
  Drain(outputRead, end.Printed);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(verdictRead);
  CloseHandle(outputRead);

  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  if (timedOut)
    end.Failure = "did not finish within " + std::to_string(TimeoutSeconds) + " s";
  else if (status >= 0xC0000000u || status == EXCEPTION_BREAKPOINT)
    end.Failure = std::string("crashed with exception ") + code + " (" + ExceptionName(status) + ")";
  else if (end.Verdict.empty())
    end.Failure = "the process ended with status " + std::to_string(status) + " before the check finished";
  return end;
}

int64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<int64_t>(counters.WorkingSetSize);
}
