#pragma once
// The one window procedure of our windows.
#include <windows.h>

#include <utility>

#include "win32/window_class.h"

namespace tovra::win32 {

// An owner derives from WindowBase<Owner>, registers its class with
// WindowBase<Owner>::Proc, passes itself as the creation parameter, and gives
// LRESULT Handle(UINT message, WPARAM w, LPARAM l). The base keeps window_
// from the first message (several arrive inside CreateWindowExW, before it
// returns) and keeps every exception inside the procedure. WM_DESTROY is the
// last message the owner hears; the base unlinks the window from its owner at
// WM_NCDESTROY, the last one the window gets, so nothing reaches an owner that
// may already be gone.
template <typename Owner>
class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
    Owner* owner = WindowOwner<Owner>(window, message, l);
    if (owner == nullptr) return DefWindowProcW(window, message, w, l);
    WindowBase& base = *owner;
    // Kept per window: an owner may open its next window from its last
    // one's WM_DESTROY, before that window has had its final message.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (base.window_ == window) base.window_ = nullptr;
      if (base.dying_ == window) base.dying_ = nullptr;
      return DefWindowProcW(window, message, w, l);
    }
    if (window == base.dying_) return DefWindowProcW(window, message, w, l);
    base.window_ = window;
    if (message == WM_DESTROY) base.dying_ = window;
    try {
      return owner->Handle(message, w, l);
    } catch (...) {
      // Nothing may unwind into the system's code that called us; the
      // message just gets the default answer.
    }
    return DefWindowProcW(window, message, w, l);
  }

 protected:
  WindowBase() = default;
  // An owner that goes first takes its window with it, unlinked before the
  // destroy messages, so they reach no half-destroyed owner.
  ~WindowBase() { DestroyOwnWindow(); }

  void DestroyOwnWindow() {
    if (window_ == nullptr) return;
    const HWND window = std::exchange(window_, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (dying_ == window) dying_ = nullptr;  // its WM_NCDESTROY will not come here
    DestroyWindow(window);
  }

  HWND window_ = nullptr;

 private:
  HWND dying_ = nullptr;  // past its WM_DESTROY, before its WM_NCDESTROY
};

}  // namespace tovra::win32
