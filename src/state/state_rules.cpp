/*
 * Keeps the status lines and the cue in AppState in step with the window behind PanelHost, and
 * answers from a session whether the local player holds a hero.
 */
#include "state/state_rules.h"

namespace tovra {

void SetStatus(AppState& state, PanelHost& host, const std::wstring& title, const std::wstring& detail,
               bool isLiveResult) {
  const bool same =
      state.statusTitle == title && state.statusDetail == detail && state.statusIsLiveResult == isLiveResult;
  state.statusTitle = title;
  state.statusDetail = detail;
  state.statusIsLiveResult = isLiveResult;
  if (same) return;
  host.StatusChanged();
  host.Repaint();
}

void HideCue(AppState& state, PanelHost& host) {
  host.HideCue();
  state.cueVisible = false;
}

void ClearCue(AppState& state, PanelHost& host) {
  state.cueTarget = CueTarget::None();
  HideCue(state, host);
}

bool LocalPlayerHasPicked(const GameSession& session) {
  if (session.localUserId == 0) return false;
  for (const SessionPlayer& p : session.players) {
    // A heroId of 0 or one past 32 bits, such as 4294967296, counts as no pick, and the scan goes
    // on.
    if (p.userId == session.localUserId && p.heroId >= 1 && p.heroId <= 0xFFFFFFFFull) return true;
  }
  return false;
}

}  // namespace tovra
