/*
 * Compares whole dialog texts for each mix of room, connection, status and pairing, then checks
 * how typed join codes are reduced. Full strings are compared so that line order and line breaks
 * are covered too.
 */
#include "room/room_info_text.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

RoomMember Member(std::string id, std::string pairedWith = "") {
  RoomMember m;
  m.memberId = std::move(id);
  m.pairedWith = std::move(pairedWith);
  return m;
}

TEST(BuildRoomInfoText, Cases) {
  // The local member sits between two others, so the text builder has to find it by id and not by
  // position.
  const auto inRoom = [](bool connected, std::string status, std::string pairedWith) {
    RoomSnapshot room;
    room.roomCode = "K7Q2M9XA";
    room.selfMemberId = "me";
    room.connected = connected;
    room.statusText = std::move(status);
    room.members = {Member("m1"), Member("me", pairedWith), Member("m2")};
    return room;
  };
  const struct {
    const char* name;
    RoomSnapshot room;
    std::wstring text;
  } cases[] = {
      {"no room, no status", RoomSnapshot{}, L"先创建房间，再把房间码发给队友。"},
      {"no room, a refusal",
       [] {
         RoomSnapshot r;
         r.statusText = "房间不存在或已解散，请检查房间码";
         return r;
       }(),
       L"房间不存在或已解散，请检查房间码"},
      {"connected, not paired", inRoom(true, "已连接，将房间码发给队友", ""),
       L"房间码：K7Q2M9XA   3 / 5 人\r\n已连接 · 点击队友头像发送选择提示\r\n已连接，将房间码发给队友"},
      {"connected, paired, no status", inRoom(true, "", "m2"),
       L"房间码：K7Q2M9XA   3 / 5 人\r\n已连接 · 点击队友头像发送选择提示\r\n已配对，可点击“解除配对”重新选择队友。"},
      {"disconnected after a transport failure", inRoom(false, "无法连接服务器", ""),
       L"房间码：K7Q2M9XA   3 / 5 人\r\n无法连接服务器"},
      {"disconnected, still paired", inRoom(false, "服务器暂时不可用，正在重试", "m1"),
       L"房间码：K7Q2M9XA   3 / 5 人\r\n服务器暂时不可用，正在重试\r\n已配对，可点击“解除配对”重新选择队友。"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildRoomInfoText(c.room), c.text) << c.name;

  // Here no member matches the local id, yet the first one is paired. The pairing line must depend
  // on the local member alone.
  RoomSnapshot stranger = inRoom(true, "", "");
  stranger.selfMemberId = "nobody";
  stranger.members[0].pairedWith = "m2";
  EXPECT_EQ(BuildRoomInfoText(stranger).find(L"已配对"), std::wstring::npos) << "another member's pairing";
}

TEST(JoinCodeFromInput, WhitespaceAnywhereIsRemovedAndEightMustRemain) {
  // Covers spaces at the ends and in the middle, the full-width space and line breaks, then
  // lengths of seven, nine and zero. The last row shows that eight characters of any script pass,
  // since only the count is checked.
  const struct {
    std::wstring typed;
    std::optional<std::wstring> code;
  } cases[] = {
      {L"K7Q2M9XA", L"K7Q2M9XA"},
      {L"  K7Q2 M9XA\t", L"K7Q2M9XA"},
      {L"K7Q2\u3000M9XA\r\n", L"K7Q2M9XA"},
      {L"K7Q M9XA", std::nullopt},  // a space among eight typed characters leaves seven
      {L"K7Q2M9X", std::nullopt},
      {L"K7Q2M9XAB", std::nullopt},
      {L"", std::nullopt},
      {L"房间码房间码房间", L"房间码房间码房间"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinCodeFromInput(c.typed), c.code);
}

}  // namespace
}  // namespace tovra
