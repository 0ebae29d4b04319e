#pragma once

#include <cstdint>

namespace tovra {

// What the portable rules ask of the main window. The Win32 shell implements
// it; tests record the calls.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  virtual void Repaint() = 0;
  // Re-lays the checkboxes, fits the height to the rows and the work area, repaints.
  virtual void RefitPanel() = 0;
  virtual void HideCue() = 0;
  virtual void UpdateCueOverlay() = 0;
  virtual void MinimisePanel() = 0;
  // Places the caption-band checkboxes and gives them the current check state.
  virtual void LayoutPanelControls() = 0;
  virtual uint64_t Now() = 0;  // system tick count, ms
  // The status lines changed; the window mirrors them for outside readers.
  virtual void StatusChanged() = 0;
};

}  // namespace tovra
