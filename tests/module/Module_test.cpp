// The module as a host sees it: loaded with dlopen, entered through CreatePlugInstance,
// driven through the slot table with a host that records every call.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "audio/DCFilterReference.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Windows.h"
#include "tests/support/ModuleFixture.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/MemoryStream.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

// Builds interleaved stereo noise, left at even indices and right at odd ones, so Frames gives
// twice as many floats. The generator is seeded with 7 on each call, which makes equal arguments
// give equal samples. An offset of 0.25 puts that channel between -0.25 and 0.75, noise on top of
// a constant level.
std::vector<float> Tone(int Frames, float OffsetLeft, float OffsetRight) {
  std::vector<float> samples(2 * static_cast<size_t>(Frames));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (int i = 0; i < Frames; ++i) {
    samples[2 * i] = OffsetLeft + noise(random);
    samples[2 * i + 1] = OffsetRight + noise(random);
  }
  return samples;
}

TEST(ModuleExports, OnlyTheEntryPoint) {
  std::string command = "nm -D --defined-only " + ModulePath();
  // The deleter closes the pipe on every way out, also when the assertion below leaves the test.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    char address[64], kind[8], name[400];
    // Each width is one less than its array and leaves room for the terminator. A line with fewer
    // than three fields is skipped.
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) names.insert(name);
  }
  // Comparing whole sets fails on an extra export as well as on a missing one, and also when nm
  // printed nothing.
  EXPECT_EQ(names, std::set<std::string>{"CreatePlugInstance"});
}

TEST(ModuleExports, MissingModuleAndExportAreHostErrors) {
  EXPECT_THROW(TPlugModule(std::string("/nonexistent/KelvoPlug_x64") + kModuleSuffix), EHostError);
  // A module of ours without the entry point.
  EXPECT_THROW(TPlugModule(BuiltModule("PoiseHelper")), EHostError);
}

TEST_F(ModuleTest, ObjectAndInformationRecord) {
  TKelvoPlugObject* plug = Create(FHost, 77);
  EXPECT_EQ(plug->HostTag, 77);
  EXPECT_EQ(plug->Host, FHost.Host());
  EXPECT_EQ(plug->EditorHandle, nullptr);
  EXPECT_TRUE(std::all_of(std::begin(plug->Reserved), std::end(plug->Reserved), [](uint8_t b) { return b == 0; }));
  const TPlugInfo* info = plug->Info;
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Version, 1);
  EXPECT_STREQ(info->LongName, "Kelvo Poise");
  EXPECT_STREQ(info->ShortName, "Poise");
  EXPECT_EQ(info->InfoFlags, 0x00400000);
  EXPECT_EQ(info->ParamCount, 1);
}

TEST_F(ModuleTest, ConstructionTalksToTheHostInOrder) {
  // Has to come before Create, because the module questions the host while it is being
  // constructed.
  FHost.SetInfoText("Test host 1.0");
  Create(FHost, 5);
  EXPECT_EQ(FHost.MessageIDs(), (std::vector<int32_t>{13, 46, 71, 29, 33}));
  for (const THostCall& call : FHost.Calls) EXPECT_EQ(call.Tag, 5);
  EXPECT_EQ(FHost.Calls.back().Value, 1);
}

TEST_F(ModuleTest, AConstructionThatFailsAnswersNullAndLeavesNothingBehind) {
  const int windows = WindowCount();
  // Each pass lets the host throw at a different construction message, so the cleanup is tried
  // from several stages of a half-built instance.
  for (int32_t failing : {hmHello, hmMainWindow, hmPathManager, hmHostInfo, hmCreated}) {
    FHost.OnMessage = [failing](int32_t ID) {
      if (ID == failing) throw std::runtime_error("host refuses");
    };
    EXPECT_THROW(Create(FHost, 1), EHostError) << failing;  // the module answered null
    FHost.OnMessage = nullptr;
    // The failed construction has left its own messages in the log. Without this the check after
    // the idle run would find those.
    FHost.Calls.clear();
    RunHostIdle();
    EXPECT_TRUE(FHost.Calls.empty()) << failing;  // the failed instance is no longer listed
    EXPECT_EQ(WindowCount(), windows) << failing;
  }
  // With the callback cleared, construction works again after all the failures; Create would throw
  // if the module answered null.
  Create(FHost, 2);
}

TEST_F(ModuleTest, WorksWithoutAHostObject) {
  TKelvoPlugObject* plug = sModule->CreateInstance(nullptr, 3);
  EXPECT_EQ(plug->Slots->ParamAccess(plug, 0, 0, paGet), 1);
  plug->Slots->ParamAccess(plug, 0, 0, paSet | paShowHint);
  plug->Slots->Dispose(plug);
}

