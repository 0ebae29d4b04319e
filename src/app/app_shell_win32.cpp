// The Win32 shell of the panel: windows, tray, hotkeys, timers, painting and
// the preview render. The rules it follows live in the portable app, capture
// and panel code; this file only makes the platform calls.
#include "app/app_shell_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "state/app_state.h"
#include "app/animation_tick.h"
#include "app/command_line.h"
#include "app/main_tick.h"
#include "app/panel_click.h"
#include "state/panel_host.h"
#include "app/panel_window_rules.h"
#include "app/platform_path_dialog_win32.h"
#include "app/preview_bmp.h"
#include "app/settings.h"
#include "app/settings_store_win32.h"
#include "app/display_settings.h"
#include "capture/apply_detection.h"
#include "capture/cue_overlay.h"
#include "logmon/log_location.h"
#include "logmon/log_monitor.h"
#include "panel/gdi_canvas_win32.h"
#include "panel/paint_panel.h"
#include "panel/panel_layout.h"
#include "room/https_transport_win32.h"
#include "room/room_session.h"

namespace tovra {
namespace {

constexpr UINT kTrayMessage = 0x8011;
constexpr UINT_PTR kMainTimer = 1;
constexpr UINT_PTR kAnimationTimer = 2;
constexpr int kRerollCheckboxId = 4201;
constexpr int kSkinCheckboxId = 4202;
constexpr int kAppIconId = 101;

class Shell final : public PanelCommands {
 public:
  Shell(HINSTANCE instance, HeroCatalog& catalog) : instance_(instance), room_(PostRoomRequest), store_(L"") {
    state_.catalog = std::move(catalog);
  }

  int Run(const std::vector<std::wstring>& args);

  // PanelHost
  void Repaint() override {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
  }
  void RefitPanel() override;
  void HideCue() override {
    if (cueWindow_) ShowWindow(cueWindow_, SW_HIDE);
  }
  void UpdateCueOverlay() override;
  void MinimisePanel() override {
    state_.menuOpen = false;
    HideCue();
    state_.cueVisible = false;
    ShowWindow(window_, SW_MINIMIZE);
  }
  uint64_t Now() override { return GetTickCount64(); }

  // PanelCommands
  void ClosePanel() override { DestroyWindow(window_); }
  void OpenTestScreenshotDialog() override;
  bool ChangePlatformPath() override {
    if (!OpenPlatformPathDialog(instance_, window_, false, state_.uiScale, store_, state_.platformPath)) return false;
    monitor_.SetLogFolder(state_.platformPath);
    return true;
  }
  void ReloadSettings() override {
    ReadDisplaySettings(state_, store_);
    LayoutPanelControls();
  }

  static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept;
  static LRESULT CALLBACK CueProc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept;

 private:
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void AddTrayIcon();
  void LayoutPanelControls() override;
  void Paint();
  void PaintInto(HDC dc, int32_t width, int32_t height);
  void RenderPanelPreview(const std::wstring& path);
  void Shutdown();
  void OnTray(LPARAM mouse);
  void OnHotkey(WPARAM id);
  void ShowPanel();
  void PaintCue(HWND cue);

  HINSTANCE instance_;
  AppState state_;
  LogMonitor monitor_;
  RoomSession room_;
  IniSettingsStore store_;
  PanelPaintCache paintCache_;
  HWND window_ = nullptr;
  HWND cueWindow_ = nullptr;
  HWND tooltipWindow_ = nullptr;
  HWND rerollCheckbox_ = nullptr;
  HWND skinCheckbox_ = nullptr;
  HFONT checkboxFont_ = nullptr;
  int32_t checkboxFontHeight_ = 0;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  UINT taskbarCreatedMessage_ = 0;
  HBRUSH controlBrush_ = nullptr;
  std::wstring tooltipText_;  // outlives the notification that asked for it
};

// Both window procedures find their shell in the window's user data, stored
// from the creation parameter before any other message is handled.
Shell* ShellOf(HWND window, UINT message, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* shell = static_cast<Shell*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
    return shell;
  }
  return reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

double SystemUiScale() {
  using GetDpiFn = UINT(WINAPI*)();
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
  if (proc == nullptr) return 1.0;
  return reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(proc))() / 96.0;
}

bool ClientAnimationsOn() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
  return on != FALSE;
}

