#include "state/state_rules.h"

#include <gtest/gtest.h>

#include "state/recording_host_test_support.h"

namespace tovra {
namespace {

// Outside readers (the window title, the scenario probes) learn of a status
// only through StatusChanged, so every change must announce itself.
TEST(SetStatus, AnnouncesAndRepaintsOnlyOnAChange) {
  AppState state;
  testing_support::RecordingHost host;
  SetStatus(state, host, state.statusTitle, state.statusDetail, false);
  EXPECT_TRUE(host.calls.empty());
  SetStatus(state, host, L"a", L"b", false);
  SetStatus(state, host, L"a", L"b", true);
  SetStatus(state, host, L"a", L"b", true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"status-changed", "repaint", "status-changed", "repaint"}));
  EXPECT_TRUE(state.statusIsLiveResult);
}

}  // namespace
}  // namespace tovra
