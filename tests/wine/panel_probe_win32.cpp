// Looks at and pokes the running panel from inside the Wine session, where
// xdotool cannot: posted hotkeys, the tray icon, window styles.
//   panel_probe hotkey ID | tray | topmost | visible
// Exit code 0 means yes / done, 1 no, 2 no panel window.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  HWND panel = FindWindowW(L"TovraLocal", L"TOVRA");
  if (panel == nullptr) return 2;
  const wchar_t* what = argv[1];
  if (std::wcscmp(what, L"hotkey") == 0 && argc >= 3) {
    return PostMessageW(panel, WM_HOTKEY, static_cast<WPARAM>(_wtoi(argv[2])), 0) ? 0 : 1;
  }
  if (std::wcscmp(what, L"tray") == 0) {
    // Modifying an icon succeeds only when the panel added it.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = panel;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, L"TOVRA", 128);
    return Shell_NotifyIconW(NIM_MODIFY, &data) ? 0 : 1;
  }
  if (std::wcscmp(what, L"topmost") == 0) return (GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 0 : 1;
  if (std::wcscmp(what, L"visible") == 0) return IsWindowVisible(panel) ? 0 : 1;
  return 2;
}
