// The binary interface as a Windows host sees it: the same offsets and sizes with 32-bit
// long, and no exception out of a slot, through the platform's own unwinder.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>

#include "host/KelvoPlugin.h"
#include "plugin/KP_PlugClass.h"

static_assert(sizeof(long) == 4, "this is the LLP64 build");

namespace {

TEST(BinaryInterface, LayoutIsTheSameAsOnLinux) {
  EXPECT_EQ(sizeof(TKelvoPlugObject), 176u);
  EXPECT_EQ(offsetof(TKelvoPlugObject, Host), 168u);
  EXPECT_EQ(offsetof(TPlugInfo, LongName), 4u);
  EXPECT_EQ(offsetof(TPlugInfo, Reserved), 28u);
  EXPECT_EQ(sizeof(TKelvoPlugSlots), 160u);
  EXPECT_EQ(offsetof(TKelvoHost, AppWindow), 16u);
}

// Every operation fails the way a plug-in's code can fail.
class TThrowingPlug : public TKelvoPlug {
 public:
  TThrowingPlug() : TKelvoPlug(nullptr, 7, &TKelvoPlugSlotsOf<TThrowingPlug>::Table) {}
  intptr_t HostMessage(int32_t, int32_t, intptr_t) override { throw std::runtime_error("message"); }
  void IdleHook() override { throw 1; }
  void StreamState(TKelvoStream*, bool) override { throw std::bad_alloc(); }
  void DescribeText(int32_t, int32_t, intptr_t, char*) override { throw std::runtime_error("text"); }
  int32_t HostEvent(int32_t, int32_t) override { throw std::runtime_error("event"); }
  int32_t ParamAccess(int32_t, int32_t, int32_t) override { throw std::runtime_error("param"); }
  void RenderEffect(const float*, float*, int32_t) override { throw std::runtime_error("render"); }
  void ShowHintText(const std::string&, const std::string&) override {}
  std::string GetStorageName() override { return {}; }
  int32_t ParamIndexOf(TComponent*) override { return -1; }
  void EditorTick() override {}
};

TEST(BinaryInterface, NoExceptionLeavesASlot) {
  TKelvoPlugObject* object = (new TThrowingPlug)->Object();
  const TKelvoPlugSlots* slots = object->Slots;
  EXPECT_EQ(object->HostTag, 7);
  EXPECT_EQ(slots->HostMessage(object, 0, 0, 0), 0);
  slots->IdleHook(object);
  slots->StreamState(object, nullptr, true);
  char buffer[16] = {};
  slots->DescribeText(object, 0, 0, 0, buffer);
  EXPECT_EQ(slots->HostEvent(object, 1, 2), 0);
  EXPECT_EQ(slots->ParamAccess(object, 0, 1, 2), 0);
  float samples[4] = {};
  slots->RenderEffect(object, samples, samples, 2);
  slots->Unused[3](object);  // the abstract-call error stays inside too
  slots->Dispose(object);
}

}  // namespace
