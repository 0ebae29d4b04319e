#pragma once
// What every window class of ours does the same way.
#include <windows.h>

namespace tovra::win32 {

// A class with our icon and the given cursor; true when it exists afterwards
// (registered now or before).
inline bool RegisterWindowClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon, LPCWSTR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The object given as the creation parameter, kept in the window's user data
// from WM_NCCREATE on; null before that and once the owner cleared it.
template <typename Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM l) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace tovra::win32
