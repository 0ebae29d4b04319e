#pragma once

#include <cstdint>

#include "app/panel_click.h"
#include "room/local_member_state.h"

namespace tovra {

inline constexpr uint64_t kPublishPeriodMs = 700;
inline constexpr uint64_t kRoomStatusHighlightMs = 6000;
inline constexpr wchar_t kHintReceivedStatus[] = L"收到队友选择提示 · 请在游戏里确认点击";

// The local member's state from what the user-interface thread holds now.
MemberState BuildLocalState(const AppState& state, uint64_t now);
// Hands that state to the room worker, which decides whether it must be sent.
void PublishLocalState(AppState& state, PanelCommands& commands);

// The room's share of the main tick: publishing the local state, taking the
// room snapshot and a received hint.
void RoomTimerStep(AppState& state, PanelCommands& commands);

// A click on a teammate's row while the room is connected: true when it was
// taken (a hint or a pairing request).
bool HandleTeammateClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y);

}  // namespace tovra
