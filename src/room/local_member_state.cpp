/*
 * Builds the record that the local player publishes to the room from one snapshot of session and
 * detection data. Identity, seat and choice flags are filled first; thumbnails follow only if the
 * attach conditions hold, and the fingerprint comes last because it hashes the finished key and
 * pictures. Nothing is kept between calls, so equal inputs give equal records.
 */
#include "room/local_member_state.h"

#include <algorithm>
#include <set>

#include "common/fnv64.h"
#include "common/text_convert.h"

namespace tovra {

namespace {

// A slot outside the grid would make every peer's decoder refuse the whole
// member list, so such an image is never published.
bool Usable(const SlotImage& image) {
  return image.slot >= 0 && image.slot <= 7 && image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// Teammates tell games apart by the session folder's name and the start key;
// the rest of the local path (the Windows user name among it) stays home.
std::wstring FolderName(const std::wstring& path) {
  // A path ending in a separator gives an empty name, and a path without one is returned whole.
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

uint64_t MixBytes(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = FnvMix(hash, bytes[i]);
  return hash;
}

}  // namespace

std::vector<uint8_t> CandidateThumbnail(const SlotImage& image) {
  std::vector<uint8_t> out(kThumbnailBytes);
  const int64_t w = image.width;
  const int64_t h = image.height;
  const int64_t side = std::min(w, h);
  const int64_t x0 = (w - side) / 2;
  // For a 120 x 80 image side is 80 and x0 is 20, so output column 0 samples 20 + 80 * 1 / 128 =
  // 20 and column 63 samples 20 + 80 * 127 / 128 = 99.
  const int64_t y0 = (h - side) / 2;
  for (int64_t i = 0; i < kThumbnailSide; ++i) {
    const int64_t y = std::clamp<int64_t>(y0 + side * (2 * i + 1) / 128, 0, h - 1);
    for (int64_t j = 0; j < kThumbnailSide; ++j) {
      const int64_t x = std::clamp<int64_t>(x0 + side * (2 * j + 1) / 128, 0, w - 1);
      const uint32_t p = image.pixels[static_cast<size_t>(y * w + x)];
      // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFF336699 becomes
      // 0x3000 | 0x0320 | 0x0013 = 0x3333.
      const uint32_t v = ((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu);
      const size_t at = static_cast<size_t>(i * kThumbnailSide + j) * 2;
      out[at] = static_cast<uint8_t>(v & 0xFF);
      out[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return out;
}

uint64_t MemberFingerprint(const MemberState& state) {
  uint64_t hash =
      MixBytes(kFnvSeed, reinterpret_cast<const uint8_t*>(state.sessionKey.data()), state.sessionKey.size());
  for (const CandidateImage& c : state.candidates) {
    hash = FnvMix(hash, c.slot & 0xFFu);
    hash = MixBytes(hash, c.pixels.data(), c.pixels.size());
  }
  return hash;
}

MemberState BuildLocalState(const LocalStateInputs& in) {
  static const GameSession kNoSession;
  static const DetectionResult kNoDetection;
  const GameSession& session = in.session != nullptr ? *in.session : kNoSession;
  const DetectionResult& detection = in.detection != nullptr ? *in.detection : kNoDetection;

  MemberState state;
  state.userId = session.localUserId;
  state.sessionKey = WideToUtf8(FolderName(session.sessionFolder) + L"|" + session.startKey);

  // The set sorts the ids and drops repeats, so the list does not depend on player order: 42, 7,
  // 42 gives "7,42,".
  std::set<uint64_t> ids;
  for (const SessionPlayer& p : session.players) {
    if (p.userId != 0) ids.insert(p.userId);
  }
  for (uint64_t id : ids) state.userIdList += std::to_string(id) + ",";

  const SessionPlayer* local = nullptr;
  for (const SessionPlayer& p : session.players) {
    if (p.userId != 0 && p.userId == session.localUserId) {
      local = &p;
      break;
    }
  }
  if (local != nullptr) {
    state.slot = local->slot;
    state.team = local->team;
    state.color = local->color;
    state.playerName = WideToUtf8(local->name);
    // An id wider than 32 bits is published as 0, but the attach test below reads the raw id and
    // still treats the hero as picked.
    state.heroId = local->heroId <= 0xFFFFFFFFull ? local->heroId : 0;
  }
  if (state.playerName.empty()) state.playerName = "等待游戏玩家定位";
  state.flags = (in.showRerollRow ? 1u : 0u) | (in.showSkinRow ? 2u : 0u);

  // A detection tick later than now counts as age 0; plain unsigned subtraction would wrap to a
  // huge age.
  const uint64_t age = in.now >= in.lastDetectionTick ? in.now - in.lastDetectionTick : 0;
  const bool attach = state.userId != 0 && state.slot >= 0 && state.team >= 0 && !session.ended &&
                      (local == nullptr || local->heroId == 0) && !in.screenshotTestMode && !in.capturePaused &&
                      !detection.slots.empty() && age <= kDetectionFreshMs;
  if (attach) {
    // Set before the images are filtered, so the flag can be present with no candidates.
    state.flags |= 4u;
    state.focusSlot = CueTargetToWire(in.cueTarget);
    for (const SlotImage& image : detection.slots) {
      if (!Usable(image)) continue;
      state.candidates.push_back(CandidateImage{static_cast<uint32_t>(image.slot), CandidateThumbnail(image)});
    }
  }
  state.fingerprint = MemberFingerprint(state);
  return state;
}

}  // namespace tovra
