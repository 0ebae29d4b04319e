#pragma once
#include <windows.h>

#include "app/panel_click.h"

namespace tovra {

// The modal room dialog "TovraRoomDialog" over the disabled main window;
// returns when it has closed. Its information text follows state.roomSnapshot,
// which the main window's timer keeps fresh while the dialog is open.
void OpenRoomDialog(HINSTANCE instance, HWND mainWindow, AppState& state, PanelCommands& commands);

}  // namespace tovra
