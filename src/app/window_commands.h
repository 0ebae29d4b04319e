#pragma once

#include <cstdint>

#include "app/panel_click.h"

namespace tovra {

// Closes the menu, drops the cue window and minimises the panel.
void MinimisePanel(AppState& state, PanelCommands& commands);

// The panel's client area became clientWidth x clientHeight, or it was
// minimised: the cue leaves the game with the panel but keeps its target, and
// a drag of the border turns the new size into the user's scales.
void PanelSized(AppState& state, PanelHost& host, bool minimised, int32_t clientWidth, int32_t clientHeight);

// From the tray: back from F8 hiding or minimising, in front, re-fitted.
void ShowPanel(AppState& state, PanelCommands& commands);

inline constexpr int32_t kHotkeyToggle = 1;     // F8
inline constexpr int32_t kHotkeyCapture = 2;    // F9
inline constexpr int32_t kHotkeyCalibrate = 3;  // Ctrl+Alt+F9
void HandleHotkey(AppState& state, PanelCommands& commands, int32_t id);

// What a tray icon mouse message asks for.
enum class TrayAction { kNone, kShowPanel, kMenu };
TrayAction TrayActionFor(uint32_t mouseMessage);
// The tray menu's items and what choosing one does.
inline constexpr int32_t kTrayMenuShow = 1;
inline constexpr int32_t kTrayMenuExit = 2;
void RunTrayMenuChoice(AppState& state, PanelCommands& commands, int32_t chosen);

}  // namespace tovra
