// Start-up from the settings on, the commands the rules ask of the shell,
// and the shutdown. The rules themselves live in the portable app, capture
// and panel code; this file only makes the platform calls.
#include "app/app_shell_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <stdexcept>

#include "app/command_line.h"
#include "app/diagnostic_log_win32.h"
#include "app/animation_tick.h"
#include "app/display_settings.h"
#include "app/main_tick.h"
#include "app/panel_start.h"
#include "app/panel_window_rules.h"
#include "app/platform_path_dialog_win32.h"
#include "app/room_dialog_win32.h"
#include "app/secret_sealer_win32.h"
#include "app/shell_win32.h"
#include "app/window_commands.h"
#include "capture/apply_detection.h"
#include "logmon/log_location.h"
#include "panel/panel_layout.h"
#include "room/https_transport_win32.h"
#include "win32/window_class.h"
#include "tovra_version.h"

namespace tovra {
namespace {

constexpr int kAppIconId = 101;

// Scale relative to 96 DPI: 144 gives 1.5. The function is looked up at run time because older
// Windows lacks it, and a direct import would keep the program from starting there; without it the
// scale is 1.
double SystemUiScale() {
  using GetDpiFn = UINT(WINAPI*)();
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
  if (proc == nullptr) return 1.0;
  return reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(proc))() / 96.0;
}

}  // namespace

// A failed query counts as animations on.
bool ClientAnimationsOn() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
  return on != FALSE;
}

// Takes the contents of the caller's catalog. The settings store gets its real path in Run, before
// the first read.
Shell::Shell(HINSTANCE instance, HeroCatalog& catalog)
    : instance_(instance), room_(PostRoomRequest), store_(L""), calibration_(instance, state_, *this, *this) {
  state_.catalog = std::move(catalog);
}

Shell::~Shell() {
  // Set before the window goes, because Shutdown runs inside DestroyWindow and reads it.
  tearingDown_ = true;
  if (window_ != nullptr) DestroyWindow(window_);  // WM_DESTROY runs the shutdown
  // The overlay and the cue window go with their members, before the icons.
}

// Messages are dropped while no log is open, so callers needn't check.
void Shell::Log(const char* area, const std::wstring& message) {
  if (log_) log_->Write(area, message);
}

