#include "win32/window_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tovra::win32 {
namespace {

constexpr UINT kDestroyYourself = WM_APP + 1;
constexpr UINT kThrow = WM_APP + 2;
constexpr UINT kRunHook = WM_APP + 3;
constexpr wchar_t kClass[] = L"TovraWindowBaseTest";

// Run by kRunHook; kept outside the owner because it may delete the owner.
std::function<void()> hook;

// Records what reached it in a log that outlives it.
class Recorder : public WindowBase<Recorder> {
 public:
  explicit Recorder(std::vector<UINT>& heard) : heard_(heard) {
    RegisterWindowClassOnce(GetModuleHandleW(nullptr), kClass, Proc, nullptr, IDC_ARROW);
    CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  }
  HWND Window() const { return window_; }
  HWND Reopen() {
    return CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  }
  bool reopenOnDestroy = false;

 private:
  friend class WindowBase<Recorder>;
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) {
    heard_.push_back(message);
    if (message == kDestroyYourself) {
      DestroyWindow(window_);
      return 7;
    }
    if (message == kThrow) throw std::runtime_error("a rule failed");
    if (message == WM_DESTROY && reopenOnDestroy) {
      reopenOnDestroy = false;
      hook();
      return 0;
    }
    if (message == kRunHook) {
      hook();  // may delete this
      return 9;
    }
    return DefWindowProcW(window_, message, w, l);
  }
  std::vector<UINT>& heard_;
};

bool Heard(const std::vector<UINT>& heard, UINT message) {
  return std::find(heard.begin(), heard.end(), message) != heard.end();
}

TEST(WindowBase, AWindowDestroyedDuringAMessageTellsItsOwnerNothingAfterWmDestroy) {
  std::vector<UINT> heard;
  Recorder owner(heard);
  const HWND window = owner.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Heard(heard, WM_CREATE)) << "messages inside CreateWindowExW reach the owner";
  EXPECT_EQ(SendMessageW(window, kDestroyYourself, 0, 0), 7);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(owner.Window(), nullptr);
  ASSERT_TRUE(Heard(heard, WM_DESTROY));
  EXPECT_EQ(heard.back(), WM_DESTROY) << "WM_NCDESTROY and later go to the default procedure";
  const std::vector<UINT> before = heard;
  SendMessageW(window, kDestroyYourself, 0, 0);
  EXPECT_EQ(heard, before) << "a dead handle reaches nobody";

  // The owner opens its next window from its last one's WM_DESTROY, before
  // that window's final message: the new window is the owner's from its
  // first message on.
  heard.clear();
  Recorder reopening(heard);
  const HWND first = reopening.Window();
  HWND second = nullptr;
  hook = [&] { second = reopening.Reopen(); };
  reopening.reopenOnDestroy = true;
  DestroyWindow(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reopening.Window(), second) << "the old window's last message left the new one alone";
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), static_cast<UINT>(WM_CREATE)), 2)
      << "the new window's creation was heard";
  EXPECT_EQ(SendMessageW(second, kDestroyYourself, 0, 0), 7);
  hook = nullptr;
}

// A shell that goes away first, with its window still up, or from inside one
// of its own window's messages: the window is unlinked before it is
// destroyed, so the owner hears none of the destroy messages.
TEST(WindowBase, AnOwnerDestroyedWhileItsWindowStillGetsMessagesHearsNoMore) {
  std::vector<UINT> heard;
  auto owner = std::make_unique<Recorder>(heard);
  HWND window = owner->Window();
  heard.clear();
  owner.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(heard.empty());

  auto inside = std::make_unique<Recorder>(heard);
  window = inside->Window();
  heard.clear();
  hook = [&] { inside.reset(); };
  EXPECT_EQ(SendMessageW(window, kRunHook, 0, 0), 9);
  EXPECT_EQ(inside, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(heard, (std::vector<UINT>{kRunHook}));
  hook = nullptr;
}

TEST(WindowBase, AnExceptionStaysInsideTheWindowProcedure) {
  std::vector<UINT> heard;
  Recorder owner(heard);
  EXPECT_EQ(SendMessageW(owner.Window(), kThrow, 0, 0), 0) << "the default answer";
  EXPECT_TRUE(IsWindow(owner.Window()));
  EXPECT_EQ(SendMessageW(owner.Window(), kDestroyYourself, 0, 0), 7) << "and the window still works";
}

}  // namespace
}  // namespace tovra::win32
