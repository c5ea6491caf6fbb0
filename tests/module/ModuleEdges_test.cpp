// The module's edges as a strict host tries them: slots made to fail inside, parent handles
// that are no windows, state streams that break off or fail; all through the binary
// interface, and the host must come back from every call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/win/IdleHandlers.h"
#include "tests/support/ModuleFixture.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/MemoryStream.h"

namespace {

// Every call into this host throws while gHostFails is set, so whatever the module asks of
// the host fails inside the module.
bool gHostFails = false;
void FailIfAsked() {
  if (gHostFails) throw std::runtime_error("the host fails");
}
const TKelvoHostSlots kFailingHostSlots = {
    .Message = [](TKelvoHost*, TKelvoHostTag, int32_t, int32_t, intptr_t) -> intptr_t {
      FailIfAsked();
      return 0;
    },
    .ParamChanged = [](TKelvoHost*, TKelvoHostTag, int32_t, int32_t) { FailIfAsked(); },
    .ShowHint = [](TKelvoHost*, TKelvoHostTag, const char*) { FailIfAsked(); },
};

// A state stream over Bytes that misbehaves as told. Without a fault a read delivers what
// is left and answers 1 when that is less than asked, as streams do at their end.
struct TFaultyStream {
  enum TFault { None, FailAfterFilling, ShortCountAsSuccess, ThrowOnSecondRead };

  TFaultyStream(std::vector<uint8_t> Data, TFault How) : Bytes(std::move(Data)), Fault(How) {}
  TKelvoStream* Stream() { return &Object; }

  static int32_t Read(TKelvoStream* Self, void* Buffer, uint32_t Count, uint32_t* Done) {
    auto& s = *reinterpret_cast<TFaultyStream*>(Self);
    if (s.Fault == ThrowOnSecondRead && ++s.Reads == 2) throw std::runtime_error("the stream fails");
    size_t n = std::min<size_t>(Count, s.Bytes.size() - s.Position);
    if (n != 0) std::memcpy(Buffer, s.Bytes.data() + s.Position, n);
    s.Position += n;
    if (s.Fault == FailAfterFilling) {
      std::memset(Buffer, 0x5A, Count);  // the buffer is filled, yet the read failed
      if (Done != nullptr) *Done = Count;
      return static_cast<int32_t>(0x80004005u);
    }
    if (Done != nullptr) *Done = static_cast<uint32_t>(s.Fault == ShortCountAsSuccess && n > 0 ? n - 1 : n);
    return s.Fault == ShortCountAsSuccess || n == Count ? 0 : 1;
  }
  static int32_t Write(TKelvoStream*, const void*, uint32_t, uint32_t*) { throw std::runtime_error("the stream fails"); }

