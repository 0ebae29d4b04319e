#pragma once
// A PanelHost that records what the rules asked of the window.
#include <string>
#include <vector>

#include "app/panel_commands.h"
#include "capture/fake_window_system_test_support.h"
#include "room/fake_room_port_test_support.h"
#include "state/panel_host.h"

namespace tovra::testing_support {

class RecordingHost : public PanelHost {
 public:
  std::vector<std::string> calls;
  uint64_t now = 1000;
  void Repaint() override { calls.push_back("repaint"); }
  void RefitPanel() override { calls.push_back("refit"); }
  void HideCue() override { calls.push_back("hide-cue"); }
  void UpdateCueOverlay() override { calls.push_back("update-cue"); }
  void MinimisePanel() override { calls.push_back("minimise"); }
  void LayoutPanelControls() override { calls.push_back("layout-controls"); }
  void StatusChanged() override { calls.push_back("status-changed"); }
  uint64_t Now() override { return now; }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

// The whole shell as the click, hotkey and tick rules see it: every window
// command is recorded, the desktop is a fake.
class RecordingCommands : public PanelCommands {
 public:
  RecordingHost host;
  FakeWindowSystem desk;
  FakeRoomPort room;
  bool pathAccepted = false;
  bool calibrationOpen = false;
  void Repaint() override { host.Repaint(); }
  void RefitPanel() override { host.RefitPanel(); }
  void HideCue() override { host.HideCue(); }
  void UpdateCueOverlay() override { host.UpdateCueOverlay(); }
  void MinimisePanel() override { host.MinimisePanel(); }
  void LayoutPanelControls() override { host.LayoutPanelControls(); }
  void StatusChanged() override { host.StatusChanged(); }
  uint64_t now = 4242;
  uint64_t Now() override { return now; }
  void ClosePanel() override { host.calls.push_back("close"); }
  void OpenTestScreenshotDialog() override { host.calls.push_back("open-screenshot"); }
  bool ChangePlatformPath() override {
    host.calls.push_back("path-dialog");
    return pathAccepted;
  }
  void ReloadSettings() override { host.calls.push_back("reload-settings"); }
  void StartCalibration() override { host.calls.push_back("calibrate"); }
  bool CalibrationOpen() override { return calibrationOpen; }
  WindowSystem& Windows() override { return desk; }
  void HideMainWindow() override { host.calls.push_back("hide-main"); }
  void ShowMainWindowNoActivate() override { host.calls.push_back("show-main"); }
  void RestoreAndActivateMainWindow() override { host.calls.push_back("restore-main"); }
  void MinimiseMainWindow() override { host.calls.push_back("minimise-main"); }
  void RepaintCue() override { host.calls.push_back("repaint-cue"); }
  RoomPort& Room() override { return room; }
  void OpenRoomDialog() override { host.calls.push_back("room-dialog"); }
};

}  // namespace tovra::testing_support