TEST_F(ModuleTest, IdleIsReportedWithTheFirstLiveInstancesTag) {
  TRecordingHost second;
  RunHostIdle();
  TKelvoPlugObject* a = Create(FHost, 10);
  TKelvoPlugObject* b = Create(second, 20);
  // Construction messages are dropped from both logs, so that what follows holds idle reports
  // alone.
  FHost.Calls.clear();
  second.Calls.clear();
  RunHostIdle([&] { return !FHost.Calls.empty(); });
  ASSERT_EQ(FHost.MessageIDs(), std::vector<int32_t>{hmIdle});
  EXPECT_EQ(FHost.Calls[0].Tag, 10);
  EXPECT_TRUE(second.Calls.empty());
  // With the first instance gone the second becomes the first live one, and the report moves to
  // its host with tag 20.
  Dispose(a);
  RunHostIdle([&] { return !second.Calls.empty(); });
  ASSERT_EQ(second.MessageIDs(), std::vector<int32_t>{hmIdle});
  EXPECT_EQ(second.Calls[0].Tag, 20);
  Dispose(b);
  second.Calls.clear();
  RunHostIdle();
  EXPECT_TRUE(second.Calls.empty());
}

TEST_F(ModuleTest, UnknownMessagesAnswerZero) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  // 46 is among the messages the module sends to its host, yet it means nothing in this direction.
  // Passing 123 shows that the 0 is no echo of the argument.
  for (int32_t id : {1, 3, 5, 46, 99, -1}) EXPECT_EQ(Send(plug, id, 123), 0) << id;
}

TEST_F(ModuleTest, ParameterAccess) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  EXPECT_EQ(Access(plug, 0, 0, paGet), 1);  // "On" after creation
  // Normalized values count in 1/65536: 49152 is 0.75 and rounds to 1, while 3 * 65536 is 3 and is
  // then stored as 1. The rows run in order on one instance, each starting from what the row
  // before stored.
  struct {
    int32_t Value, Flags, Stored;
  } cases[] = {
      {32768, paNormalized | paSet, 0},  // round(0.5) is even
      {49152, paNormalized | paSet, 1},
      {0, paSet, 0},
      {65536, paNormalized | paSet, 1},
      {1, paSet | paUpdateControl, 1},
      // Status is 0 or 1: any other value stored means On.
      {-3, paSet, 1},
      {INT32_MIN, paSet | paUpdateControl, 1},
      {2, paSet, 1},
      {3 * 65536, paNormalized | paSet, 1},
  };
  for (const auto& c : cases) {
    Access(plug, 0, c.Value, c.Flags);
    EXPECT_EQ(Access(plug, 0, 0, paGet), c.Stored) << c.Value << " " << c.Flags;
  }
  // The single parameter has index 0. For an index above or below it the passed value comes back
  // unchanged, for get and set alike.
  EXPECT_EQ(Access(plug, 1, 42, paGet), 42);
  EXPECT_EQ(Access(plug, -1, 42, paSet), 42);
}

TEST_F(ModuleTest, ShowHintSendsNameAndValueName) {
  TKelvoPlugObject* plug = Create(FHost, 3);
  FHost.Calls.clear();
  Access(plug, 0, 0, paSet | paShowHint | paUpdateControl);
  Access(plug, 0, 1, paSet | paShowHint);
  Access(plug, 0, 0, paShowHint);  // hint only: the stored value names itself
  // The exact count also shows that paUpdateControl brings no further call to the host. It stops
  // the test before the indexing below could run past the end.
  ASSERT_EQ(FHost.Calls.size(), 3u);
  EXPECT_EQ(FHost.Calls[0].Kind, THostCall::ShowHint);
  EXPECT_EQ(FHost.Calls[0].Tag, 3);
  EXPECT_EQ(FHost.Calls[0].Text, "Status: Off");
  EXPECT_EQ(FHost.Calls[1].Text, "Status: On");
  EXPECT_EQ(FHost.Calls[2].Text, "Status: On");
}

TEST_F(ModuleTest, StateSavesAndLoads) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  TMemoryStream saved;
  plug->Slots->StreamState(plug, saved.Stream(), true);
  // Two little-endian 32-bit numbers: version 1, then the parameter's value 1.
  EXPECT_EQ(saved.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));

  TMemoryStream off({1, 0, 0, 0, 0, 0, 0, 0});
  plug->Slots->StreamState(plug, off.Stream(), false);
  EXPECT_EQ(Access(plug, 0, 0, paGet), 0);

  // Carries the value 1 while 0 is stored, so the parameter would turn to 1 if version 2 were
  // loaded.
  TMemoryStream newer({2, 0, 0, 0, 1, 0, 0, 0});
  plug->Slots->StreamState(plug, newer.Stream(), false);
  EXPECT_EQ(Access(plug, 0, 0, paGet), 0);
}

