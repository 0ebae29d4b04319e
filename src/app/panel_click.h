#pragma once

#include <cstdint>

#include "state/app_state.h"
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
};

// A left-button release at client pixel (x, y): title-bar buttons, the menu,
// and the local row's choices. Teammates' rows and the room, calibration and
// live capture commands are not handled here yet.
void HandlePanelClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y);

}  // namespace tovra
