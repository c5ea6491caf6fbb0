// poise-host editor --window on a display of the test's own: what the X server holds for the
// window is the --png picture of the same state, a click made through the server reaches the
// switch, closing the window ends the program cleanly, and without a display it is one line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/EditorPictureTest.h"
#include "tests/support/XvfbDisplay.h"

namespace {

constexpr int kWidth = 170, kHeight = 55;

class LiveEditorTest : public EditorPictureTest {
 protected:
  void SetUp() override {
    EditorPictureTest::SetUp();
    ASSERT_FALSE(FDisplay.Name().empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (FLive) {
      if (FPid > 0) kill(FPid, SIGTERM);
      pclose(FLive);
    }
    EditorPictureTest::TearDown();
  }

  std::string Host() const {
    const char* bin = std::getenv("POISE_BIN");
    return std::string(bin != nullptr ? bin : POISE_BINARY_DIR "/bin") + "/poise-host";
  }

  // Starts poise-host editor Arguments --window on Display, its output read by FOut.
  void Start(const TXvfbDisplay& Display, const std::string& Arguments) {
    // The shell says its number, then becomes poise-host, so that a failed test can end it.
    const std::string command = "cd '" + FDir.string() + "' && echo $$ && DISPLAY=" + Display.Name() + " exec '" +
                                Host() + "' editor " + Arguments + " --window 2>err.txt";
    FLive = popen(command.c_str(), "r");
    ASSERT_NE(FLive, nullptr);
    FOut = std::make_unique<TLineReader>(FLive);
    FPid = std::atoi(FOut->Until("").c_str());
  }

  // Starts poise-host editor Arguments --window on the test's display; answers its X window
  // once it shows.
  xcb_window_t Open(const std::string& Arguments) {
    Start(FDisplay, Arguments);
    if (!FLive) return 0;
    unsigned id = 0;
    int w = 0, h = 0;
    const std::string line = FOut->Until("Window ");
    if (std::sscanf(line.c_str(), "Window x11=0x%x width=%d height=%d", &id, &w, &h) != 3) return 0;
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    return id;
  }

  // Closes the window as a window manager does; answers poise-host's exit status.
  int Close(xcb_window_t Window) {
    FDisplay.RequestClose(Window);
    FOut->Until("\x01");  // to the end of the output
    const int status = pclose(FLive);
    FLive = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The window's pixels once they equal Expected, or as they are when the animations
  // should long have ended.
  std::vector<uint32_t> Settled(xcb_window_t Window, const std::vector<uint32_t>& Expected) {
    std::vector<uint32_t> now;
    for (int i = 0; i < 200; ++i) {
      now = FDisplay.Pixels(Window, kWidth, kHeight);
      if (now == Expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
  }

  TXvfbDisplay FDisplay;
  FILE* FLive = nullptr;
  pid_t FPid = -1;
  std::unique_ptr<TLineReader> FOut;
};

TEST_F(LiveEditorTest, TheScreenShowsThePictureAndAClickThroughTheServerReachesTheSwitch) {
  const std::vector<uint32_t> on = Picture(""), off = Picture("'click 20,18' 'wait 1000'");
  ASSERT_EQ(on.size(), size_t(kWidth * kHeight));
  ASSERT_NE(on, off);
  xcb_window_t window = Open("");
  ASSERT_NE(window, 0u) << FOut->All << Slurp(At("err.txt"));
  EXPECT_EQ(FDisplay.Pixels(window, kWidth, kHeight), on);

  const std::string click = "DISPLAY=" + FDisplay.Name() + " xdotool mousemove --window " + std::to_string(window) +
                            " 20 18 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  EXPECT_EQ(FOut->Until("ParamChanged"), "ParamChanged index=0 value=0") << FOut->All;
  EXPECT_EQ(FOut->Until("ShowHint"), "ShowHint \"Status: Off\"") << FOut->All;
  EXPECT_EQ(Settled(window, off), off);

  EXPECT_EQ(Close(window), 0);
  EXPECT_EQ(Slurp(At("err.txt")), "");
}

TEST_F(LiveEditorTest, TheStepsRunBeforeTheWindowIsHandedOver) {
  xcb_window_t window = Open("'click 20,18'");
  ASSERT_NE(window, 0u) << FOut->All << Slurp(At("err.txt"));
  EXPECT_NE(FOut->All.find("ParamChanged index=0 value=0\nShowHint \"Status: Off\"\nWindow x11="), std::string::npos)
      << FOut->All;
  const std::vector<uint32_t> off = Picture("'click 20,18' 'wait 1000'");
  EXPECT_EQ(Settled(window, off), off);
  EXPECT_EQ(Close(window), 0);
}

// The viewable windows on the display's root: the host window and any open menu.
int ShownWindows(const TXvfbDisplay& Display) {
  xcb_connection_t* c = Display.Connection();
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, Display.Root()), nullptr);
  int shown = 0;
  if (tree == nullptr) return shown;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    if (a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE) ++shown;
    std::free(a);
  }
  std::free(tree);
  return shown;
}

// The steps' own menus close once the steps are played; one the person opens stays open.
TEST_F(LiveEditorTest, AMenuThePersonOpensStaysOpen) {
  xcb_window_t window = Open("");
  ASSERT_NE(window, 0u) << FOut->All << Slurp(At("err.txt"));
  ASSERT_EQ(ShownWindows(FDisplay), 1);
  const std::string click = "DISPLAY=" + FDisplay.Name() + " xdotool mousemove --window " + std::to_string(window) +
                            " 20 18 click 3";
  ASSERT_EQ(std::system(click.c_str()), 0);
  EXPECT_EQ(FOut->Until("MenuItem"), "MenuItem index=0 text=\"&Reset\" enabled=1 checked=0") << FOut->All;
  // What closed it did so at the menu's first idle moments.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ShownWindows(FDisplay), 2);
  EXPECT_EQ(Close(window), 0);
}

TEST_F(LiveEditorTest, ADisplayThatGoesAwayEndsTheProgramWithOneLine) {
  auto lost = std::make_unique<TXvfbDisplay>();
  ASSERT_FALSE(lost->Name().empty());
  Start(*lost, "");
  ASSERT_NE(FOut->Until("Window x11="), "");
  lost.reset();
  FOut->Until("\x01");
  const int status = pclose(FLive);
  FLive = nullptr;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Slurp(At("err.txt")), "poise-host: the X display closed the connection\n");
}

TEST_F(LiveEditorTest, WithoutADisplayItIsOneClearLine) {
  struct {
    const char *Before, *Error;
  } cases[] = {
      {"unset DISPLAY", "poise-host: --window cannot show the editor: no X display: $DISPLAY is not set\n"},
      {"export DISPLAY=:9871", "poise-host: --window cannot show the editor: cannot open the X display \":9871\"\n"},
  };
  for (const auto& c : cases) {
    TRun r = Run("editor --window", c.Before);
    EXPECT_EQ(r.Status, 1) << c.Before;
    EXPECT_EQ(r.Err, c.Error);
    EXPECT_EQ(r.Out, "");
  }
}

}  // namespace
