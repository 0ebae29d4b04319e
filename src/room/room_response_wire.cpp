/*
 * Encodes and decodes the server's reply. A member's state may already exist as encoded bytes; the
 * encoder then records only an offset and a pointer, and Join copies those bytes into place later.
 * The spliced form does not own these buffers, so they must stay alive and unchanged until it has
 * been used.
 */
#include <cstring>

#include "room/room_wire.h"

namespace tovra {

const WireErrors kResponseErrors = {
    "服务器响应不完整", "服务器响应超限", "房间人数超限", "候选数量超限", "候选图片格式无效", "服务器响应字段错误",
};

namespace {

void AppendMember(SplicedResponse& spliced, const RoomMember& m, const std::vector<uint8_t>* encodedState) {
  std::vector<uint8_t>& out = spliced.bytes;
  PutString(out, m.memberId);
  if (encodedState != nullptr) {
    // The offset counts only the bytes written to out so far, not states spliced in earlier.
    // Members are appended in order, so the offsets never decrease, which Join relies on.
    spliced.splices.emplace_back(out.size(), encodedState);
  } else {
    AppendMemberState(out, m.state);
  }
  PutString(out, m.pairedWith);
  PutU32(out, static_cast<uint32_t>(m.pairState));
  PutFlag(out, m.active);
  PutI32(out, m.hintSlot);
  PutU64(out, m.hintId);
  PutString(out, m.hintFrom);
  PutU64(out, m.hintFingerprint);
}

RoomMember ReadMember(WireReader& r) {
  RoomMember m;
  m.memberId = r.String(kMemberIdLimit);
  m.state = ReadMemberState(r);
  m.pairedWith = r.String(kMemberIdLimit);
  // A state a later server adds still shows as a pairing under way.
  const uint32_t pair = r.U32();
  // Values 0 and 1 map directly; 2, 7 or any other number becomes kRequested.
  m.pairState = pair == 0 ? PairState::kNone : pair == 1 ? PairState::kPaired : PairState::kRequested;
  m.active = r.Flag();
  m.hintSlot = r.I32();
  m.hintId = r.U64();
  m.hintFrom = r.String(kMemberIdLimit);
  m.hintFingerprint = r.U64();
  return m;
}

}  // namespace

std::vector<uint8_t> EncodeResponse(const RoomResponse& resp) {
  // With no prepared states, each member's own state is encoded in place.
  return EncodeResponse(resp, {});
}

std::vector<uint8_t> EncodeResponse(const RoomResponse& resp, const std::vector<const std::vector<uint8_t>*>& states) {
  return EncodeSplicedResponse(resp, states).Join();
}

size_t SplicedResponse::Size() const {
  size_t n = bytes.size();
  for (const auto& [at, state] : splices) n += state->size();
  return n;
}

std::vector<uint8_t> SplicedResponse::Join() const {
  std::vector<uint8_t> out;
  out.reserve(Size());
  size_t from = 0;
  // With 100 own bytes and 10-byte states at offsets 40 and 70, this writes 40 bytes, a state, 30
  // bytes and a state; the final insert adds the last 30, for 120 in all.
  for (const auto& [at, state] : splices) {
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), state->begin(), state->end());
    from = at;
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
  return out;
}

SplicedResponse EncodeSplicedResponse(const RoomResponse& resp,
                                      const std::vector<const std::vector<uint8_t>*>& states) {
  SplicedResponse spliced;
  std::vector<uint8_t>& out = spliced.bytes;
  size_t estimate = 64 + resp.message.size();
  // Only a capacity guess: members without an entry in states are not counted, and a low guess
  // costs reallocation, not correctness.
  for (const std::vector<uint8_t>* s : states) estimate += 256 + (s ? 0 : kCandidateBytes * kMaxCandidates);
  out.reserve(estimate);
  PutBytes(out, kRoomMagic, sizeof kRoomMagic);
  PutU32(out, resp.status);
  PutString(out, resp.message);
  // A non-zero status ends the reply after its message, matching the early return in
  // DecodeResponse.
  if (resp.status != 0) return spliced;
  PutString(out, resp.roomCode);
  PutString(out, resp.memberToken);
  PutString(out, resp.selfMemberId);
  PutU64(out, resp.revision);
  PutFlag(out, resp.hasMembers);
  if (!resp.hasMembers) return spliced;
  PutU32(out, static_cast<uint32_t>(resp.members.size()));
  for (size_t i = 0; i < resp.members.size(); ++i)
    AppendMember(spliced, resp.members[i], i < states.size() ? states[i] : nullptr);
  return spliced;
}

RoomResponse DecodeResponse(const std::vector<uint8_t>& body) {
  return DecodeResponse(body.data(), body.size());
}

RoomResponse DecodeResponse(const uint8_t* data, size_t size) {
  WireReader r(data, size, kResponseErrors);
  // The size test guards the comparison against a short buffer and covers both the magic and the
  // status.
  if (size < 8 || std::memcmp(data, kRoomMagic, sizeof kRoomMagic) != 0) r.Fail(kResponseVersionError);
  r.U32();  // the magic, checked above
  RoomResponse resp;
  resp.status = r.U32();
  resp.message = r.String(kMessageLimit);
  // A refusal ends at its message; whatever a server appends is not ours to read.
  if (resp.status != 0) return resp;
  resp.roomCode = r.String(kRoomCodeLimit);
  resp.memberToken = r.String(kMemberTokenLimit);
  resp.selfMemberId = r.String(kMemberIdLimit);
  resp.revision = r.U64();
  resp.hasMembers = r.Flag();
  if (resp.hasMembers) {
    const uint32_t count = r.U32();
    // Checked before the count is used to reserve space or drive the loop.
    if (count > kMaxMembers) r.Fail(r.Errors().tooManyMembers);
    resp.members.reserve(count);
    for (uint32_t i = 0; i < count; ++i) resp.members.push_back(ReadMember(r));
  }
  // Reached only by successful replies, with or without a member list; refusals have already
  // returned.
  r.ExpectEnd();
  return resp;
}

}  // namespace tovra
