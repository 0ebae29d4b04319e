/*
 * Turns a room's record into bytes for a store and back. The layout is a format number, the
 * revision, the member count and then each member's fields in a fixed order, with no names or
 * tags. Members' states are not part of it; the record carries only their digests.
 */
#include <stdexcept>

#include "room/room_wire.h"
#include "room_store.h"

namespace tovra::server {
namespace {

// Bumped whenever the layout changes, so that an instance never misreads a
// record written by another version during a rolling upgrade.
constexpr uint32_t kRecordFormat = 1;
// Applied on decoding only, so whatever is stored in a member's strings must keep within it to be
// read back.
constexpr uint32_t kRecordStringLimit = 256;

const WireErrors kRecordErrors = {"room record truncated", "room record field too long", "room record damaged",
                                  "room record damaged",   "room record damaged",        "room record damaged"};

}  // namespace

// Encoded once, on first use, and then shared by all callers; the bytes are const, so no holder
// can change them for the others.
const EncodedState& EmptyState() {
  static const EncodedState empty = std::make_shared<const std::vector<uint8_t>>(EncodeMemberState({}));
  return empty;
}

std::vector<uint8_t> EncodeRoomRecord(const RoomRecord& record) {
  std::vector<uint8_t> out;
  // Only an estimate to save reallocations: two members reserve 416 bytes, and longer records
  // still grow.
  out.reserve(16 + record.members.size() * 200);
  PutU32(out, kRecordFormat);
  PutU64(out, record.revision);
  PutU32(out, static_cast<uint32_t>(record.members.size()));
  // DecodeRoomRecord must read these fields in exactly this order and width; a change on one side
  // alone shifts everything after it.
  for (const StoredMember& m : record.members) {
    PutString(out, m.id);
    PutString(out, m.secret);
    PutString(out, m.pairedWith);
    PutString(out, m.pairRequest);
    PutString(out, m.hintFrom);
    PutString(out, m.stateDigest);
    PutI32(out, m.hintSlot);
    PutU64(out, m.hintId);
    PutU64(out, m.hintFingerprint);
    PutU64(out, m.userId);
    PutU64(out, m.lastSeenMs);
    PutU64(out, m.lastActionId);
    PutFlag(out, m.active);
  }
  return out;
}

RoomRecord DecodeRoomRecord(const uint8_t* data, size_t size) {
  try {
    WireReader r(data, size, kRecordErrors);
    if (r.U32() != kRecordFormat) throw std::runtime_error("room record of another format");
    RoomRecord record;
    record.revision = r.U64();
    const uint32_t count = r.U32();
    // Checked before the resize, so that a damaged count cannot ask for billions of members.
    if (count > kMaxMembers) r.Fail(kRecordErrors.tooManyMembers);
    record.members.resize(count);
    for (StoredMember& m : record.members) {
      m.id = r.String(kRecordStringLimit);
      m.secret = r.String(kRecordStringLimit);
      m.pairedWith = r.String(kRecordStringLimit);
      m.pairRequest = r.String(kRecordStringLimit);
      m.hintFrom = r.String(kRecordStringLimit);
      m.stateDigest = r.String(kRecordStringLimit);
      m.hintSlot = r.I32();
      m.hintId = r.U64();
      m.hintFingerprint = r.U64();
      m.userId = r.U64();
      m.lastSeenMs = r.U64();
      m.lastActionId = r.U64();
      m.active = r.Flag();
    }
    r.ExpectEnd();
    return record;
  } catch (const std::runtime_error& e) {
    // Unreadable bytes count as a store failure, so HandleBody reports store_unavailable and not
    // an internal error.
    throw StoreUnavailable(e.what());
  }
}

}  // namespace tovra::server