// Settings come first, because the window's size, the log folder and the room connection are taken
// from them. The platform path is settled before the window exists, so leaving the first-use
// dialog ends the program with nothing to undo.
int Shell::Run(const std::vector<std::wstring>& args) {
  const CommandLineForm form = ParseCommandLineForm(args);
  log_ = OpenDiagnosticLog(TovraDataFolder());
  Log("start", L"Tovra " TOVRA_VERSION_W + std::wstring(form.offline ? L", offline" : L""));
  state_.settingsPath = SettingsFilePath();
  store_ = IniSettingsStore(state_.settingsPath);
  ReadDisplaySettings(state_, store_);
  state_.platformPath = ReadPlatformPath(store_);
  // The saved path as it stands; an ordinary start replaces it below with the resolved folder or
  // the one chosen in the dialog.
  monitor_.SetLogFolder(state_.platformPath);
  room_.SetServerUrl(ReadServerUrl(store_));
  room_.SetMembershipMemory(std::make_shared<SealedMembershipFile>(state_.settingsPath));
  state_.uiScale = SystemUiScale();
  if (NeedsPlatformPath(form)) {
    const ResolvedLogFolder resolved = ResolveLogFolder(state_.platformPath);
    if (resolved.accepted) {
      // For this run only: the settings file keeps what the user saved.
      state_.platformPath = resolved.logFolder;
      Log("start", L"platform log folder found");
    } else {
      Log("start", L"platform path dialog at first use");
      if (!OpenPlatformPathDialog(instance_, nullptr, true, state_.uiScale, store_, state_.platformPath)) {
        Log("stop", L"left at first use");
        return 0;  // left at first use without a valid path: the program ends
      }
    }
    monitor_.SetLogFolder(state_.platformPath);
  }

  CreateMainWindow(WantsTrayIcon(form));
  monitor_.Start();
  // Shown without taking the keyboard focus from the window in use, which may be the game.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  RunTimer(kMainTimer, true);
  Log("start", L"panel open, log worker and timers running");

  // A preview run draws its picture and destroys the window before the loop begins. Shutdown has
  // then posted the quit message, so the loop ends on it and Run returns 0.
  if (RunCommandLineActions(state_, *this, form, ParseGameSession)) {
    RenderPanelPreview(form.previewOutput);
    DestroyWindow(window_);
  }

  MSG msg;
  // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// Builds the main window and all that hangs on it. The classes must be registered before their
// windows are created, and the panel must exist before its child controls, tray icon, hotkeys and
// cue window, which all need its handle.
void Shell::CreateMainWindow(bool withTray) {
  const int large = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
  largeIcon_.Reset(
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, large, large, 0)));
  smallIcon_.Reset(
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, small, small, 0)));
  win32::RegisterWindowClassOnce(instance_, L"TovraLocal", Proc, largeIcon_.Get(), IDC_ARROW);
  Win32CalibrationOverlay::RegisterWindowClass(instance_, largeIcon_.Get());
  Win32CueWindow::RegisterWindowClass(instance_, largeIcon_.Get());

  // These values stand if the work area cannot be read.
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
  windows_.SetPanel(window_);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_.Get()));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
  // Explorer broadcasts this message when it has made a new taskbar, for instance after a crash;
  // tray icons are gone by then and have to be added again.
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (withTray) AddTrayIcon();
  // Both checkboxes start with no size; LayoutPanelControls places them further down.
  rerollCheckbox_ =
      CreateWindowExW(0, L"BUTTON", L"重选英雄", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRerollCheckboxId)), instance_, nullptr);
  skinCheckbox_ =
      CreateWindowExW(0, L"BUTTON", L"皮肤英雄", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSkinCheckboxId)), instance_, nullptr);
  // Never shown: it carries the two status lines as text for screen readers
  // and support tools, which cannot read what the panel paints.
  statusControl_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), instance_, nullptr);
  // Gives the new control the current status, which was set before there was a control to hold it.
  StatusChanged();
  // Likewise the room status line as the panel paints it.
  roomStatusControl_ =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, window_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRoomStatusControlId)), instance_, nullptr);
  RoomStatusChanged();
  LayoutPanelControls();
  state_.animationsEnabled = ClientAnimationsOn();
  cue_ = std::make_unique<Win32CueWindow>(instance_, state_);
  cue_->SetMainWindow(window_);
  // Registration fails when another program already holds the key. The panel then still opens and
  // the status line points to its buttons.
  const bool f8 = RegisterHotKey(window_, kHotkeyToggle, MOD_NOREPEAT, VK_F8) != FALSE;
  const bool f9 = RegisterHotKey(window_, kHotkeyCapture, MOD_NOREPEAT, VK_F9) != FALSE;
  // Under Wine on X this chord never arrives: the X server's keymap gives
  // Ctrl+Alt+F9 to switching virtual terminals and keeps the key press for
  // itself (tests/wine/calibration_scenarios.sh shows it). The menu's
  // "校准位置" starts the same calibration.
  RegisterHotKey(window_, kHotkeyCalibrate, MOD_NOREPEAT | MOD_CONTROL | MOD_ALT, VK_F9);
  if (!f8 || !f9) {
    state_.statusDetail = L"F8/F9 被其他程序占用；可使用面板按钮。";
    StatusChanged();
  }
  // Registers the common control classes, which must happen before the tooltip window is created
  // from one of them.
  INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
  InitCommonControlsEx(&icc);
  tooltipWindow_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (tooltipWindow_) {
    // A maximum width makes long tips wrap instead of running on in one line: 400 logical pixels,
    // 600 at a scale of 1.5. The next message keeps a tip up for 12 seconds.
    SendMessageW(tooltipWindow_, TTM_SETMAXTIPWIDTH, 0, RoundHalfAway(400 * state_.uiScale));
    SendMessageW(tooltipWindow_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 12000);
  }
}

