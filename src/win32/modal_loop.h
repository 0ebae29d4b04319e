#pragma once
// The message loop of a window that behaves like a modal dialog while its
// owner stays disabled: Tab and Esc work in it, and every other window of
// the thread (the panel's timers included) keeps being served.
#include <windows.h>

namespace tovra::win32 {

// Runs until done turns true, a quit message arrives (posted again, so the
// outer loop ends too) or the message queue fails.
inline void RunModalLoop(HWND dialog, const bool& done) {
  MSG msg;
  while (!done) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace tovra::win32
