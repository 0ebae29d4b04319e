#pragma once
// The controls of our small dialogs, laid out in logical pixels and created
// at the display's scale in one font.
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

namespace tovra::win32 {

inline int Scaled(double logical, double uiScale) {
  return static_cast<int>(std::lround(logical * uiScale));
}

struct DialogControl {
  int id;  // 0 for a label nobody addresses
  const wchar_t* windowClass;
  std::wstring text;
  DWORD style;
  DWORD exStyle;
  int x, y, width, height;
};

// The controls' handles in the order given; nullptr where one failed.
inline std::vector<HWND> CreateDialogControls(HWND dialog, HINSTANCE instance,
                                              const std::vector<DialogControl>& controls, double uiScale, HFONT font) {
  std::vector<HWND> created;
  for (const DialogControl& c : controls) {
    HWND control =
        CreateWindowExW(c.exStyle, c.windowClass, c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style, Scaled(c.x, uiScale),
                        Scaled(c.y, uiScale), Scaled(c.width, uiScale), Scaled(c.height, uiScale), dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    if (control != nullptr && font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    created.push_back(control);
  }
  return created;
}

}  // namespace tovra::win32
