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
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      base.window_ = nullptr;
      base.destroying_ = false;
      return DefWindowProcW(window, message, w, l);
    }
    if (base.destroying_) return DefWindowProcW(window, message, w, l);
    base.window_ = window;
    if (message == WM_DESTROY) base.destroying_ = true;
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
    DestroyWindow(window);
  }

  HWND window_ = nullptr;

 private:
  bool destroying_ = false;
};

}  // namespace tovra::win32