TEST_F(ModuleTest, DescribeTextNamesTheParameter) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  char buffer[64];
  // Filled without any zero byte, so the string comparison holds only if the module writes the
  // terminator itself.
  std::memset(buffer, 'x', sizeof buffer);
  plug->Slots->DescribeText(plug, 0, 0, 0, buffer);
  EXPECT_STREQ(buffer, "^b^aStatus");
  // Filled anew, so that a write at the start by either call below would show; both pass a nonzero
  // argument where the first call had 0.
  std::memset(buffer, 'x', sizeof buffer);
  plug->Slots->DescribeText(plug, 1, 0, 0, buffer);
  plug->Slots->DescribeText(plug, 0, 1, 0, buffer);
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(ModuleTest, RenderFiltersLikeTheReference) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  Send(plug, pmSampleRate, 48000);
  std::vector<float> in = Tone(3000, 0.25f, -0.15f), out(in.size()), expected(in.size());
  TDCFilter reference{};
  // The coefficient shrinks as the rate grows: 44100 / 48000 is 0.91875, which gives about
  // 4.196e-6. The module has to reach the same value from the pmSampleRate message.
  reference.Coefficient = static_cast<float>(44100.0 / 48000 * 4.567e-6);
  reference.Damping = 0.96f;
  // Three consecutive blocks, with offsets doubled because a frame is two floats. The reference
  // keeps its state between blocks, so a module that started afresh in each one would drift away
  // from it.
  for (int start = 0; start < 3000; start += 1000) {
    plug->Slots->RenderEffect(plug, in.data() + 2 * start, out.data() + 2 * start, 1000);
    ProcessDCFilterReference(reference, in.data() + 2 * start, expected.data() + 2 * start, 1000);
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-7) << i;

  // Reset: the next block starts from a clear state again.
  Send(plug, pmReset, 0);
  // Both filters restart together and get the first 1000 frames again, so only the first 2000
  // floats are new and compared.
  ResetDCFilter(reference);
  plug->Slots->RenderEffect(plug, in.data(), out.data(), 1000);
  ProcessDCFilterReference(reference, in.data(), expected.data(), 1000);
  for (size_t i = 0; i < 2000; ++i) ASSERT_NEAR(out[i], expected[i], 1e-7) << i;
}

TEST_F(ModuleTest, BypassCopiesExactlyAndNothingRunsForEmptyBlocks) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  // The input lies between 0 and 1, so a 9 that survives proves that the sample was not written.
  std::vector<float> in = Tone(777, 0.5f, 0.5f), out(in.size(), 9.0f);
  plug->Slots->RenderEffect(plug, in.data(), out.data(), 0);
  plug->Slots->RenderEffect(plug, in.data(), out.data(), -5);
  EXPECT_EQ(out, std::vector<float>(in.size(), 9.0f));

  Access(plug, 0, 0, paSet);
  plug->Slots->RenderEffect(plug, in.data(), out.data(), 777);
  // Compares bits, which is stricter than comparing floats, where 0 and -0 are equal.
  EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
  std::vector<float> same = in;
  // Input and output are the same buffer here, which must come through bypass unchanged too.
  plug->Slots->RenderEffect(plug, same.data(), same.data(), 777);
  EXPECT_EQ(same, in);
}

// Once the module is closed again nothing of it may stay: no window, nothing hooked into
// the host's idle handlers; and it loads again.
TEST(ModuleUnload, LeavesNothingBehindAndLoadsAgain) {
  win::HWND parent = CreateHostWindow(0, 0, 200, 100);
  ASSERT_NE(parent, nullptr);
  TRecordingHost host;
  // Counted after the parent exists, so the parent belongs to the baseline.
  const int windows = WindowCount();
  for (int round = 0; round < 2; ++round) {
    // Lives for one round only, so the second round has to load the module anew.
    TPlugModule module(ModulePath());
    TKelvoPlugObject* plug = module.CreateInstance(host.Host(), round);
    EXPECT_EQ(plug->Slots->ParamAccess(plug, 0, 0, paGet), 1);
    // Message 0 with a window handle shows the editor in it; with 0, as below, it takes the editor
    // away again before Dispose.
    plug->Slots->HostMessage(plug, 0, 0, reinterpret_cast<intptr_t>(parent));
    PumpHostMessages();
    EXPECT_GT(WindowCount(), windows);
    plug->Slots->HostMessage(plug, 0, 0, 0);
    plug->Slots->Dispose(plug);
    PumpHostMessages();
    EXPECT_EQ(WindowCount(), windows);
    // Walks the top-level windows and names the class of a leftover, which the count alone cannot
    // tell.
    for (win::HWND w = win::GetTopWindow(nullptr); w; w = win::GetWindow(w, win::GW_HWNDNEXT))
      if (w != parent && OfThisProgram(w)) ADD_FAILURE() << "left behind: a window of class " << win::GetClassName(w);
  }
  win::DestroyWindow(parent);
  // Both rounds are over and their modules closed, so a call recorded from here on could only come
  // from an idle handler left behind.
  host.Calls.clear();
  RunHostIdle();
  EXPECT_TRUE(host.Calls.empty());
}

}  // namespace