int Shell::Run(const std::vector<std::wstring>& args) {
  const CommandLineForm form = ParseCommandLineForm(args);
  state_.settingsPath = SettingsFilePath();
  store_ = IniSettingsStore(state_.settingsPath);
  ReadDisplaySettings(state_, store_);
  state_.platformPath = ReadPlatformPath(store_);
  monitor_.SetLogFolder(state_.platformPath);
  room_.SetServerUrl(ReadServerUrl(store_));
  state_.uiScale = SystemUiScale();
  if (!form.offline) {
    const ResolvedLogFolder resolved = ResolveLogFolder(state_.platformPath);
    if (resolved.accepted) {
      // For this run only: the settings file keeps what the user saved.
      state_.platformPath = resolved.logFolder;
    } else if (!OpenPlatformPathDialog(instance_, nullptr, true, state_.uiScale, store_, state_.platformPath)) {
      return 0;  // left at first use without a valid path: the program ends
    }
    monitor_.SetLogFolder(state_.platformPath);
  }

  const int large = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
  largeIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, large, large, 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, small, small, 0));
  const struct {
    const wchar_t* name;
    WNDPROC proc;
    LPCWSTR cursor;
  } classes[] = {{L"TovraLocal", MainProc, IDC_ARROW},
                 {L"TovraHeroCalibration", DefWindowProcW, IDC_CROSS},
                 {L"TovraHeroCue", CueProc, IDC_ARROW}};
  for (size_t i = 0; i < 3; ++i) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = classes[i].proc;
    wc.hInstance = instance_;
    wc.hIcon = largeIcon_;
    wc.hCursor = LoadCursorW(nullptr, classes[i].cursor);
    wc.lpszClassName = classes[i].name;
    if (!RegisterClassExW(&wc) && i == 2 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error("cue class registration failed: " + std::to_string(GetLastError()));
    }
  }

  RECT work{0, 0, 1920, 1080};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const PixelSize size =
      PanelWindowSize(state_.panelWidthScale, state_.panelHeightScale, PanelLogicalHeight(state_), state_.uiScale);
  window_ =
      CreateWindowExW(WS_EX_APPWINDOW | WS_EX_TOPMOST, L"TovraLocal", L"TOVRA",
                      WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                      work.left + RoundHalfAway(30 * state_.uiScale), work.top + RoundHalfAway(60 * state_.uiScale),
                      size.width, size.height, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("window creation");
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (!form.offline) AddTrayIcon();
  rerollCheckbox_ =
      CreateWindowExW(0, L"BUTTON", L"重选英雄", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRerollCheckboxId)), instance_, nullptr);
  skinCheckbox_ =
      CreateWindowExW(0, L"BUTTON", L"皮肤英雄", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSkinCheckboxId)), instance_, nullptr);
  LayoutPanelControls();
  state_.animationsEnabled = ClientAnimationsOn();
  cueWindow_ =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                      L"TovraHeroCue", L"游戏内操作提示", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance_, this);
  if (cueWindow_ == nullptr) throw std::runtime_error("cue window creation failed: " + std::to_string(GetLastError()));
  if (!SetLayeredWindowAttributes(cueWindow_, RGB(1, 2, 3), 0, LWA_COLORKEY)) {
    throw std::runtime_error("cue transparency setup failed: " + std::to_string(GetLastError()));
  }
  const bool f8 = RegisterHotKey(window_, 1, MOD_NOREPEAT, VK_F8) != FALSE;
  const bool f9 = RegisterHotKey(window_, 2, MOD_NOREPEAT, VK_F9) != FALSE;
  RegisterHotKey(window_, 3, MOD_NOREPEAT | MOD_CONTROL | MOD_ALT, VK_F9);
  if (!f8 || !f9) state_.statusDetail = L"F8/F9 被其他程序占用；可使用面板按钮。";
  INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
  InitCommonControlsEx(&icc);
  tooltipWindow_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (tooltipWindow_) {
    SendMessageW(tooltipWindow_, TTM_SETMAXTIPWIDTH, 0, RoundHalfAway(400 * state_.uiScale));
    SendMessageW(tooltipWindow_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 12000);
  }
  monitor_.Start();
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  SetTimer(window_, kMainTimer, 150, nullptr);
  SetTimer(window_, kAnimationTimer, 33, nullptr);

  if (!form.screenshot.empty()) {
    if (!form.previewLogFolder.empty()) {
      state_.platformPath = form.previewLogFolder;
      // A log number out of range must not turn a preview into a start-up
      // failure; the panel shows the same retry status the worker would.
      state_.session = ParseOrRetryStatus(ParseGameSession, form.previewLogFolder);
    }
    LoadTestScreenshot(state_, *this, form.screenshot);
    if (!form.previewOutput.empty()) {
      RenderPanelPreview(form.previewOutput);
      DestroyWindow(window_);
    }
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void Shell::AddTrayIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = smallIcon_ ? smallIcon_ : LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpynW(data.szTip, L"TOVRA", 128);
  state_.trayIconAdded = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void Shell::LayoutPanelControls() {
  if (!rerollCheckbox_ && !skinCheckbox_) return;
  const int32_t h = RoundHalfAway(std::min(state_.panelHeightScale, state_.panelWidthScale) * 12 * state_.uiScale);
  HFONT previous = nullptr;
  bool fontCreated = false;
  if (checkboxFont_ == nullptr || checkboxFontHeight_ != h) {
    previous = checkboxFont_;
    checkboxFont_ = CreateFontW(-h, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei UI");
    checkboxFontHeight_ = h;
    fontCreated = true;
  }
  const struct {
    HWND box;
    PanelRect area;
    bool checked;
  } boxes[] = {{rerollCheckbox_, kRerollCheckboxArea, state_.showRerollRow},
               {skinCheckbox_, kSkinCheckboxArea, state_.showSkinRow}};
  for (const auto& b : boxes) {
    if (!b.box) continue;
    const PanelRect r = ScaleRect(state_, b.area);
    RECT now{};
    GetWindowRect(b.box, &now);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&now), 2);
    if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom) {
      SetWindowPos(b.box, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (fontCreated) SendMessageW(b.box, WM_SETFONT, reinterpret_cast<WPARAM>(checkboxFont_), TRUE);
    const bool checked = SendMessageW(b.box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != b.checked) SendMessageW(b.box, BM_SETCHECK, b.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (previous) DeleteObject(previous);
}

void Shell::RefitPanel() {
  LayoutPanelControls();
  if (IsIconic(window_)) return;
  const int32_t logical = PanelLogicalHeight(state_);
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    state_.panelHeightScale = FitHeightScale(state_.panelHeightScale, logical, state_.uiScale, work.bottom - work.top);
  }
  const PixelSize size = PanelWindowSize(state_.panelWidthScale, state_.panelHeightScale, logical, state_.uiScale);
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOACTIVATE);
  Repaint();
}

void Shell::PaintInto(HDC dc, int32_t width, int32_t height) {
  win32::GdiCanvas canvas(dc);
  PanelSurface surface;
  surface.width = width;
  surface.height = height;
  surface.rerollCheckboxControl = rerollCheckbox_ != nullptr;
  surface.skinCheckboxControl = skinCheckbox_ != nullptr;
  PaintPanel(canvas, state_, GetTickCount64(), surface, paintCache_);
}

void Shell::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client{};
  GetClientRect(window_, &client);
  const int w = client.right, h = client.bottom;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  PaintInto(memory, w, h);
  for (HWND box : {rerollCheckbox_, skinCheckbox_}) {
    if (!box || !IsWindowVisible(box)) continue;
    RECT r{};
    GetWindowRect(box, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(window_, &ps);
}

void Shell::RenderPanelPreview(const std::wstring& path) {
  const int32_t w = RoundHalfAway(state_.uiScale * 1120);
  const int32_t h = RoundHalfAway(PanelLogicalHeight(state_) * state_.uiScale);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  HDC windowDc = GetDC(window_);
  HDC memory = CreateCompatibleDC(windowDc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section && bits) {
    HGDIOBJ old = SelectObject(memory, section);
    PaintInto(memory, w, h);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    SelectObject(memory, old);
    WritePreviewBmp(path, w, h, pixels);
  }
  if (section) DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(window_, windowDc);
}

void Shell::Shutdown() {
  room_.Stop();
  KillTimer(window_, kMainTimer);
  KillTimer(window_, kAnimationTimer);
  if (checkboxFont_) DeleteObject(checkboxFont_);
  checkboxFont_ = nullptr;
  rerollCheckbox_ = skinCheckbox_ = nullptr;
  if (state_.trayIconAdded) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
    state_.trayIconAdded = false;
  }
  monitor_.Stop();
  for (int id = 1; id <= 3; ++id) UnregisterHotKey(window_, id);
  if (controlBrush_) DeleteObject(controlBrush_);
  controlBrush_ = nullptr;
  PostQuitMessage(0);
}

void Shell::UpdateCueOverlay() {
  CueWindowFacts facts;
  facts.cueWindowExists = cueWindow_ != nullptr;
  facts.mainMinimised = IsIconic(window_) != FALSE;
  // The game window is found by live capture, which this build does not run
  // yet; without one the cue stays hidden.
  const CuePlacement place = DecideCue(state_, facts);
  if (!place.show) {
    HideCue();
    state_.cueVisible = false;
    return;
  }
  SetWindowPos(cueWindow_, HWND_TOPMOST, place.x, place.y, place.width, place.height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  state_.cueVisible = true;
  InvalidateRect(cueWindow_, nullptr, TRUE);
}

void Shell::PaintCue(HWND cue) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(cue, &ps);
  RECT client{};
  GetClientRect(cue, &client);
  const CuePen pen = CuePenFor(state_.tickCounter, state_.cueTarget, state_.uiScale);
  HPEN framePen = CreatePen(PS_SOLID, pen.width, RGB(pen.rgb >> 16, (pen.rgb >> 8) & 0xFF, pen.rgb & 0xFF));
  HBRUSH keyBrush = CreateSolidBrush(RGB(1, 2, 3));  // the colour key: invisible
  HGDIOBJ oldPen = SelectObject(dc, framePen);
  HGDIOBJ oldBrush = SelectObject(dc, keyBrush);
  Rectangle(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(keyBrush);
  DeleteObject(framePen);
  EndPaint(cue, &ps);
}

void Shell::OpenTestScreenshotDialog() {
  std::wstring file(32768, L'\0');
  static const wchar_t kFilter[] = L"游戏截图 (*.png;*.jpg;*.bmp)\0*.png;*.jpg;*.jpeg;*.bmp\0所有文件\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window_;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = L"选择完整游戏截图（不含聊天、文件管理器等边框）";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) return;
  file.resize(wcslen(file.c_str()));
  LoadTestScreenshot(state_, *this, file);
}

void Shell::ShowPanel() {
  state_.panelHiddenByHotkey = false;
  ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
  RefitPanel();
}

void Shell::OnTray(LPARAM mouse) {
  const UINT event = LOWORD(mouse);
  if (event == WM_LBUTTONUP || event == WM_LBUTTONDBLCLK) {
    ShowPanel();
  } else if (event == WM_RBUTTONUP || event == WM_CONTEXTMENU) {
    POINT at{};
    GetCursorPos(&at);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"显示窗口");
    AppendMenuW(menu, MF_STRING, 2, L"退出");
    SetForegroundWindow(window_);
    const int chosen = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window_, nullptr);
    DestroyMenu(menu);
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen == 2) DestroyWindow(window_);
    if (chosen == 1) ShowPanel();
  }
}