void Shell::AddTrayIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  // The window and this id together name the icon; Shutdown must use the same pair to remove it.
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = smallIcon_ ? smallIcon_.Get() : LoadIconW(nullptr, IDI_APPLICATION);
  // The tip field holds 128 characters with the terminator, and lstrcpynW cuts longer text to fit.
  lstrcpynW(data.szTip, L"TOVRA", 128);
  // Remembers whether the icon was really added, so that Shutdown removes it only then.
  state_.trayIconAdded = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

// Runs while the window is being destroyed but its handle is still valid, which the timers, the
// hotkeys and the tray icon need for their removal. Stopping a timer that isn't running does no
// harm, so all three are stopped without asking.
void Shell::Shutdown() {
  room_.Stop();
  for (const UINT_PTR timer : {kMainTimer, kAnimationTimer, kCalibrationTimer}) RunTimer(timer, false);
  calibration_.Close();
  checkboxFont_.Reset();
  // Windows destroys the child controls with their parent. Clearing the handles makes later status
  // changes skip them.
  rerollCheckbox_ = skinCheckbox_ = statusControl_ = roomStatusControl_ = nullptr;
  if (state_.trayIconAdded) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
    state_.trayIconAdded = false;
  }
  monitor_.Stop();
  for (int id : {kHotkeyToggle, kHotkeyCapture, kHotkeyCalibrate}) UnregisterHotKey(window_, id);
  controlBrush_.Reset();
  cue_.reset();
  Log("stop", tearingDown_ ? L"torn down after a failure" : L"closed");
  // A quit message would close the start-up error box that follows a teardown.
  if (!tearingDown_) PostQuitMessage(0);
}

// Asks for the whole panel to be drawn, unlike the animation tick, which redraws strips. The old
// background isn't erased first.
void Shell::Repaint() {
  if (!window_) return;
  wholePaintPending_ = true;
  InvalidateRect(window_, nullptr, FALSE);
}

void Shell::RunTimer(UINT_PTR id, bool on) {
  if (!on) {
    KillTimer(window_, id);
    return;
  }
  // An id other than the main and animation timers gets the calibration period. Setting a timer
  // that already runs restarts it with the new period and doesn't add a second.
  const UINT period = id == kMainTimer ? kMainTickMs : id == kAnimationTimer ? kAnimationTickMs : kCalibrationScreenMs;
  SetTimer(window_, id, period, nullptr);
}

void Shell::HideCue() {
  if (cue_) cue_->HideCue();
}

void Shell::UpdateCueOverlay() {
  if (cue_) {
    tovra::UpdateCueOverlay(state_, *cue_, windows_);
  } else {
    // Without a cue window nothing can be on screen, so the state must not go on claiming that a
    // cue is visible.
    state_.cueVisible = false;
  }
}

void Shell::RepaintCue() {
  if (cue_) cue_->Repaint();
}

void Shell::MinimisePanel() {
  // The namespace is needed here and in the similar calls: a plain name would find the member
  // itself.
  tovra::MinimisePanel(state_, *this);
}

void Shell::StatusChanged() {
  // Logged even when the control doesn't exist, as before the window is built.
  Log("status", state_.statusTitle + L" · " + state_.statusDetail);
  if (statusControl_) SetWindowTextW(statusControl_, (state_.statusTitle + L"\n" + state_.statusDetail).c_str());
}

void Shell::RoomStatusChanged() {
  if (!roomStatusControl_) return;
  uint32_t colour = 0;
  const std::wstring line = RightStatusText(state_, GetTickCount64(), &colour);
  // An unchanged line is not set again, so repeated calls leave the control alone.
  if (line == roomStatusShown_) return;
  roomStatusShown_ = line;
  SetWindowTextW(roomStatusControl_, line.c_str());
}

