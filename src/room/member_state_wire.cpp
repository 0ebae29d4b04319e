/*
 * Writes a member state as a flat run of fields and reads it back in the same order. Nothing in
 * the bytes names a field, so AppendMemberState and ReadMemberState must change together.
 */
#include "room/room_wire.h"

namespace tovra {

void AppendMemberState(std::vector<uint8_t>& out, const MemberState& s) {
  PutU64(out, s.userId);
  PutI32(out, s.slot);
  PutI32(out, s.team);
  PutI32(out, s.color);
  PutU64(out, s.heroId);
  PutString(out, s.sessionKey);
  PutString(out, s.userIdList);
  PutString(out, s.playerName);
  PutU32(out, s.flags);
  PutU64(out, s.fingerprint);
  PutI32(out, s.focusSlot);
  PutU32(out, static_cast<uint32_t>(s.candidates.size()));
  for (const CandidateImage& c : s.candidates) {
    PutU32(out, c.slot);
    PutBlock(out, c.pixels);
  }
}

std::vector<uint8_t> EncodeMemberState(const MemberState& state) {
  std::vector<uint8_t> out;
  // The numeric fields and three string length prefixes take 60 bytes, within the 64 reserved;
  // each candidate adds 8 for its slot and block length.
  out.reserve(64 + state.sessionKey.size() + state.userIdList.size() + state.playerName.size() +
              state.candidates.size() * (8 + kCandidateBytes));
  AppendMemberState(out, state);
  return out;
}

MemberState ReadMemberState(WireReader& r) {
  MemberState s;
  s.userId = r.U64();
  s.slot = r.I32();
  s.team = r.I32();
  s.color = r.I32();
  s.heroId = r.U64();
  s.sessionKey = r.String(kStateStringLimit);
  s.userIdList = r.String(kStateStringLimit);
  s.playerName = r.String(kStateStringLimit);
  s.flags = r.U32();
  s.fingerprint = r.U64();
  s.focusSlot = r.I32();
  const uint32_t count = r.U32();
  // The count comes from the input, so it is tested before it sizes the reservation.
  if (count > kMaxCandidates) r.Fail(r.Errors().tooManyCandidates);
  s.candidates.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CandidateImage c;
    c.slot = r.U32();
    c.pixels = r.Block(kCandidateBytes);
    // Block gets the size as a limit; this test also refuses shorter pictures.
    if (c.slot >= kCandidateSlots || c.pixels.size() != kCandidateBytes) r.Fail(r.Errors().badCandidate);
    s.candidates.push_back(std::move(c));
  }
  return s;
}

}  // namespace tovra
