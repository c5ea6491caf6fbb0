// The application object's hooks and its idle notification.
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"

namespace {

// Checks the application object's events and its hint splitting. Handlers are callables assigned
// to fields: the idle event fires when win::RunIdleHandlers runs on this thread, the main form's
// handle is asked of a query that may be unset, and the hint event depends on the text before. The
// first test works on the shared Application(), so it must clear OnIdle before its captured locals
// go out of scope.
TEST(Application, IdleNotificationRunsFromTheThreadsIdleHandlers) {
  TApplication* application = Application();
  int idles = 0;
  application->OnIdle = [&](TObject* Sender, bool& Done) {
    EXPECT_EQ(Sender, application);
    EXPECT_TRUE(Done);
    ++idles;
  };
  win::RunIdleHandlers();
  win::RunIdleHandlers();
  application->OnIdle = nullptr;
  win::RunIdleHandlers();
  EXPECT_EQ(idles, 2);
}

TEST(Application, MainFormHandleComesFromTheQuery) {
  TApplication application(nullptr);
  EXPECT_EQ(application.MainFormHandle(), nullptr);
  application.OnGetMainFormHandle = [](TObject*, win::HWND& Handle) { Handle = reinterpret_cast<win::HWND>(0x42); };
  EXPECT_EQ(application.MainFormHandle(), reinterpret_cast<win::HWND>(0x42));
}

TEST(Application, HintNotificationOnlyOnChange) {
  TApplication application(nullptr);
  int hints = 0;
  application.OnHint = [&](TObject*) { ++hints; };
  application.SetHint("a|b");
  application.SetHint("a|b");
  application.SetHint("");
  // Three calls give two events: the first "a|b" and the change to empty count, the repeated "a|b"
  // does not.
  EXPECT_EQ(hints, 2);
}

TEST(Application, HintParts) {
  struct {
    const char *Hint, *Short, *Long;
  } cases[] = {{"a|b", "a", "b"}, {"only", "only", "only"}, {"|^b^aStatus", "", "^b^aStatus"}, {"a|b|c", "a", "b|c"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetShortHint(c.Hint), c.Short);
    EXPECT_EQ(GetLongHint(c.Hint), c.Long);
  }
}

}  // namespace
