// A fork per check: the parent stays single-threaded and never loads the module, so a fork
// copies nothing but the options, and whatever the module does to its process ends with
// that child. The verdict comes through a pipe of its own, the child's output through
// another.
#include "tools/poise-host/CheckProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// A pipe may take only part of the text in one call, so the loop goes on from what was accepted.
// The first failed write ends it quietly, and the reader is left with a shorter or empty verdict.
void WriteAll(int Fd, const std::string& Text) {
  for (size_t done = 0; done < Text.size();) {
    ssize_t n = write(Fd, Text.data() + done, Text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Check runs to its end before anything is written, so a crash inside it leaves the channel empty,
// which RunInChild reads as no verdict.
void RunAsChild(const std::string& Channel, const std::function<std::string()>& Check) {
  WriteAll(std::stoi(Channel), Check());
  _exit(0);
}

// The forked child already holds Check, so the arguments go unused here. The parent drains both
// pipes until each reaches its end or the deadline passes, then reaps the child and words the
// failure from how it ended.
TChildEnd RunInChild(const std::function<std::string()>& Check, const std::vector<std::string>&, int TimeoutSeconds) {
  int result[2], output[2];
  if (pipe(result) != 0) return {{}, {}, std::string("cannot make a pipe: ") + std::strerror(errno)};
  if (pipe(output) != 0) {
    close(result[0]);
    close(result[1]);
    return {{}, {}, std::string("cannot make a pipe: ") + std::strerror(errno)};
  }
  // Text still in the stdio buffers would be copied by the fork and could come out a second time
  // through the child's output pipe.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return {{}, {}, std::string("cannot start a child process: ") + std::strerror(errno)};
  if (child == 0) {
    close(result[0]);
    close(output[0]);
    // What the module prints is no check's line; it only hints at a crash.
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    // Never returns, so the child cannot fall through into the parent's half below.
    RunAsChild(std::to_string(result[1]), Check);
  }
  // While the parent held these write ends itself, its reads would never meet the end of either
  // pipe.
  close(result[1]);
  close(output[1]);
  TChildEnd end;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  pollfd fds[2] = {{result[0], POLLIN, 0}, {output[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A hang-up alone also sets revents; the read then gives 0 and the pipe is retired. poll
      // skips an entry whose fd is -1.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
        continue;
      }
      std::string& into = k == 0 ? end.Verdict : end.Printed;
      into.append(buffer, static_cast<size_t>(n));
      // Trimmed in bulk, not at every read: at 65537 bytes the first 61441 go and the last 4096
      // stay.
      if (end.Printed.size() > 65536) end.Printed.erase(0, end.Printed.size() - 4096);
    }
  }
  if (timedOut) kill(child, SIGKILL);
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested first because the SIGKILL above would otherwise be reported as a crash.
  if (timedOut)
    end.Failure = "did not finish within " + std::to_string(TimeoutSeconds) + " s";
  else if (WIFSIGNALED(status))
    end.Failure = std::string("crashed with signal ") + sigabbrev_np(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
  else if (end.Verdict.empty())
    end.Failure = "the process ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                  " before the check finished";
  return end;
}

// statm counts in pages and its second field is the resident size: 2500 pages of 4096 bytes give
// 10240000. An unreadable file gives 0.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}
