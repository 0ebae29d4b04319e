// A stand-in for the game window in hero selection, for the end-to-end
// scenarios and the demo. One top-level pop-up (no frame, so the client area is
// the window), unowned and visible, painting a screenshot at 1:1 with black
// outside it.
//
//   fake_game [--image FILE] [--size WxH] [--pos X,Y] [--title TEXT] [--control FILE] [--frame]
//
// Defaults: no picture (all black), 1920x1080 at 0,0, title "Warcraft III".
// --frame makes it a normal overlapped window with a title bar and borders, as
// a game runs windowed: WxH is then its client area and X,Y its frame's corner.
// With --control the window is scripted while it runs: every 50 ms it looks for
// FILE; when it exists it reads it (UTF-8, one command a line), deletes it, runs
// the commands in order and appends one line per command to FILE.ack:
// "ok COMMAND" or "error COMMAND". Writers create the file elsewhere and rename
// it into place, so a half-written file is never read.
//
//   picture FILE        show another screenshot (decoded before anything changes)
//   jitter X Y W H      repaint that client rectangle in a new colour every 40 ms,
//                       so that each capture of it differs; "still" ends it
//   still               stop jittering
//   minimise | restore  ShowWindow(SW_MINIMIZE / SW_RESTORE)
//   front               bring to the front: SetForegroundWindow and SetActiveWindow
//   move X Y            move the window (size kept)
//   resize W H          resize the window (position kept)
//   title TEXT          retitle
//   hotkeys             register F8, F9 and Ctrl+Alt+F9 on the window (ids 1-3,
//                       no repeat), as tovra.exe does; each WM_HOTKEY then appends
//                       "hotkey ID MODS VK" to FILE.keys. Fails when one is taken.
//   unhotkeys           unregister them
//   close               destroy the window and exit 0
//
// Exit code 2 for bad arguments or a picture that does not decode.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "detect/image_codec.h"
#include "detect/pixel_image.h"
#include "win32/gdiplus_include.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kJitterTimer = 2;

struct Hotkey {
  int id;
  UINT mods, vk;
};
constexpr Hotkey kHotkeys[] = {
    {1, MOD_NOREPEAT, VK_F8}, {2, MOD_NOREPEAT, VK_F9}, {3, MOD_NOREPEAT | MOD_CONTROL | MOD_ALT, VK_F9}};

struct Game {
  HWND window = nullptr;
  tovra::PixelImage picture;
  std::wstring controlFile;
  bool jittering = false;
  RECT jitterRect{};
  uint32_t jitterStep = 0;
};

Game g;

void PaintPicture(HDC dc, const RECT& client) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const int w = g.picture.width;
  const int h = g.picture.height;
  if (w > 0 && h > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down, as PixelImage is
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                      g.picture.pixels.data(), &info, DIB_RGB_COLORS);
  }
  RECT right{w, 0, client.right, client.bottom};
  RECT below{0, h, w, client.bottom};
  if (right.left < right.right) FillRect(dc, &right, black);
  if (below.top < below.bottom && below.left < below.right) FillRect(dc, &below, black);
  if (g.jittering) {
    // Spread the step over all three channels' top bits, so every step is a
    // different frame even to a hash that keeps only five bits a channel.
    const uint32_t s = g.jitterStep * 2654435761u;
    HBRUSH brush = CreateSolidBrush(RGB((s >> 24) & 0xFF, (s >> 16) & 0xFF, (s >> 8) & 0xFF));
    FillRect(dc, &g.jitterRect, brush);
    DeleteObject(brush);
  }
}

bool LoadPicture(const std::wstring& path) {
  tovra::PixelImage image = tovra::DecodeImageFile(path);
  if (image.width <= 0 || image.height <= 0) return false;
  g.picture = std::move(image);
  return true;
}

std::vector<std::wstring> Words(const std::wstring& line) {
  std::wistringstream in(line);
  std::vector<std::wstring> words;
  for (std::wstring w; in >> w;) words.push_back(w);
  return words;
}

// The text after the command word, as it was written (paths and titles may hold spaces).
std::wstring Rest(const std::wstring& line) {
  const size_t start = line.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return L"";
  const size_t gap = line.find_first_of(L" \t", start);
  if (gap == std::wstring::npos) return L"";
  const size_t text = line.find_first_not_of(L" \t", gap);
  return text == std::wstring::npos ? L"" : line.substr(text);
}

