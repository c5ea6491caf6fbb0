// poise-host validate on our module and on stand-in modules built with one fault each: the
// validator must pass the sound ones and name the fault of each broken one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PoiseHostRun.h"

namespace {

std::string Bin(const std::string& Name) {
  const char* bin = std::getenv("POISE_BIN");
  return std::string(bin != nullptr ? bin : POISE_BINARY_DIR "/bin") + "/" + Name;
}

struct TReport {
  std::set<std::string> Passed, Failed, Skipped;
  std::map<std::string, std::string> Why;  // of the failed and skipped checks
  std::string Summary;
};

// The check lines of a run, by verdict; every line but the last must be one of them.
TReport Parse(const std::string& Out) {
  TReport r;
  std::stringstream lines(Out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("PASS ", 0) == 0) {
      r.Passed.insert(line.substr(5));
    } else if (line.rfind("FAIL ", 0) == 0 || line.rfind("SKIP ", 0) == 0) {
      const size_t colon = line.find(':');
      EXPECT_NE(colon, std::string::npos) << line;
      const std::string name = line.substr(5, colon - 5);
      (line[0] == 'F' ? r.Failed : r.Skipped).insert(name);
      r.Why[name] = line.substr(colon + 2);
    } else {
      EXPECT_TRUE(r.Summary.empty()) << "a line after the totals: " << line;
      r.Summary = line;
    }
  }
  return r;
}

void ExpectTotals(const TReport& R) {
  EXPECT_EQ(
      R.Summary.rfind(std::to_string(R.Passed.size()) + " passed, " + std::to_string(R.Failed.size()) + " failed", 0),
      0u)
      << R.Summary;
}

// What may be skipped: under the sanitizers allocations cannot be counted and resident
// memory means nothing.
const std::set<std::string> kMaySkip = {"render-no-allocation", "instances-memory"};

class ValidateTest : public PoiseHostRunTest {};

TEST_F(ValidateTest, OurModulePassesEveryCheck) {
  for (const char* mode : {"", " --quick"}) {
    TRun run = Run(std::string("validate") + mode);
    TReport r = Parse(run.Out);
    EXPECT_TRUE(r.Failed.empty()) << run.Out;
    EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
    for (const std::string& name : r.Skipped) EXPECT_TRUE(kMaySkip.count(name)) << name;
    EXPECT_EQ(r.Passed.size() + r.Failed.size() + r.Skipped.size(), std::string(mode).empty() ? 17u : 15u) << run.Out;
    ExpectTotals(r);
  }
}

// Each stand-in, and the checks that must fail on it; all others pass.
TEST_F(ValidateTest, StandInsFailExactlyTheirFault) {
  struct TCase {
    const char* Module;
    std::set<std::string> Failing;
    const char* Check;             // the check that names the fault
    std::vector<std::string> Why;  // one of them in its reason
  };
  const TCase cases[] = {
      {"StandIn0.so", {}, "", {}},
      {"StandIn1.so", {"render-no-allocation"}, "render-no-allocation", {"RenderEffect allocated on the heap"}},
      // A sanitizer build reports the crash itself and ends the process.
      {"StandIn2.so",
       {"parameters"},
       "parameters",
       {"crashed with signal SEGV", "runtime error: store to null pointer", "SEGV on unknown address"}},
      // Without the host pointer the hint cannot reach the host either.
      {"StandIn3.so",
       {"layout", "construction", "parameters"},
       "layout",
       {"Host (byte 168) holds 0x0, not the host object passed in"}},
      {"StandIn4.so", {"instances-memory"}, "instances-memory", {"instances created and disposed grew resident memory"}},
  };
  for (const TCase& c : cases) {
    TRun run = Run("validate --module '" + Bin(c.Module) + "'");
    TReport r = Parse(run.Out);
    if (r.Skipped.count(c.Check)) continue;  // not measured under the sanitizers
    EXPECT_EQ(r.Failed, c.Failing) << c.Module << "\n" << run.Out << run.Err;
    EXPECT_EQ(run.Status, c.Failing.empty() ? 0 : 1) << c.Module;
    if (!c.Failing.empty()) {
      const std::string& why = r.Why[c.Check];
      EXPECT_TRUE(std::any_of(c.Why.begin(), c.Why.end(),
                              [&](const std::string& W) { return why.find(W) != std::string::npos; }))
          << c.Module << "\n"
          << run.Out;
    }
    ExpectTotals(r);
  }
}

// A module named without a folder is the file in the current folder, not one found on the
// library search path.
TEST_F(ValidateTest, AModuleNamedWithoutAFolderIsTheFileHere) {
  std::filesystem::copy_file(Bin("StandIn0.so"), At("StandIn0.so"));
  TRun run = Run("validate --quick --module StandIn0.so");
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  run = Run("validate --quick --module libc.so.6");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("./libc.so.6"), std::string::npos) << run.Err;
}

// A module that is not one, and bad options: one error line, status 1, no check run.
TEST_F(ValidateTest, ErrorsAreOneLine) {
  std::ofstream(At("junk.so")) << "not a module";
  const std::string cases[] = {
      "validate --module nothing.so",
      "validate --module junk.so",
      "validate --module '" + Bin("libpoise_win.so") + "'",
      "validate --seed x",
      "validate --seed -1",
      "validate --seed 99999999999",
      "validate --seed",
      "validate --frob",
      "validate extra",
      // The options of the processes validate starts itself, given by hand.
      "validate --run-check layout",
      "validate --verdict-to 3",
      "validate --run-check nothing --verdict-to 3",
  };
  for (const std::string& arguments : cases) {
    TRun run = Run(arguments);
    EXPECT_EQ(run.Status, 1) << arguments;
    EXPECT_EQ(run.Out, "") << arguments;
    EXPECT_EQ(run.Err.rfind("poise-host: ", 0), 0u) << arguments << ": " << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << arguments << ": " << run.Err;
  }
}

}  // namespace
