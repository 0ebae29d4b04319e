/*
 * Replaces the real shell in tests with one object that logs commands and answers queries from
 * preset values. Panel commands are forwarded to the embedded host, while window-level commands
 * append a short name to that host's call list. Tests set the public fields first, run the code
 * under test, then inspect the list and the fakes.
 */
#pragma once
// The shell's commands as a recording fake, over the recording panel host.
#include <string>
#include <vector>

#include "app/panel_commands.h"
#include "capture/fake_window_system_test_support.h"
#include "room/fake_room_port_test_support.h"
#include "state/recording_host_test_support.h"

namespace tovra::testing_support {

// The whole shell as the click, hotkey and tick rules see it: every window
// command is recorded, the desktop is a fake.
class RecordingCommands : public PanelCommands {
 public:
  RecordingHost host;
  FakeWindowSystem desk;
  FakeRoomPort room;
  // Answer that ChangePlatformPath will give; set it before the call to choose the accepted or the
  // cancelled branch.
  bool pathAccepted = false;
  bool calibrationOpen = false;
  void Repaint() override { host.Repaint(); }
  void RefitPanel() override { host.RefitPanel(); }
  void HideCue() override { host.HideCue(); }
  void UpdateCueOverlay() override { host.UpdateCueOverlay(); }
  void MinimisePanel() override { host.MinimisePanel(); }
  void LayoutPanelControls() override { host.LayoutPanelControls(); }
  void StatusChanged() override { host.StatusChanged(); }
  // A fixed clock: time moves only when a test assigns a new value.
  uint64_t now = 4242;
  uint64_t Now() override { return now; }
  void ClosePanel() override { host.calls.push_back("close"); }
  void OpenTestScreenshotDialog() override { host.calls.push_back("open-screenshot"); }
  // The call is logged whichever answer is returned, so a test can tell a cancelled dialog from
  // one that was not opened.
  bool ChangePlatformPath() override {
    host.calls.push_back("path-dialog");
    return pathAccepted;
  }
  void ReloadSettings() override { host.calls.push_back("reload-settings"); }
  void StartCalibration() override { host.calls.push_back("calibrate"); }
  // Queries such as this one add nothing to the call list, so they do not disturb checks on its
  // contents.
  bool CalibrationOpen() override { return calibrationOpen; }
  WindowSystem& Windows() override { return desk; }
  void HideMainWindow() override { host.calls.push_back("hide-main"); }
  void ShowMainWindowNoActivate() override { host.calls.push_back("show-main"); }
  void RestoreAndActivateMainWindow() override { host.calls.push_back("restore-main"); }
  void MinimiseMainWindow() override { host.calls.push_back("minimise-main"); }
  void RepaintCue() override { host.calls.push_back("repaint-cue"); }
  // Returns the member by reference, so a test can inspect afterwards what the code did to it.
  RoomPort& Room() override { return room; }
  void OpenRoomDialog() override { host.calls.push_back("room-dialog"); }
};

}  // namespace tovra::testing_support
