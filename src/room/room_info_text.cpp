#include "room/room_info_text.h"

#include "common/text_convert.h"

namespace tovra {

namespace {

// Spelled out rather than taken from the C library, whose wide classes
// differ between the two builds; the full-width space comes from Chinese
// input methods.
bool IsWhitespace(wchar_t c) {
  switch (c) {
    case L' ':
    case L'\t':
    case L'\n':
    case L'\v':
    case L'\f':
    case L'\r':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::wstring BuildRoomInfoText(const RoomSnapshot& room) {
  const std::wstring status = Utf8ToWide(room.statusText);
  if (room.roomCode.empty()) return status.empty() ? L"先创建房间，再把房间码发给队友。" : status;
  std::wstring text =
      L"房间码：" + Utf8ToWide(room.roomCode) + L"   " + std::to_wstring(room.members.size()) + L" / 5 人\r\n";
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
    if (!IsWhitespace(c)) code += c;
  }
  if (code.size() != kJoinCodeLength) return std::nullopt;
  return code;
}

}  // namespace tovra
