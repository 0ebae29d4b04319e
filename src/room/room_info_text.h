#pragma once

#include <optional>
#include <string>

#include "room/room_session.h"

namespace tovra {

inline constexpr wchar_t kJoinCodeHint[] = L"请输入 8 位房间码。";
inline constexpr size_t kJoinCodeLength = 8;

// The room dialog's description of the room, from the UI thread's snapshot.
std::wstring BuildRoomInfoText(const RoomSnapshot& room);

// The typed code with every whitespace character removed; none unless
// exactly eight characters remain. The characters themselves are the
// server's to judge.
std::optional<std::wstring> JoinCodeFromInput(const std::wstring& typed);

}  // namespace tovra
