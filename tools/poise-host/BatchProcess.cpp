// The main thread keeps at most Jobs files in flight: it opens a file, makes and sets up
// its instance, hands the pair to the workers through a queue and takes them back through
// another once rendered, disposes the instance and prints the file's line. Between those
// it redraws the one progress bar.
#include "tools/poise-host/BatchProcess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/FilePaths.h"
#include "tools/poise-host/ProgressBar.h"

namespace fs = std::filesystem;

namespace {

struct TTask {
  std::string In, Out;
  std::unique_ptr<TFileProcess> File;
  std::unique_ptr<THostSession> Session;
  std::atomic<int64_t> Done{0};
  std::string Error;  // empty when the file went through
};

// The queues between the main thread and the workers, and the workers themselves; ending
// it lets each worker finish the file it has and joins them.
class TWorkers {
 public:
  explicit TWorkers(int Count) {
    for (int i = 0; i < Count; ++i) FThreads.emplace_back([this] { Work(); });
  }
  ~TWorkers() {
    {
      std::lock_guard lock(FMutex);
      FClosing = true;
      FReady.clear();
    }
    FToWorkers.notify_all();
    for (std::thread& t : FThreads) t.join();
  }

  void Hand(TTask* Task) {
    {
      std::lock_guard lock(FMutex);
      FReady.push_back(Task);
    }
    FToWorkers.notify_one();
  }

  // The tasks finished since the last call, waiting up to Wait for one.
  std::deque<TTask*> Finished(std::chrono::milliseconds Wait) {
    std::unique_lock lock(FMutex);
    FToMain.wait_for(lock, Wait, [this] { return !FFinished.empty(); });
    std::deque<TTask*> finished;
    finished.swap(FFinished);
    return finished;
  }

 private:
  void Work() {
    for (;;) {
      TTask* task;
      {
        std::unique_lock lock(FMutex);
        FToWorkers.wait(lock, [this] { return FClosing || !FReady.empty(); });
        if (FReady.empty()) return;
        task = FReady.front();
        FReady.pop_front();
      }
      try {
        task->File->Run(*task->Session, [task](int64_t Done) { task->Done.store(Done, std::memory_order_relaxed); });
        task->File->Commit();
      } catch (const std::exception& e) {
        task->Error = ErrorText(e);
      } catch (...) {
        task->Error = "failed for a reason it did not tell";
      }
      {
        std::lock_guard lock(FMutex);
        FFinished.push_back(task);
      }
      FToMain.notify_one();
    }
  }

  std::mutex FMutex;
  std::condition_variable FToWorkers, FToMain;
  std::deque<TTask*> FReady, FFinished;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

// Refuses, before anything starts, a batch that would overwrite its own inputs or lose an
// output to another; answers the output names in the order of Inputs.
std::vector<std::string> OutputNames(const std::vector<std::string>& Inputs, const std::string& Folder,
                                     const std::string& StatePath) {
  std::error_code error;
  const fs::path folder = PathFromUtf8(Folder);
  if (fs::exists(folder, error) && !fs::is_directory(folder, error))
    throw EHostError("--out-dir " + Folder + " is not a folder");
  std::map<std::string, std::string> inputs;  // by file key
  for (const std::string& in : Inputs) {
    auto [it, added] = inputs.emplace(FileKey(in), in);
    if (!added) throw EHostError(in == it->second ? in + " is listed twice" : in + " and " + it->second + " are the same file");
  }
  std::map<std::string, std::string> outputs;  // input by output name
  std::vector<std::string> names;
  for (const std::string& in : Inputs) {
    const fs::path name = PathFromUtf8(in).filename();
    if (name.empty() || name == "." || name == "..") throw EHostError(in + " names no file");
    const std::string out = Utf8FromPath(folder / name);
    if (auto it = inputs.find(FileKey(out)); it != inputs.end())
      throw EHostError("the output " + out + " would overwrite the input " + it->second);
    if (!StatePath.empty() && SameFile(out, StatePath))
      throw EHostError("the output " + out + " would overwrite the --state file");
    auto [it, added] = outputs.emplace(Utf8FromPath(name), in);
    if (!added) throw EHostError(it->second + " and " + in + " would both be written to " + out);
    names.push_back(out);
  }
  return names;
}

std::string ResultLine(const TTask& Task) {
  const TFigures& f = Task.File->Figures();
  std::string line = Task.In + " -> " + Task.Out + ": DC";
  const char* names[2] = {Task.File->Channels() == 1 ? "mono" : "left", "right"};
  for (int c = 0; c < Task.File->Channels(); ++c) {
    char part[96];
    std::snprintf(part, sizeof part, "%s %+.6f -> %+.6f (%s)", c == 0 ? "" : ",", f.Mean(false, c), f.Mean(true, c),
                  names[c]);
    line += part;
  }
  return line;
}

}  // namespace

int ProcessBatch(const std::vector<std::string>& Inputs, const std::string& Folder, int Jobs,
                 const TProcessSettings& Settings, const std::string& ModulePath) {
  const std::vector<std::string> outputs = OutputNames(Inputs, Folder, Settings.StatePath);
  std::error_code error;
  fs::create_directories(PathFromUtf8(Folder), error);
  if (error) throw EHostError("cannot make " + Folder + ": " + error.message());
  const TPlugModule module(ModulePath);
  const auto start = std::chrono::steady_clock::now();

  std::list<std::unique_ptr<TTask>> inFlight;
  TWorkers workers(static_cast<int>(std::min<size_t>(static_cast<size_t>(Jobs), Inputs.size())));
  TProgressBar progress;
  size_t next = 0, ended = 0, failed = 0;
  auto report = [&](const TTask& Task) {
    progress.Clear();
    if (Task.Error.empty()) {
      std::printf("%s\n", ResultLine(Task).c_str());
      std::fflush(stdout);
    } else {
      std::fprintf(stderr, "poise-host: %s: %s\n", Task.In.c_str(), Task.Error.c_str());
      ++failed;
    }
    ++ended;
  };
  while (next < Inputs.size() || !inFlight.empty()) {
    while (inFlight.size() < static_cast<size_t>(Jobs) && next < Inputs.size()) {
      auto task = std::make_unique<TTask>();
      task->In = Inputs[next];
      task->Out = outputs[next];
      ++next;
      try {
        task->File = std::make_unique<TFileProcess>(task->In, task->Out, Settings);
        task->Session = std::make_unique<THostSession>(module);
        task->File->SetUp(*task->Session);
      } catch (const std::exception& e) {
        task->Error = ErrorText(e);
        task->Session.reset();
        report(*task);
        continue;
      }
      workers.Hand(task.get());
      inFlight.push_back(std::move(task));
    }
    for (TTask* done : workers.Finished(std::chrono::milliseconds(100))) {
      done->Session.reset();
      report(*done);
      inFlight.remove_if([done](const std::unique_ptr<TTask>& t) { return t.get() == done; });
    }
    // Each file counts as one step, those in flight by the share of their frames done.
    double steps = static_cast<double>(ended);
    for (const auto& t : inFlight)
      if (t->File->Frames() > 0)
        steps += static_cast<double>(t->Done.load(std::memory_order_relaxed)) / static_cast<double>(t->File->Frames());
    progress.Update(static_cast<int64_t>(steps * 1000), static_cast<int64_t>(Inputs.size()) * 1000,
                    std::to_string(ended) + "/" + std::to_string(Inputs.size()) + " files");
  }
  progress.Clear();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu %s, %zu failed, in %.1f s\n", Inputs.size(), Inputs.size() == 1 ? "file" : "files", failed, seconds);
  return failed == 0 ? 0 : 1;
}
