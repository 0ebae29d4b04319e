#pragma once

#include <string>

#include "logmon/game_session.h"
#include "state/app_state.h"
#include "state/panel_host.h"

namespace tovra {

// The only way the panel's two status lines change; repaints only on a change.
void SetStatus(AppState& state, PanelHost& host, const std::wstring& title, const std::wstring& detail,
               bool isLiveResult);

// Takes the cue off the screen and keeps its target for when it may show again.
void HideCue(AppState& state, PanelHost& host);

// Drops the local cue: nothing framed in the game any more.
void ClearCue(AppState& state, PanelHost& host);

// True when the displayed session's local player has picked a hero.
bool LocalPlayerHasPicked(const GameSession& session);

}  // namespace tovra
