/*
 * Encodes a room request and decodes it again, with the member state as an optional block in the
 * middle. The encoder, the decoder and MaxRequestSize each spell out the same field order or
 * sizes, so a new field has to be added to all three.
 */
#include <cstring>

#include "room/room_wire.h"

namespace tovra {

namespace {

// The server's wording for requests it cannot read; each names the fault so
// a client developer sees what went wrong without server access.
const WireErrors kRequestErrors = {
    "请求格式错误：数据不完整",   "请求格式错误：字段超长",     "请求格式错误：成员数量超限",
    "请求格式错误：候选数量超限", "请求格式错误：候选图片无效", "请求格式错误：多余数据",
};

}  // namespace

std::vector<uint8_t> EncodeRequest(RoomCommand command, const std::string& roomCode, const std::string& memberToken,
                                   uint64_t revision, const std::optional<MemberState>& state,
                                   const RoomAction& action) {
  std::vector<uint8_t> out;
  PutBytes(out, kRoomMagic, sizeof kRoomMagic);
  PutU32(out, static_cast<uint32_t>(command));
  PutString(out, roomCode);
  PutString(out, memberToken);
  PutU64(out, revision);
  PutFlag(out, state.has_value());
  if (state) AppendMemberState(out, *state);
  PutU64(out, action.id);
  PutU32(out, action.kind);
  PutString(out, action.target);
  PutI32(out, action.slot);
  PutU64(out, action.fingerprint);
  return out;
}

RoomRequest DecodeRequest(const uint8_t* data, size_t size) {
  WireReader r(data, size, kRequestErrors);
  // The size test comes first so that the comparison never reads beyond a short buffer; 8 bytes
  // cover the magic and the command.
  if (size < 8 || std::memcmp(data, kRoomMagic, sizeof kRoomMagic) != 0) r.Fail("请求格式错误：版本不符");
  // Steps over the magic, which was compared directly in the buffer.
  r.U32();
  RoomRequest req;
  req.command = r.U32();
  if (req.command < 1 || req.command > 4) r.Fail("请求格式错误：未知命令");
  req.roomCode = r.String(kRoomCodeLimit);
  req.memberToken = r.String(kMemberTokenLimit);
  req.revision = r.U64();
  req.hasState = r.Flag();
  if (req.hasState) req.state = ReadMemberState(r);
  req.action.id = r.U64();
  req.action.kind = r.U32();
  req.action.target = r.String(kMemberIdLimit);
  req.action.slot = r.I32();
  req.action.fingerprint = r.U64();
  // kUnpair serves as the upper bound, so an action kind numbered above it is refused until this
  // test changes.
  if (req.action.kind > static_cast<uint32_t>(RoomActionKind::kUnpair)) r.Fail("请求格式错误：未知操作");
  r.ExpectEnd();
  return req;
}

size_t MaxRequestSize() {
  // Assumes every string is at its limit and all candidates are present. Each string or picture
  // has 4 extra bytes for its length.
  constexpr size_t kState =
      8 + 4 + 4 + 4 + 8 + 3 * (4 + kStateStringLimit) + 4 + 8 + 4 + 4 + kMaxCandidates * (4 + 4 + kCandidateBytes);
  return 4 + 4 + (4 + kRoomCodeLimit) + (4 + kMemberTokenLimit) + 8 + 4 + kState + 8 + 4 + (4 + kMemberIdLimit) + 4 + 8;
}

}  // namespace tovra
