/*
 * Each request that overrides the host appends one fixed name to a shared list, so a test can
 * compare the whole sequence or tally a single name with Count. Now is the exception: it leaves no
 * entry and returns a clock that moves only when the test sets it.
 */
#pragma once
// A PanelHost that records what the rules asked of the window, in order.
#include <string>
#include <vector>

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

}  // namespace tovra::testing_support
