#pragma once

#include <optional>
#include <string>

#include "capture/window_system.h"
#include "detect/grid_geometry.h"
#include "state/app_state.h"
#include "state/panel_host.h"

namespace tovra {

// True when a window title names the game: "warcraft iii" or "魔兽争霸 iii"
// anywhere (case-insensitive), or exactly "warcraft".
bool IsGameWindowTitle(const std::wstring& title);

// The topmost visible, unowned window with a game title that is minimised or
// at least 400 x 300; 0 when there is none.
WindowId FindGameWindow(WindowSystem& windows);

// The client area in screen coordinates; none when the window is gone or its
// width or height is not positive.
std::optional<ScreenRect> GetClientRectOnScreen(WindowSystem& windows, WindowId window);

// The pixels of a screen rectangle 1 to 16384 pixels wide and high; the empty
// image otherwise or on failure.
PixelImage CaptureScreenRect(WindowSystem& windows, const ScreenRect& area);
// The same into image, reusing its storage; false, with image emptied, on failure.
bool CaptureScreenRect(WindowSystem& windows, const ScreenRect& area, PixelImage& image);

// True when our main window is visible and overlaps the rectangle.
bool PanelCoversRect(WindowSystem& windows, const ScreenRect& area);

// The screen area a capture copies for a client area: both candidate rows
// and the button row with a margin of 0.8 %, right and bottom clipped to the
// client.
ScreenRect CaptureArea(const ScreenRect& client, const GridGeometry& grid);

// One capture step of the main tick (force: F9, resume, leaving test mode).
void CaptureTick(AppState& state, PanelHost& host, WindowSystem& windows, bool force);

}  // namespace tovra