void Shell::OnHotkey(WPARAM id) {
  if (id == 1) {
    state_.panelHiddenByHotkey = !state_.panelHiddenByHotkey;
    if (state_.panelHiddenByHotkey) {
      ShowWindow(window_, SW_HIDE);
      HideCue();
      state_.cueVisible = false;
    } else {
      ShowWindow(window_, SW_SHOWNOACTIVATE);
      UpdateCueOverlay();
    }
  } else if (id == 2 && state_.screenshotTestMode) {
    ApplyDetectionResult(state_, *this, DetectSlots(state_.testScreenshot, state_.currentGrid), L"截图重扫");
  } else if (id == 2) {
    // A forced capture comes with live capture; resuming already works.
    state_.capturePaused = false;
  }
}

LRESULT Shell::Handle(UINT message, WPARAM w, LPARAM l) {
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    AddTrayIcon();
    return 0;
  }
  switch (message) {
    case WM_DESTROY:
      Shutdown();
      return 0;
    case WM_SIZE:
      if (w == SIZE_MINIMIZED) {
        HideCue();
        state_.cueVisible = false;
      } else if (state_.userResizing) {
        const PanelScales s = ScalesForClientSize(LOWORD(l), HIWORD(l), PanelLogicalHeight(state_), state_.uiScale);
        state_.panelWidthScale = s.width;
        state_.panelHeightScale = s.height;
        LayoutPanelControls();
        Repaint();
      }
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTINGCHANGE:
      state_.animationsEnabled = ClientAnimationsOn();
      Repaint();
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_GETMINMAXINFO: {
      const PixelSize min = PanelMinimumTrackSize(PanelLogicalHeight(state_), state_.uiScale);
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = POINT{min.width, min.height};
      return 0;
    }
    case WM_NCCALCSIZE:
      if (w) return 0;
      break;
    case WM_NCHITTEST: {
      POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      ScreenToClient(window_, &p);
      RECT c{};
      GetClientRect(window_, &c);
      static const LRESULT kCodes[] = {HTCLIENT, HTCAPTION, HTLEFT,     HTRIGHT,      HTTOP,
                                       HTBOTTOM, HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT};
      return kCodes[static_cast<int>(
          PanelHitTest(p.x, p.y, c.right, c.bottom, state_.panelWidthScale, state_.panelHeightScale, state_.uiScale))];
    }
    case WM_COMMAND:
      if (HIWORD(w) == 0 && (LOWORD(w) == kRerollCheckboxId || LOWORD(w) == kSkinCheckboxId)) {
        const HWND box = LOWORD(w) == kRerollCheckboxId ? rerollCheckbox_ : skinCheckbox_;
        SetRowVisible(state_, *this, store_, LOWORD(w) == kRerollCheckboxId ? 0 : 1,
                      SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return 0;
      }
      break;
    case WM_TIMER:
      if (w == kMainTimer) {
        MainTickLogSteps(
            state_, [this](GameSession& s, int32_t& g) { return monitor_.TakeSnapshot(s, g); }, *this);
        state_.tickCounter = (state_.tickCounter + 1) % 8;
        if (state_.cueVisible) InvalidateRect(cueWindow_, nullptr, TRUE);
        UpdateCueOverlay();
      } else if (w == kAnimationTimer) {
        for (const PanelRect& strip : AnimationTickStrips(state_, IsIconic(window_) != FALSE)) {
          const RECT r{strip.left, strip.top, strip.right, strip.bottom};
          InvalidateRect(window_, &r, FALSE);
        }
      }
      return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(w);
      SetTextColor(dc, RGB(238, 242, 238));
      SetBkColor(dc, RGB(22, 27, 27));
      if (!controlBrush_) controlBrush_ = CreateSolidBrush(RGB(22, 27, 27));
      return reinterpret_cast<LRESULT>(controlBrush_);
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (header->hwndFrom == tooltipWindow_ && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
        for (const SlotImage& slot : state_.currentDetection.slots) {
          if (static_cast<UINT_PTR>(slot.slot + 1) != header->idFrom) continue;
          tooltipText_ = L"候选槽位 " + std::to_wstring(header->idFrom) +
                         L"\n使用游戏原始截图，不做图库匹配。点击只显示位置提示框。";
          info->lpszText = tooltipText_.data();
          break;
        }
        return 0;
      }
      break;
    }
    case WM_LBUTTONUP:
      HandlePanelClick(state_, *this, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return 0;
    case WM_SIZING:
      state_.userResizing = true;
      return TRUE;
    case WM_ENTERSIZEMOVE:
      state_.panelPlacedByUser = true;
      return 0;
    case WM_EXITSIZEMOVE:
      state_.userResizing = false;
      return 0;
    case WM_DPICHANGED: {
      state_.uiScale = HIWORD(w) / 96.0;
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      const PixelSize size =
          PanelWindowSize(state_.panelWidthScale, state_.panelHeightScale, PanelLogicalHeight(state_), state_.uiScale);
      SetWindowPos(window_, HWND_TOPMOST, suggested->left, suggested->top, size.width, size.height, SWP_NOACTIVATE);
      LayoutPanelControls();
      return 0;
    }
    case WM_HOTKEY:
      OnHotkey(w);
      return 0;
    case kTrayMessage:
      OnTray(l);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

LRESULT CALLBACK Shell::MainProc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
  try {
    if (Shell* shell = ShellOf(window, message, l)) {
      // Messages arrive during CreateWindowExW, before it returns the handle.
      shell->window_ = window;
      return shell->Handle(message, w, l);
    }
  } catch (...) {
    // A window procedure must never let an exception reach the system.
  }
  return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK Shell::CueProc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // clicks fall through to the game
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      HBRUSH key = CreateSolidBrush(RGB(1, 2, 3));
      FillRect(reinterpret_cast<HDC>(w), &client, key);
      DeleteObject(key);
      return 1;
    }
    case WM_PAINT:
      if (Shell* shell = ShellOf(window, message, l)) {
        try {
          shell->PaintCue(window);
          return 0;
        } catch (...) {
        }
      }
      break;
    default:
      ShellOf(window, message, l);  // WM_NCCREATE stores the shell
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int RunPanelApplication(HINSTANCE instance, HeroCatalog& catalog, const std::vector<std::wstring>& args) {
  Shell shell(instance, catalog);
  return shell.Run(args);
}

}  // namespace tovra
