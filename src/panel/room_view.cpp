/*
 * Matches room members to players of the local game and finds the candidate image each player is
 * focusing on. A member is looked up by user id, then dropped if its start time or seat
 * contradicts the local session. FocusedCandidateFor builds on that match for teammates but reads
 * the local player's own cue and detection directly. DecodeCandidate stands apart and turns packed
 * pixels into the form these images use.
 */
#include "panel/room_view.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "panel/panel_layout.h"

namespace tovra {

namespace {

// "YYYYMMDDhhmmss" as seconds since the epoch; none unless all 14 characters
// are digits forming a real date and time.
template <typename Char>
std::optional<int64_t> StartKeyInstant(std::basic_string_view<Char> key) {
  // Longer keys pass, but only their first 14 characters are read.
  if (key.size() < 14) return std::nullopt;
  int32_t fields[6] = {};
  // The widths add up to 14, which keeps pos inside the length checked above.
  const int32_t widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int32_t f = 0; f < 6; ++f) {
    for (int32_t i = 0; i < widths[f]; ++i, ++pos) {
      const Char c = key[pos];
      if (c < Char('0') || c > Char('9')) return std::nullopt;
      fields[f] = fields[f] * 10 + static_cast<int32_t>(c - Char('0'));
    }
  }
  using namespace std::chrono;
  const year_month_day date{year{fields[0]}, month{static_cast<unsigned>(fields[1])},
                            day{static_cast<unsigned>(fields[2])}};
  // Digits alone are not enough: 20240231 has eight of them but is no date. The check must come
  // before sys_days, whose result is only meaningful for a valid date.
  if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) return std::nullopt;
  const int64_t days = sys_days{date}.time_since_epoch().count();
  // Counting from the epoch lets times on either side of midnight or a month's end be subtracted
  // directly. 20:30:00 adds 73800 to the day's start.
  return days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
}

}  // namespace

const RoomMember* RoomMemberForPlayer(const AppState& state, uint64_t userId) {
  if (userId == 0) return nullptr;
  // The first member with this user id decides. If it fails a check below, later members with the
  // same id are not tried.
  const RoomMember* m = nullptr;
  for (const RoomMember& member : state.roomSnapshot.members) {
    if (member.state.userId == userId) {
      m = &member;
      break;
    }
  }
  if (m == nullptr) return nullptr;

  const std::wstring& localKey = state.session.startKey;
  const std::string& sessionKey = m->state.sessionKey;
  const size_t bar = sessionKey.rfind('|');
  // The time rule can only reject. A short local key, a missing bar or an unreadable time on
  // either side leaves the decision to the seat check.
  if (localKey.size() >= 14 && bar != std::string::npos) {
    const std::string_view remoteKey = std::string_view(sessionKey).substr(bar + 1, 14);
    const auto local = StartKeyInstant(std::wstring_view(localKey).substr(0, 14));
    const auto remote = StartKeyInstant(remoteKey);
    if (local && remote) {
      const int64_t apart = *local > *remote ? *local - *remote : *remote - *local;
      // Exactly 180 seconds still matches. 20:30:00 against 20:32:00 is 120 apart and passes;
      // against 20:34:00 it is 240 and fails.
      if (apart > 180) return nullptr;
    }
  }

  // A user id that the session doesn't list meets no contradiction here, so the member is still
  // returned.
  for (const SessionPlayer& p : state.session.players) {
    if (p.userId == userId && (p.slot != m->state.slot || p.team != m->state.team)) return nullptr;
  }
  return m;
}

const RoomMember* RoomMemberForRow(const AppState& state, int32_t row) {
  // The range check must come first, since row is used as an index. An empty seat has user id 0,
  // which RoomMemberForPlayer turns into nullptr.
  if (row < 0 || row > 4) return nullptr;
  return RoomMemberForPlayer(state, LocalLineup(state)[row].userId);
}

const RoomMember* LocalRoomMember(const AppState& state) {
  for (const RoomMember& member : state.roomSnapshot.members) {
    if (member.memberId == state.roomSnapshot.selfMemberId) return &member;
  }
  return nullptr;
}

const SlotImage* FocusedCandidateFor(const AppState& state, const SessionPlayer& player) {
  if (player.userId == 0 || HasPickedHero(player) || state.session.ended) return nullptr;
  // The local player's image comes from the local detection, so it needs no room connection.
  if (player.userId == state.session.localUserId) {
    if (!state.cueTarget.IsCell()) return nullptr;
    for (const SlotImage& slot : state.currentDetection.slots) {
      if (slot.slot == state.cueTarget.cell()) return &slot;
    }
    return nullptr;
  }
  const RoomMember* m = RoomMemberForPlayer(state, player.userId);
  if (m == nullptr || !state.roomSnapshot.connected || !m->active) return nullptr;
  // The focus arrives as a wire value, where negative numbers mean buttons or nothing. Decoding it
  // first keeps those from being compared with slot numbers.
  const std::optional<CueTarget> focus = CueTargetFromWire(m->state.focusSlot);
  if (!focus || !focus->IsCell()) return nullptr;
  const auto it = state.decodedCandidates.find(m->memberId);
  if (it == state.decodedCandidates.end()) return nullptr;
  for (const SlotImage& slot : it->second) {
    if (slot.slot == focus->cell()) return &slot;
  }
  return nullptr;
}

SlotImage DecodeCandidate(const CandidateImage& candidate) {
  SlotImage image;
  image.slot = static_cast<int32_t>(candidate.slot);
  // The slot is already set at this point, so a candidate of the wrong size still tells which slot
  // it belongs to.
  if (candidate.pixels.size() != 64 * 64 * 2) return image;
  image.width = 64;
  image.height = 64;
  image.pixels.resize(64 * 64);
  for (size_t k = 0; k < image.pixels.size(); ++k) {
    // The low byte comes first. Bytes 10 84 give 0x8410: red 16 becomes 16 * 255 / 31 = 131, green
    // 32 becomes 129 and blue 16 becomes 131, so the pixel is 0xFF838183.
    const uint32_t v = candidate.pixels[2 * k] | (static_cast<uint32_t>(candidate.pixels[2 * k + 1]) << 8);
    const uint32_t r = (v >> 11) * 255 / 31;
    const uint32_t g = ((v >> 5) & 63) * 255 / 63;
    const uint32_t b = (v & 31) * 255 / 31;
    image.pixels[k] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return image;
}

}  // namespace tovra