bool RunCommand(const std::wstring& line) {
  const std::vector<std::wstring> words = Words(line);
  if (words.empty()) return false;
  const std::wstring& verb = words[0];
  auto number = [&](size_t i) { return i < words.size() ? _wtoi(words[i].c_str()) : 0; };
  if (verb == L"picture") {
    if (!LoadPicture(Rest(line))) return false;
    InvalidateRect(g.window, nullptr, FALSE);
    return true;
  }
  if (verb == L"jitter" && words.size() == 5) {
    g.jitterRect = RECT{number(1), number(2), number(1) + number(3), number(2) + number(4)};
    g.jittering = true;
    SetTimer(g.window, kJitterTimer, 40, nullptr);
    return true;
  }
  if (verb == L"still") {
    KillTimer(g.window, kJitterTimer);
    g.jittering = false;
    InvalidateRect(g.window, nullptr, FALSE);
    return true;
  }
  if (verb == L"minimise") return ShowWindow(g.window, SW_MINIMIZE), IsIconic(g.window) != FALSE;
  if (verb == L"restore") return ShowWindow(g.window, SW_RESTORE), IsIconic(g.window) == FALSE;
  if (verb == L"front") {
    SetWindowPos(g.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(g.window);
    SetActiveWindow(g.window);
    return GetForegroundWindow() == g.window;
  }
  if (verb == L"move" && words.size() == 3) {
    return SetWindowPos(g.window, nullptr, number(1), number(2), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
  }
  if (verb == L"resize" && words.size() == 3 && number(1) > 0 && number(2) > 0) {
    return SetWindowPos(g.window, nullptr, 0, 0, number(1), number(2), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
  }
  if (verb == L"title") return SetWindowTextW(g.window, Rest(line).c_str()) != FALSE;
  if (verb == L"hotkeys") {
    bool all = true;
    for (const Hotkey& k : kHotkeys) all = RegisterHotKey(g.window, k.id, k.mods, k.vk) != FALSE && all;
    return all;
  }
  if (verb == L"unhotkeys") {
    for (const Hotkey& k : kHotkeys) UnregisterHotKey(g.window, k.id);
    return true;
  }
  if (verb == L"close") return DestroyWindow(g.window) != FALSE;
  return false;
}

// Appends text to a file beside the control file, which scripts read while we write.
void AppendToFile(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void PollControlFile() {
  HANDLE file = CreateFileW(g.controlFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  DeleteFileW(g.controlFile.c_str());

  std::string acks;
  std::istringstream lines(bytes);
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) commands.push_back(line);
  }
  // The acks are written before "close" takes the window down, so a waiting
  // script always sees them.
  bool closing = false;
  for (const std::string& line : commands) {
    const std::wstring wide = tovra::Utf8ToWide(line);
    if (Words(wide).front() == L"close") {
      closing = true;
      acks += "ok " + line + "\n";
      continue;
    }
    acks += (RunCommand(wide) ? "ok " : "error ") + line + "\n";
  }
  AppendToFile(g.controlFile + L".ack", acks);
  if (closing) DestroyWindow(g.window);
}

LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      PaintPicture(dc, client);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_TIMER:
      if (w == kPollTimer) PollControlFile();
      if (w == kJitterTimer) {
        ++g.jitterStep;
        InvalidateRect(window, &g.jitterRect, FALSE);
      }
      return 0;
    case WM_HOTKEY: {
      const std::string line =
          "hotkey " + std::to_string(w) + " " + std::to_string(LOWORD(l)) + " " + std::to_string(HIWORD(l)) + "\n";
      AppendToFile(g.controlFile + L".keys", line);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

int Run(int argc, wchar_t** argv) {
  std::wstring image;
  std::wstring title = L"Warcraft III";
  int width = 1920, height = 1080, x = 0, y = 0;
  bool framed = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--frame") {
      framed = true;
      continue;
    }
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) return 2;
    if (arg == L"--image") {
      image = value;
    } else if (arg == L"--size") {
      if (std::swscanf(value, L"%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
    } else if (arg == L"--pos") {
      if (std::swscanf(value, L"%d,%d", &x, &y) != 2) return 2;
    } else if (arg == L"--title") {
      title = value;
    } else if (arg == L"--control") {
      g.controlFile = value;
    } else {
      return 2;
    }
    ++i;
  }
  if (!image.empty() && !LoadPicture(image)) {
    std::fprintf(stderr, "fake_game: cannot decode the picture\n");
    return 2;
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = GameProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"TovraFakeGame";
  if (!RegisterClassW(&wc)) return 1;
  const DWORD style = framed ? WS_OVERLAPPEDWINDOW | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  g.window = CreateWindowExW(0, wc.lpszClassName, title.c_str(), style, x, y, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (g.window == nullptr) return 1;
  SetForegroundWindow(g.window);
  if (!g.controlFile.empty()) SetTimer(g.window, kPollTimer, 50, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
  const int rc = Run(argc, argv);
  Gdiplus::GdiplusShutdown(token);
  LocalFree(argv);
  return rc;
}
