// Looks at and pokes the running panel from inside the Wine session, where
// xdotool cannot: posted hotkeys, the tray icon, window styles.
//   panel_probe hotkey ID | tray | topmost | visible | close
//   panel_probe checkbox-click ID | checkbox-checked ID
//   panel_probe dialog | dialog-text TEXT | dialog-command ID
//   panel_probe errorbox        prints the start-up error box's text and closes it
// Exit code 0 means yes / done, 1 no, 2 no such window.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  const wchar_t* command = argv[1];
  if (std::wcsncmp(command, L"dialog", 6) == 0) {
    HWND dialog = FindWindowW(L"TovraPlatformPath", L"\u914d\u7f6e 11 \u5e73\u53f0");
    if (dialog == nullptr || !IsWindowVisible(dialog)) return 2;
    if (std::wcscmp(command, L"dialog-text") == 0 && argc >= 3) {
      return SetWindowTextW(GetDlgItem(dialog, 100), argv[2]) ? 0 : 1;
    }
    if (std::wcscmp(command, L"dialog-command") == 0 && argc >= 3) {
      return PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[2])), 0) ? 0 : 1;
    }
    return 0;
  }
  if (std::wcscmp(command, L"errorbox") == 0) {
    HWND box = FindWindowW(L"#32770", L"\u82f1\u96c4\u622a\u56fe\u63d0\u793a");
    if (box == nullptr) return 2;
    wchar_t text[512] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    char utf8[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::fputs(utf8, stdout);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
  HWND panel = FindWindowW(L"TovraLocal", L"TOVRA");
  if (panel == nullptr) return 2;
  const wchar_t* what = command;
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
  if (std::wcscmp(what, L"close") == 0) return PostMessageW(panel, WM_CLOSE, 0, 0) ? 0 : 1;
  if (argc >= 3 && std::wcsncmp(what, L"checkbox", 8) == 0) {
    HWND box = GetDlgItem(panel, _wtoi(argv[2]));
    if (box == nullptr) return 2;
    if (std::wcscmp(what, L"checkbox-click") == 0) {
      SendMessageW(box, BM_CLICK, 0, 0);
      return 0;
    }
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1;
  }
  return 2;
}
