/*
 * Formats a room snapshot as display text and reduces typed input to a join code, keeping no state
 * between calls.
 */
#include "room/room_info_text.h"

#include "common/text_convert.h"
#include "common/unicode_space.h"

namespace tovra {

std::wstring BuildRoomInfoText(const RoomSnapshot& room) {
  const std::wstring status = Utf8ToWide(room.statusText);
  if (room.roomCode.empty()) return status.empty() ? L"先创建房间，再把房间码发给队友。" : status;
  std::wstring text =
      L"房间码：" + Utf8ToWide(room.roomCode) + L"   " + std::to_wstring(room.members.size()) + L" / 5 人\r\n";
  // While disconnected the status takes the place of the connected line; while connected it is
  // appended at the end, so it appears once either way.
  text += room.connected ? L"已连接 · 点击队友头像发送选择提示" : status;
  for (const RoomMember& m : room.members) {
    if (m.memberId != room.selfMemberId) continue;
    if (!m.pairedWith.empty()) text += L"\r\n已配对，可点击“解除配对”重新选择队友。";
    break;
  }
  if (!status.empty() && room.connected) text += L"\r\n" + status;
  return text;
}

std::optional<std::wstring> JoinCodeFromInput(const std::wstring& typed) {
  std::wstring code;
  for (wchar_t c : typed) {
    if (!IsUnicodeSpace(c)) code += c;  // the full-width space of Chinese input methods too
  }
  // The length is checked after spaces are removed, so "K7Q M9XA" leaves seven characters and is
  // refused.
  if (code.size() != kJoinCodeLength) return std::nullopt;
  return code;
}

}  // namespace tovra
