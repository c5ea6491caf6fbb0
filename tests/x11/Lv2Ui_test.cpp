// The bundle's editor under a host made on the LV2 UI interface directly: instantiated into
// an X window of the host's on a display of the test's own, it shows the editor's picture,
// a click through the server writes the Status port, and a Status port event moves the
// switch. The host's idle calls are all that run it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/EditorPictureTest.h"
#include "tests/support/XvfbDisplay.h"

#if POISE_LV2_UI

#include <lv2/ui/ui.h>

#include "lv2/PoiseLv2.h"

namespace {

// The size the editor has to ask the host for, and the area in which its pixels are compared with
// the pictures.
constexpr int kWidth = 170, kHeight = 55;

// One call of the host's write function. Value stays 0 when Size is not that of a float, so a test
// checks Size as well before it takes 0 for the switch being off.
struct TWrite {
  uint32_t Port, Size, Protocol;
  float Value;
};

// The fixture is the host: it loads the editor's library, owns the parent window and hands itself
// over as the controller. A test stores the parent's id in FParentFeature, calls Instantiate, then
// drives the editor through IdleUntil.
class Lv2UiTest : public EditorPictureTest {
 protected:
  void SetUp() override {
    EditorPictureTest::SetUp();
    ASSERT_FALSE(FDisplay.Name().empty()) << "Xvfb did not start";
    // The features carry a window id but no display name, and an id means something only on its
    // own server. The environment has to name the test's display before the editor is
    // instantiated.
    setenv("DISPLAY", FDisplay.Name().c_str(), 1);
    FLibrary = dlopen(POISE_BINARY_DIR "/lv2/poise.lv2/poise-lv2-ui.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    auto descriptor = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(FLibrary, "lv2ui_descriptor"));
    ASSERT_NE(descriptor, nullptr);
    FUi = descriptor(0);
    ASSERT_NE(FUi, nullptr);
    // Descriptors are asked for by index until null comes back, so null at 1 says that the bundle
    // has a single editor.
    EXPECT_EQ(descriptor(1), nullptr);
    EXPECT_STREQ(FUi->URI, "urn:kelvo:poise#ui");
    FIdle = static_cast<const LV2UI_Idle_Interface*>(FUi->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(FIdle, nullptr);

    xcb_connection_t* c = FDisplay.Connection();
    FParent = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, FParent, FDisplay.Root(), 10, 10, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, FParent);
    // Requests wait in this connection's buffer. The editor does not share the connection, so the
    // parent has to be sent off before the editor is told its id.
    xcb_flush(c);
  }
  void TearDown() override {
    // A test that has cleaned up the editor itself sets FHandle to null, which keeps cleanup from
    // running twice on one handle.
    if (FHandle) FUi->cleanup(FHandle);
    unsetenv("DISPLAY");
    EditorPictureTest::TearDown();
  }

  // The widget is an X window id carried in a pointer. It starts as null, so FWidget is 0 unless
  // the editor hands a window over. The features are read during this call, so they have to be
  // filled in before it.
  LV2UI_Handle Instantiate(const char* PluginUri) {
    LV2UI_Widget widget = nullptr;
    FHandle = FUi->instantiate(FUi, PluginUri, POISE_BINARY_DIR "/lv2/poise.lv2/", Write, this, &widget, FFeatures);
    FWidget = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(widget));
    return FHandle;
  }