  static const TKelvoStreamSlots* Slots() {
    static const TKelvoStreamSlots slots = [] {
      TKelvoStreamSlots s{};  // the module calls nothing else
      s.Read = Read;
      s.Write = Write;
      return s;
    }();
    return &slots;
  }
  TKelvoStream Object{Slots()};  // first, so that the stream finds its object
  std::vector<uint8_t> Bytes;
  TFault Fault;
  size_t Position = 0;
  int Reads = 0;
};
static_assert(std::is_standard_layout_v<TFaultyStream>);

TEST_F(ModuleTest, EverySlotThatFailsInsideStillReturnsToTheHost) {
  TKelvoHost host{&kFailingHostSlots, nullptr, nullptr};
  TKelvoPlugObject* plug = sModule->CreateInstance(&host, 1);
  win::HWND window = CreateHostWindow(0, 0, 200, 100);
  Send(plug, pmEditor, reinterpret_cast<intptr_t>(window));
  gHostFails = true;
  TFaultyStream stream({1, 0, 0, 0, 0, 0, 0, 0}, TFaultyStream::ThrowOnSecondRead);
  std::vector<uint8_t> pixels(170 * 55 * 3);
  TKelvoEditorImage image{pixels.data(), 170, 55, 0, 0, 0};
  float audio[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  char name[64] = {};
  const struct {
    const char* Slot;
    std::function<void()> Call;
  } calls[] = {
      {"HostMessage 0", [&] { EXPECT_EQ(Send(plug, pmEditor, 0x1234), 0); }},
      {"HostMessage 35", [&] { EXPECT_EQ(Send(plug, pmEditorImage, reinterpret_cast<intptr_t>(&image)), 0); }},
      {"HostMessage 23", [&] { EXPECT_EQ(plug->Slots->HostMessage(plug, pmMenuKey, 13, 1), 0); }},
      {"HostMessage 4", [&] { EXPECT_EQ(Send(plug, pmSampleRate, 48000), 0); }},
      {"IdleHook", [&] { plug->Slots->IdleHook(plug); }},
      {"StreamState load", [&] { plug->Slots->StreamState(plug, stream.Stream(), false); }},
      {"StreamState save", [&] { plug->Slots->StreamState(plug, stream.Stream(), true); }},
      {"DescribeText", [&] { plug->Slots->DescribeText(plug, 0, 0, 0, name); }},
      {"HostEvent", [&] { EXPECT_EQ(plug->Slots->HostEvent(plug, 1, 2), 0); }},
      {"ParamAccess with a hint", [&] { Access(plug, 0, 0, paSet | paShowHint | paUpdateControl); }},
      {"RenderEffect", [&] { plug->Slots->RenderEffect(plug, audio, audio, 2); }},
      {"HostMessage 0 with 0", [&] { EXPECT_EQ(Send(plug, pmEditor, 0), 0); }},
      {"the idle report", [&] { RunHostIdle(); }},
  };
  for (const auto& c : calls) EXPECT_NO_THROW(c.Call()) << c.Slot;
  for (TKelvoUnusedSlot slot : plug->Slots->Unused) EXPECT_NO_THROW(slot(plug));
  EXPECT_NO_THROW(plug->Slots->Dispose(plug));
  gHostFails = false;
  win::DestroyWindow(window);
}

// A parent that is not a live window, never one or already destroyed, shows nothing, keeps
// the editor where it was and answers 0.
TEST_F(ModuleTest, AParentThatIsNoWindowShowsNoEditor) {
  win::HWND destroyed = CreateHostWindow(0, 0, 200, 100);
  win::DestroyWindow(destroyed);
  const intptr_t bogus[] = {0x1234, -1, reinterpret_cast<intptr_t>(destroyed)};
  TKelvoPlugObject* plug = Create(FHost, 1);
  const int windows = WindowCount();
  for (intptr_t parent : bogus) {
    EXPECT_EQ(Send(plug, pmEditor, parent), 0) << parent;
    EXPECT_EQ(plug->EditorHandle, nullptr) << parent;
    EXPECT_EQ(WindowCount(), windows) << parent;
  }
  // Shown in a live window first: it stays there.
  win::HWND window = CreateHostWindow(0, 0, 200, 100);
  Send(plug, pmEditor, reinterpret_cast<intptr_t>(window));
  void* shown = plug->EditorHandle;
  ASSERT_TRUE(win::IsChild(window, static_cast<win::HWND>(shown)));
  for (intptr_t parent : bogus) {
    EXPECT_EQ(Send(plug, pmEditor, parent), 0) << parent;
    EXPECT_EQ(plug->EditorHandle, shown) << parent;
    EXPECT_TRUE(win::IsChild(window, static_cast<win::HWND>(shown))) << parent;
  }
  Send(plug, pmEditor, 0);
  win::DestroyWindow(window);
}

// A state applies only when all of its 8 bytes arrive and the stream says it succeeded.
TEST_F(ModuleTest, AStateThatDoesNotArriveWholeChangesNothing) {
  TKelvoPlugObject* plug = Create(FHost, 1);
  const std::vector<uint8_t> off = {1, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    std::vector<uint8_t> Bytes;
    TFaultyStream::TFault Fault;
    int32_t Before, After;
  } cases[] = {
      {{1, 0, 0, 0, 0, 1}, TFaultyStream::None, 0, 0},  // half a value
      {{1, 0, 0, 0, 0}, TFaultyStream::None, 1, 1},
      {{1, 0, 0}, TFaultyStream::None, 1, 1},
      {{}, TFaultyStream::None, 1, 1},
      {off, TFaultyStream::FailAfterFilling, 1, 1},
      {off, TFaultyStream::ShortCountAsSuccess, 1, 1},
      {off, TFaultyStream::ThrowOnSecondRead, 1, 1},
      {off, TFaultyStream::None, 1, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, TFaultyStream::None, 1, 0},        // versions up to 1 load
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, TFaultyStream::None, 1, 0},
      {{2, 0, 0, 0, 0, 0, 0, 0}, TFaultyStream::None, 1, 1},        // a newer one is ignored
      {{1, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, TFaultyStream::None, 0, 1},  // -3 is On
      {{1, 0, 0, 0, 0, 1, 0, 0}, TFaultyStream::None, 0, 1},
  };
  for (const auto& c : cases) {
    Access(plug, 0, c.Before, paSet);
    TFaultyStream stream(c.Bytes, c.Fault);
    plug->Slots->StreamState(plug, stream.Stream(), false);
    EXPECT_EQ(Access(plug, 0, 0, paGet), c.After) << ::testing::PrintToString(c.Bytes) << " fault " << c.Fault;
  }
  // What was loaded is what is saved.
  TMemoryStream saved;
  plug->Slots->StreamState(plug, saved.Stream(), true);
  EXPECT_EQ(saved.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
