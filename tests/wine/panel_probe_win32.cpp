// Looks at and pokes the running panel from inside the Wine session, where
// xdotool cannot: posted hotkeys, the tray icon, window styles.
//   panel_probe hotkey ID | tray | topmost | visible | close | activate | raise
//   panel_probe checkbox-click ID | checkbox-checked ID
//   panel_probe dialog | dialog-text TEXT | dialog-command ID
//   panel_probe errorbox        prints the start-up error box's text and closes it
//   panel_probe status          prints the panel's status ("title\ndetail", control 4203)
//   panel_probe rect panel|cue|calibration|game
//                               prints "left top right bottom" of that window;
//                               exit 0 visible, 1 hidden, 2 none
//   panel_probe client game     prints the game's client area on the screen, "left top right bottom"
//   panel_probe foreground      prints the foreground window's class and title
//   panel_probe cell W H INDEX [GRID]
//                               prints the cell's rectangle on a W x H client for
//                               the default grid or GRID as stored in the settings
//   panel_probe gdi             prints the number of GDI objects the panel's process holds
//   panel_probe soak N
//                               N forced captures (F9), each followed by a full
//                               repaint, all synchronous; prints the GDI count every
//                               1000 cycles and the status at the end
//   panel_probe room-dialog | room-info | room-code | room-rect ID | room-command ID
//   panel_probe room-watch MS   prints "watching", then every change of the room
//                               dialog's information text during MS milliseconds
//   panel_probe panel-rect | status | room-status | enabled | clipboard
//   panel_probe watch MS        prints "watching", then during MS milliseconds
//                               "MS1970 status=ROOMSTATUS cue=l,t,r,b|-" at every change
//     (-info, -code, -status print UTF-8 text; -rect prints "left top right bottom" on the screen)
// Exit code 0 means yes / done, 1 no, 2 no such window.
#include <windows.h>
#include <shellapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "detect/grid_geometry.h"
#include "app/settings.h"

namespace {

void PrintUtf8(const std::wstring& text) {
  std::fputs(tovra::WideToUtf8(text).c_str(), stdout);
}

std::wstring StatusText(HWND panel) {
  HWND status = GetDlgItem(panel, 4203);
  if (status == nullptr) return L"";
  std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(status)) + 1);
  GetWindowTextW(status, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// The process's GDI handle table is shared read-only with every process, as on
// Windows: the PEB points at it. A used entry has a non-zero type.
long GdiObjectCount(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return -1;
  long count = -1;
  PROCESS_BASIC_INFORMATION info{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof info, nullptr) == 0) {
    const auto* peb = reinterpret_cast<const char*>(info.PebBaseAddress);
    uint64_t table = 0;
    SIZE_T got = 0;
    // GdiSharedHandleTable sits at 0xF8 in the 64-bit PEB.
    if (ReadProcessMemory(process, peb + 0xF8, &table, sizeof table, &got) && table != 0) {
      struct Entry {
        uint64_t object;
        uint16_t processId;
        uint16_t count;
        uint16_t unique;
        uint8_t type;
        uint8_t flags;
        uint64_t user;
      };
      static_assert(sizeof(Entry) == 24);
      std::vector<Entry> entries(0x10000);
      if (ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                            entries.size() * sizeof(Entry), &got)) {
        count = 0;
        for (size_t i = 0; i < got / sizeof(Entry); ++i) {
          if (entries[i].type != 0) ++count;
        }
      }
    }
  }
  CloseHandle(process);
  return count;
}

HWND FindNamed(const wchar_t* what) {
  if (std::wcscmp(what, L"panel") == 0) return FindWindowW(L"TovraLocal", L"TOVRA");
  if (std::wcscmp(what, L"cue") == 0) return FindWindowW(L"TovraHeroCue", nullptr);
  if (std::wcscmp(what, L"calibration") == 0) return FindWindowW(L"TovraHeroCalibration", nullptr);
  if (std::wcscmp(what, L"game") == 0) return FindWindowW(L"TovraFakeGame", L"Warcraft III");
  return nullptr;
}

}  // namespace

namespace {

void PrintUtf8(const wchar_t* text) {
  char utf8[8192] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  std::fputs(utf8, stdout);
}

// GetWindowTextW on another process's window reads only the caption the window
// was created or last retitled with: an edit box's typed text is not there.
// WM_GETTEXT asks the control itself.
std::wstring ControlText(HWND window) {
  wchar_t text[2048] = L"";
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &copied);
  return text;
}