  // Runs the host's idle calls until Done, or for as long as no animation could take.
  template <class F>
  void IdleUntil(F Done) {
    // At most 500 turns with 10 ms of sleep each, so about five seconds or a little more. Done is
    // asked before each idle call, and running out of turns is not reported: the caller checks the
    // result itself.
    for (int i = 0; i < 500 && !Done(); ++i) {
      EXPECT_EQ(FIdle->idle(FHandle), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<uint32_t> SettledPixels(const std::vector<uint32_t>& Expected) {
    std::vector<uint32_t> now;
    // The assignment inside the condition keeps the latest pixels, so after a timeout the caller's
    // comparison shows what was really on the screen.
    IdleUntil([&] { return (now = FDisplay.Pixels(FWidget, kWidth, kHeight)) == Expected; });
    return now;
  }

  // A plain C callback, hence static; Controller is the fixture that Instantiate passed. The value
  // is copied out here because Buffer belongs to the caller.
  static void Write(LV2UI_Controller Controller, uint32_t Port, uint32_t Size, uint32_t Protocol, const void* Buffer) {
    float value = 0;
    if (Size == sizeof value) std::memcpy(&value, Buffer, sizeof value);
    static_cast<Lv2UiTest*>(Controller)->FWrites.push_back({Port, Size, Protocol, value});
  }
  // Records the wish and answers 0 for success; the parent window keeps its 300 x 200.
  static int Resize(LV2UI_Feature_Handle Handle, int Width, int Height) {
    static_cast<Lv2UiTest*>(Handle)->FAskedSize = {Width, Height};
    return 0;
  }

  TXvfbDisplay FDisplay;
  void* FLibrary = nullptr;
  const LV2UI_Descriptor* FUi = nullptr;
  const LV2UI_Idle_Interface* FIdle = nullptr;
  LV2UI_Handle FHandle = nullptr;
  xcb_window_t FParent = 0, FWidget = 0;
  std::vector<TWrite> FWrites;
  std::pair<int, int> FAskedSize;
  LV2UI_Resize FResize{this, Resize};
  // Null until a test stores the parent's id here; the pointer holds the id itself, not its
  // address.
  LV2_Feature FParentFeature{LV2_UI__parent, nullptr};
  LV2_Feature FIdleFeature{LV2_UI__idleInterface, nullptr};
  LV2_Feature FResizeFeature{LV2_UI__resize, &FResize};
  // The null entry ends the list.
  const LV2_Feature* FFeatures[4] = {&FParentFeature, &FIdleFeature, &FResizeFeature, nullptr};
};

TEST_F(Lv2UiTest, TheEditorInTheHostsWindowWritesAndFollowsTheStatusPort) {
  // The second picture plays the same steps the test makes below: the click turns the switch off,
  // set 1 turns it on again, and the wait lets the animation end.
  const std::vector<uint32_t> on = Picture(""), back = Picture("'click 20,18' 'set 1' 'wait 1000'");
  FParentFeature.data = reinterpret_cast<void*>(static_cast<uintptr_t>(FParent));
  ASSERT_NE(Instantiate(TPoiseLv2::URI), nullptr);
  ASSERT_NE(FWidget, 0u);
  EXPECT_EQ(FAskedSize, std::make_pair(kWidth, kHeight));
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(FDisplay.Connection(), xcb_query_tree(FDisplay.Connection(), FWidget), nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->parent, FParent);
  free(tree);
  EXPECT_EQ(SettledPixels(on), on);

  const std::string click =
      "DISPLAY=" + FDisplay.Name() + " xdotool mousemove --window " + std::to_string(FWidget) + " 20 18 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  // The click has reached the server, but the editor takes it in only during idle calls.
  IdleUntil([&] { return !FWrites.empty(); });
  ASSERT_EQ(FWrites.size(), 1u);
  EXPECT_EQ(FWrites[0].Port, uint32_t(TPoiseLv2::StatusPort));
  EXPECT_EQ(FWrites[0].Size, sizeof(float));
  // Protocol 0 is LV2's plain float value for a control port.
  EXPECT_EQ(FWrites[0].Protocol, 0u);
  EXPECT_EQ(FWrites[0].Value, 0.0f);

  const float one = 1;
  FUi->port_event(FHandle, TPoiseLv2::StatusPort, sizeof one, 0, &one);
  EXPECT_EQ(SettledPixels(back), back);
  EXPECT_EQ(FWrites.size(), 1u) << "a port event is not written back";

  // The window must be gone once cleanup returns, so asking for its geometry has to give an error
  // and no reply.
  FUi->cleanup(FHandle);
  FHandle = nullptr;
  xcb_generic_error_t* error = nullptr;
  free(xcb_get_geometry_reply(FDisplay.Connection(), xcb_get_geometry(FDisplay.Connection(), FWidget), &error));
  EXPECT_NE(error, nullptr) << "the editor's window outlived the editor";
  free(error);
}

TEST_F(Lv2UiTest, WithoutAParentOrForAnotherPluginThereIsNoEditor) {
  EXPECT_EQ(Instantiate(TPoiseLv2::URI), nullptr);
  FParentFeature.data = reinterpret_cast<void*>(static_cast<uintptr_t>(FParent));
  // The parent is valid by now, so the foreign URI alone is the reason for the refusal.
  EXPECT_EQ(Instantiate("urn:someone:else"), nullptr);
  FParentFeature.data = reinterpret_cast<void*>(uintptr_t{0x7FFFFF});  // no window of the display
  EXPECT_EQ(Instantiate(TPoiseLv2::URI), nullptr);
}

TEST_F(Lv2UiTest, ACopiedBundlesEditorTakesTheWindowSystemFromBesideItself) {
  // The copy lies outside the build tree, so a library path fixed to the build folder would show
  // up in ldd's output.
  const std::filesystem::path copy = FDir / "elsewhere" / "poise.lv2";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy(POISE_BINARY_DIR "/lv2/poise.lv2", copy, std::filesystem::copy_options::recursive);
  // One copy of the window system for the editor, its presenter and the module: the bundle's.
  ASSERT_EQ(std::system(("ldd '" + (copy / "poise-lv2-ui.so").string() + "' >'" + At("ldd.txt").string() + "'").c_str()), 0);
  const std::string found = Slurp(At("ldd.txt"));
  for (const char* library : {"libpoise_win.so", "libpoise_win_x11.so"})
    EXPECT_NE(found.find(std::string(library) + " => " + (copy / library).string()), std::string::npos) << found;
}

}  // namespace

#else

// Keeps the suite visible as skipped in a build without the bundle.
TEST(Lv2UiTest, Unavailable) { GTEST_SKIP() << "the LV2 bundle is not built (lv2-dev or patchelf missing)"; }

#endif