void Shell::OpenRoomDialog() {
  tovra::OpenRoomDialog(instance_, window_, state_, *this);
}

// Destroying the window leads through Shutdown to the quit message that ends the loop in Run.
void Shell::ClosePanel() {
  DestroyWindow(window_);
}

bool Shell::ChangePlatformPath() {
  // False means the dialog ended without a new path; the log worker then keeps its folder.
  if (!OpenPlatformPathDialog(instance_, window_, false, state_.uiScale, store_, state_.platformPath)) return false;
  monitor_.SetLogFolder(state_.platformPath);
  return true;
}

void Shell::ReloadSettings() {
  ReadDisplaySettings(state_, store_);
  // After the read, because the layout works from the settings just loaded.
  LayoutPanelControls();
}

// Each step of a calibration is logged, so that a player's report of an
// overlay that never came says which step it stopped at.
void Shell::StartCalibration() {
  // Taken before the call, which may change both values; afterwards a repeated request would look
  // like a new one.
  const bool wasStarting = state_.calibrationStarting || calibration_.IsOpen();
  tovra::StartCalibration(state_, *this, *this, windows_);
  Log("calibration", wasStarting                  ? L"asked while one is under way"
                     : state_.calibrationStarting ? L"asked: waiting for the panel to leave the screen"
                     : calibration_.IsOpen()      ? L"asked: overlay open"
                                                  : L"asked: not started");
}

void Shell::OpenCalibrationOverlay() {
  calibration_.Open();
  // Opening can fail without an exception, so the result is asked for and logged.
  if (!calibration_.IsOpen()) {
    Log("calibration", L"the overlay could not be created");
  } else if (state_.screenshotTestMode) {
    Log("calibration", L"overlay open over the test picture");
  } else {
    Log("calibration", L"overlay open after " + std::to_wstring(state_.calibrationScreenWaits) + L" screen waits");
  }
}

void Shell::WaitForScreen() {
  RunTimer(kCalibrationTimer, true);
}

void Shell::SaveGrid(const GridGeometry& grid) {
  tovra::SaveGrid(store_, grid);
}

void Shell::HideMainWindow() {
  ShowWindow(window_, SW_HIDE);
}

void Shell::ShowMainWindowNoActivate() {
  // Shown on top of the topmost band, not where it was when it hid: an
  // overlay or a game may have been stacked over that place meanwhile.
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Unlike the function above, this takes the keyboard focus, and it also brings back a minimised
// window.
void Shell::RestoreAndActivateMainWindow() {
  ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

void Shell::MinimiseMainWindow() {
  ShowWindow(window_, SW_MINIMIZE);
}

void Shell::OpenTestScreenshotDialog() {
  // Room for the longest path Windows allows, since the dialog fails if the chosen name doesn't
  // fit.
  std::wstring file(32768, L'\0');
  // Pairs of label and pattern, each ended by a zero. The literal's own terminator supplies the
  // second zero that closes the list.
  static const wchar_t kFilter[] = L"游戏截图 (*.png;*.jpg;*.bmp)\0*.png;*.jpg;*.jpeg;*.bmp\0所有文件\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window_;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = L"选择完整游戏截图（不含聊天、文件管理器等边框）";
  // OFN_NOCHANGEDIR keeps the program's current folder, which browsing in the dialog would
  // otherwise change.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) return;
  // Cuts the buffer at the first zero; without this the path would carry thousands of trailing
  // zeros.
  file.resize(wcslen(file.c_str()));
  LoadTestScreenshot(state_, *this, file);
}

// The shell is a local object, so if Run throws, its destructor takes the window down before a
// caller handles the error.
int RunPanelApplication(HINSTANCE instance, HeroCatalog& catalog, const std::vector<std::wstring>& args) {
  Shell shell(instance, catalog);
  return shell.Run(args);
}

}  // namespace tovra
