#pragma once
// The Win32 shell of the panel: it owns the windows and the workers and
// makes the platform calls that the portable rules ask for. Start-up and the
// commands are in app_shell_win32.cpp, the main window's messages and paint
// in main_window_win32.cpp.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_click.h"
#include "capture/calibration.h"
#include "capture/calibration_window_win32.h"
#include "capture/cue_window_win32.h"
#include "capture/window_system_win32.h"
#include "common/diagnostic_log.h"
#include "app/settings_store_win32.h"
#include "logmon/log_monitor.h"
#include "panel/paint_panel.h"
#include "room/room_port.h"
#include "room/room_session.h"
#include "state/app_state.h"
#include "win32/font_cache.h"
#include "win32/gdi_handles.h"
#include "win32/window_base.h"

namespace tovra {

inline constexpr UINT kTrayMessage = 0x8011;
inline constexpr int kRerollCheckboxId = 4201;
inline constexpr int kSkinCheckboxId = 4202;
inline constexpr int kStatusControlId = 4203;
inline constexpr int kRoomStatusControlId = 4204;

// The main window's timers, each started and stopped only by Shell::RunTimer:
// the main tick (kMainTickMs), the colour bars (kAnimationTickMs), and while
// calibration starts, one screen period for a hide to reach the screen.
inline constexpr UINT_PTR kMainTimer = 1;
inline constexpr UINT_PTR kAnimationTimer = 2;
inline constexpr UINT_PTR kCalibrationTimer = 3;
inline constexpr UINT kCalibrationScreenMs = 50;

// The system's "animate controls and elements inside windows" choice; the
// colour bars follow it.
bool ClientAnimationsOn();

class Shell final : public PanelCommands, public CalibrationHost, public win32::WindowBase<Shell> {
 public:
  Shell(HINSTANCE instance, HeroCatalog& catalog);
  // Destroys whatever windows still exist, so that no message reaches a
  // shell being unwound (a start-up failure shows its error box afterwards).
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  int Run(const std::vector<std::wstring>& args);

  // PanelHost
  void Repaint() override;
  void RefitPanel() override;
  void HideCue() override;
  void UpdateCueOverlay() override;
  void MinimisePanel() override;
  void LayoutPanelControls() override;
  uint64_t Now() override { return GetTickCount64(); }
  void StatusChanged() override;

  // PanelCommands
  void ClosePanel() override;
  void OpenTestScreenshotDialog() override;
  bool ChangePlatformPath() override;
  void ReloadSettings() override;
  void StartCalibration() override;
  bool CalibrationOpen() override { return calibration_.IsOpen(); }
  WindowSystem& Windows() override { return windows_; }
  void HideMainWindow() override;
  void ShowMainWindowNoActivate() override;
  void RestoreAndActivateMainWindow() override;
  void MinimiseMainWindow() override;
  void RepaintCue() override;
  RoomPort& Room() override { return roomPort_; }
  void OpenRoomDialog() override;

  // CalibrationHost
  void OpenCalibrationOverlay() override;
  void CloseCalibrationOverlay() override { calibration_.Close(); }
  void WaitForScreen() override;
  void SaveGrid(const GridGeometry& grid) override;
  void RepaintCalibration() override { calibration_.Repaint(); }

 private:
  friend class win32::WindowBase<Shell>;
  void CreateMainWindow(bool withTray);
  void AddTrayIcon();
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Paint();
  // Paints the panel face and gives its fingerprint.
  uint64_t PaintInto(HDC dc, int32_t width, int32_t height, uint64_t now);
  PanelSurface Surface(int32_t width, int32_t height) const;
  void RenderPanelPreview(const std::wstring& path);
  void Shutdown();
  void OnTray(LPARAM mouse);
  void OnTimer(WPARAM id);
  // Starts a timer at its period, or stops it.
  void RunTimer(UINT_PTR id, bool on);
  void Log(const char* area, const std::wstring& message);
  void RoomStatusChanged();

  HINSTANCE instance_;
  std::unique_ptr<DiagnosticLog> log_;  // first in, last out: it sees the whole run
  AppState state_;
  LogMonitor monitor_;
  RoomSession room_;
  SessionRoomPort roomPort_{room_};
  IniSettingsStore store_;
  PanelPaintCache paintCache_;
  // The paint buffer lives from paint to paint while the panel keeps its size:
  // a fresh one for each of the animation's strips would cost new pages each time.
  std::unique_ptr<win32::DibCanvas> paintBuffer_;
  int paintBufferWidth_ = 0, paintBufferHeight_ = 0;
  // The face on the screen, as a fingerprint, after a paint of the whole panel;
  // none after a partial one. A refit that would paint the same face skips the
  // paint: the idle panel is refitted every few seconds with nothing new.
  std::optional<uint64_t> paintedFingerprint_;
  bool wholePaintPending_ = false;
  bool animationTimerOn_ = false;
  Win32WindowSystem windows_;
  // Declared before the windows that use them, so they go last.
  win32::UniqueIcon largeIcon_;
  win32::UniqueIcon smallIcon_;
  win32::UniqueGdiObject checkboxFont_;
  win32::FontCache paintFonts_;
  win32::UniqueGdiObject controlBrush_;
  std::unique_ptr<Win32CueWindow> cue_;
  Win32CalibrationOverlay calibration_;
  HWND tooltipWindow_ = nullptr;
  HWND rerollCheckbox_ = nullptr;
  HWND skinCheckbox_ = nullptr;
  HWND statusControl_ = nullptr;
  HWND roomStatusControl_ = nullptr;
  std::wstring roomStatusShown_;
  int32_t checkboxFontHeight_ = 0;
  UINT taskbarCreatedMessage_ = 0;
  bool tearingDown_ = false;  // the destructor, not the user, destroys the window
  std::wstring tooltipText_;  // outlives the notification that asked for it
  std::string loggedRoomStatus_;
};

}  // namespace tovra