int PrintText(HWND window) {
  if (window == nullptr) return 2;
  PrintUtf8(ControlText(window));
  return 0;
}

int PrintRect(HWND window) {
  if (window == nullptr) return 2;
  RECT r{};
  GetWindowRect(window, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  return 0;
}

// The information text is the lower of the dialog's two labels.
BOOL CALLBACK FindInfoLabel(HWND child, LPARAM found) {
  wchar_t cls[16] = L"";
  GetClassNameW(child, cls, 16);
  if (std::wcscmp(cls, L"Static") != 0 && std::wcscmp(cls, L"STATIC") != 0) return TRUE;
  HWND* best = reinterpret_cast<HWND*>(found);
  RECT r{}, b{};
  GetWindowRect(child, &r);
  if (*best != nullptr) GetWindowRect(*best, &b);
  if (*best == nullptr || r.top > b.top) *best = child;
  return TRUE;
}

int RoomDialog(const wchar_t* command, int argc, wchar_t** argv) {
  HWND dialog = FindWindowW(L"TovraRoomDialog", nullptr);
  if (dialog == nullptr || !IsWindowVisible(dialog)) return 2;
  if (std::wcscmp(command, L"room-info") == 0) {
    HWND info = nullptr;
    EnumChildWindows(dialog, FindInfoLabel, reinterpret_cast<LPARAM>(&info));
    return PrintText(info);
  }
  if (std::wcscmp(command, L"room-code") == 0) return PrintText(GetDlgItem(dialog, 100));
  if (std::wcscmp(command, L"room-rect") == 0 && argc >= 3) return PrintRect(GetDlgItem(dialog, _wtoi(argv[2])));
  if (std::wcscmp(command, L"room-command") == 0 && argc >= 3) {
    return PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[2])), 0) ? 0 : 1;
  }
  if (std::wcscmp(command, L"room-watch") == 0 && argc >= 3) {
    // A transient text lasts one 300 ms refresh, less than it takes Wine to
    // start a probe: one probe watches from inside the session instead.
    HWND info = nullptr;
    EnumChildWindows(dialog, FindInfoLabel, reinterpret_cast<LPARAM>(&info));
    std::puts("watching");
    std::fflush(stdout);
    std::wstring last = L"\x1";
    const DWORD until = GetTickCount() + static_cast<DWORD>(_wtoi(argv[2]));
    while (static_cast<LONG>(until - GetTickCount()) > 0 && IsWindow(info)) {
      const std::wstring text = ControlText(info);
      if (last != text) {
        last = text;
        PrintUtf8(last + L"\n");
        std::fflush(stdout);
      }
      Sleep(10);
    }
    return 0;
  }
  return 0;
}

}  // namespace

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
  if (std::wcscmp(command, L"room-dialog") == 0 || std::wcscmp(command, L"room-info") == 0 ||
      std::wcscmp(command, L"room-code") == 0 || std::wcscmp(command, L"room-rect") == 0 ||
      std::wcscmp(command, L"room-command") == 0 || std::wcscmp(command, L"room-watch") == 0) {
    return RoomDialog(command, argc, argv);
  }
  if (std::wcscmp(command, L"clipboard") == 0) {
    if (!OpenClipboard(nullptr)) return 1;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (text != nullptr) {
      PrintUtf8(text);
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text != nullptr ? 0 : 1;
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
  if (std::wcscmp(command, L"rect") == 0 && argc >= 3) {
    HWND window = FindNamed(argv[2]);
    if (window == nullptr) return 2;
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return IsWindowVisible(window) && !IsIconic(window) ? 0 : 1;
  }
  if (std::wcscmp(command, L"client") == 0 && argc >= 3) {
    HWND window = FindNamed(argv[2]);
    if (window == nullptr) return 2;
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
  }
  if (std::wcscmp(command, L"foreground") == 0) {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return 2;
    wchar_t cls[256] = L"", title[256] = L"";
    GetClassNameW(window, cls, 256);
    GetWindowTextW(window, title, 256);
    PrintUtf8(std::wstring(cls) + L" " + title + L"\n");
    return 0;
  }
  // The top-level window that a click at X,Y would reach, and the window
  // holding the mouse capture in the thread in front, if any.
  if (std::wcscmp(command, L"at") == 0 && argc >= 4) {
    HWND window = WindowFromPoint(POINT{_wtoi(argv[2]), _wtoi(argv[3])});
    if (window == nullptr) return 2;
    window = GetAncestor(window, GA_ROOT);
    wchar_t cls[256] = L"";
    GetClassNameW(window, cls, 256);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    wchar_t capture[256] = L"none";
    if (GetGUIThreadInfo(0, &info) && info.hwndCapture != nullptr) GetClassNameW(info.hwndCapture, capture, 256);
    PrintUtf8(std::wstring(cls) + L", capture " + capture + L"\n");
    return 0;
  }
  if (std::wcscmp(command, L"cell") == 0 && argc >= 5) {
    tovra::GridGeometry grid = tovra::kDefaultGrid;
    if (argc >= 6 && !tovra::ParseGridSetting(argv[5], &grid)) return 1;
    const tovra::CellRectangle r = tovra::CellRect(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), grid);
    std::printf("%d %d %d %d\n", r.left, r.top, r.right, r.bottom);
    return 0;
  }
  HWND panel = FindWindowW(L"TovraLocal", L"TOVRA");
  if (panel == nullptr) return 2;
  if (std::wcscmp(command, L"status") == 0) {
    if (GetDlgItem(panel, 4203) == nullptr) return 2;
    PrintUtf8(StatusText(panel) + L"\n");
    return 0;
  }
  if (std::wcscmp(command, L"gdi") == 0) {
    const long count = GdiObjectCount(panel);
    std::printf("%ld\n", count);
    return count >= 0 ? 0 : 1;
  }
  if (std::wcscmp(command, L"soak") == 0 && argc >= 3) {
    const long cycles = _wtol(argv[2]);
    for (long i = 0; i < cycles; ++i) {
      if (i % 1000 == 0) std::printf("cycle %ld gdi %ld\n", i, GdiObjectCount(panel)), std::fflush(stdout);
      // Sent, not posted: each capture is finished before the repaint, and the
      // repaint before the next capture.
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(panel, WM_HOTKEY, 2, 0, SMTO_BLOCK, 10000, &result)) return 1;
      // A sent WM_PAINT paints the invalid region now; a posted one could wait
      // behind the next capture for ever.
      RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      if (!SendMessageTimeoutW(panel, WM_PAINT, 0, 0, SMTO_BLOCK, 10000, &result)) return 1;
    }
    std::printf("cycle %ld gdi %ld\n", cycles, GdiObjectCount(panel));
    PrintUtf8(L"status " + StatusText(panel) + L"\n");
    return 0;
  }
  if (std::wcscmp(command, L"watch") == 0 && argc >= 3) {
    // What a teammate's hint changes on this machine, timed from inside the
    // session: every change of the room status line or of the cue window, each
    // with the wall clock in milliseconds since 1970 (Wine's clock is the host's).
    std::puts("watching");
    std::fflush(stdout);
    std::wstring last = L"\x1";
    const DWORD until = GetTickCount() + static_cast<DWORD>(_wtoi(argv[2]));
    while (static_cast<LONG>(until - GetTickCount()) > 0 && IsWindow(panel)) {
      std::wstring now = L"status=" + ControlText(GetDlgItem(panel, 4204)) + L" cue=";
      HWND cue = FindNamed(L"cue");
      RECT r{};
      if (cue != nullptr && IsWindowVisible(cue) && GetWindowRect(cue, &r)) {
        now += std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
               std::to_wstring(r.bottom);
      } else {
        now += L"-";
      }
      if (now != last) {
        last = now;
        FILETIME ft{};
        GetSystemTimeAsFileTime(&ft);
        const uint64_t since1601 = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        const uint64_t ms = since1601 / 10000 - 11644473600000ull;
        std::printf("%llu ", static_cast<unsigned long long>(ms));
        PrintUtf8(now + L"\n");
        std::fflush(stdout);
      }
      Sleep(10);
    }
    return 0;
  }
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
  if (std::wcscmp(what, L"activate") == 0) return SetForegroundWindow(panel) ? 0 : 1;
  if (std::wcscmp(what, L"raise") == 0) {
    return SetWindowPos(panel, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) ? 0 : 1;
  }
  if (std::wcscmp(what, L"topmost") == 0) return (GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 0 : 1;
  if (std::wcscmp(what, L"visible") == 0) return IsWindowVisible(panel) ? 0 : 1;
  if (std::wcscmp(what, L"panel-rect") == 0) {
    // The client area: the panel has no frame, so it is the window itself.
    return PrintRect(panel);
  }
  if (std::wcscmp(what, L"enabled") == 0) return IsWindowEnabled(panel) ? 0 : 1;
  if (std::wcscmp(what, L"room-status") == 0) return PrintText(GetDlgItem(panel, 4204));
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
