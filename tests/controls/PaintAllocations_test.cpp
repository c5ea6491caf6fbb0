// A warm repaint allocates nothing: every heap allocation (operator new and the C allocator
// the region library uses) is counted while a repaint runs, after the scratch pool and the
// window system's records have been used once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "controls/QuickControls.h"
#include "platform/vcl/Forms.h"
#include "tests/support/PaintedBox.h"
#include "tools/poise-host/HostWindow.h"

#if defined(__SANITIZE_ADDRESS__)
#define POISE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POISE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef POISE_COUNTS_ALLOCATIONS
#define POISE_COUNTS_ALLOCATIONS 1
#endif

namespace {
bool gArmed = false;
int gAllocations = 0;
}  // namespace


#if POISE_COUNTS_ALLOCATIONS
static void Note() {
  if (gArmed) ++gAllocations;
}
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t n) {
  Note();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t s) {
  Note();
  return __libc_calloc(n, s);
}
extern "C" void* realloc(void* p, size_t n) {
  Note();
  return __libc_realloc(p, n);
}
void* operator new(std::size_t n) {
  Note();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
#endif

namespace {

// Counts the allocations of one call.
template <class F>
int AllocationsOf(F&& Call) {
  gAllocations = 0;
  gArmed = true;
  Call();
  gArmed = false;
  return gAllocations;
}

class TRoot : public TQuickCustomControl {
 public:
  TRoot() : TQuickCustomControl(nullptr) { SetControlStyle(ControlStyle() | csAcceptsControls); }

 protected:
  void Paint() override {
    if (TDIB* d = Canvas()->DIB()) FillRectAlpha(*d, d->ClipRect(), Px(0x000080), 256);
  }
};

class PaintAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!POISE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizers own the allocator";
    FHost = CreateHostWindow(0, 0, 40, 20);
    FRoot = new TRoot;
    FRoot->SetBounds(0, 0, 40, 20);
    SetComposited(FRoot, true);
    FRoot->SetParentWindow(FHost);
    // Opaque and translucent boxes, bound to the context and drawing only into the surface;
    // the one in the middle is half covered by an opaque one in front of it.
    Under = new TBox(FRoot, Bounds(10, 4, 12, 10), Px(0x00FF00));
    Under->SetTransparent(true);
    auto* glass = new TBox(FRoot, Bounds(2, 2, 12, 8), Px(0xFF0000));
    glass->SetPaintAlpha(128);
    auto* corner = new TBox(FRoot, Bounds(16, 2, 10, 14), Px(0xFFFF00));
    corner->SetQuickFlags(corner->QuickFlags() | qfDIBOnly);
    new TBox(FRoot, Bounds(30, 2, 6, 6), Px(0x00FFFF));
    Application()->ProcessMessages();
  }
  void TearDown() override {
    delete FRoot;
    if (FHost) win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  void RepaintAll() {
    win::InvalidateRect(FRoot->Handle(), nullptr, false);
    win::UpdateWindow(FRoot->Handle());
  }
  void RepaintUnder() {
    Under->Invalidate();
    win::UpdateWindow(FRoot->Handle());
  }

  win::HWND FHost = nullptr;
  TRoot* FRoot = nullptr;
  TBox* Under = nullptr;
};

// The root's visible part is not one rectangle; bound to the context but drawing only into
// the surface, it needs no region built for a clip.
TEST_F(PaintAllocations, AWarmFullRepaintAllocatesNothing) {
  RepaintAll();
  RepaintAll();
  EXPECT_EQ(AllocationsOf([&] { RepaintAll(); }), 0);
}

TEST_F(PaintAllocations, AWarmRepaintOfOneChildAllocatesNothing) {
  RepaintUnder();
  RepaintUnder();
  int paints = Under->Paints;
  EXPECT_EQ(AllocationsOf([&] { RepaintUnder(); }), 0);
  EXPECT_EQ(Under->Paints, paints + 1);
}

}  // namespace
