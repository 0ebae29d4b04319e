#pragma once

#include "capture/window_system.h"
#include "room/room_port.h"
#include "state/panel_host.h"

namespace tovra {

// The window commands a click can start, beyond what every rule may ask.
class PanelCommands : public PanelHost {
 public:
  virtual void ClosePanel() = 0;
  virtual void OpenTestScreenshotDialog() = 0;
  // The platform path dialog in its normal form; true when a path was saved.
  virtual bool ChangePlatformPath() = 0;
  // Leaving screenshot test mode re-reads the saved display and grid settings.
  virtual void ReloadSettings() = 0;
  virtual void StartCalibration() = 0;
  virtual bool CalibrationOpen() = 0;
  virtual WindowSystem& Windows() = 0;
  // The main window itself.
  virtual void HideMainWindow() = 0;
  virtual void ShowMainWindowNoActivate() = 0;
  virtual void RestoreAndActivateMainWindow() = 0;
  virtual void MinimiseMainWindow() = 0;
  virtual void RepaintCue() = 0;
  // The room worker's shared object, and the modal room dialog over it.
  virtual RoomPort& Room() = 0;
  virtual void OpenRoomDialog() = 0;
};

}  // namespace tovra
