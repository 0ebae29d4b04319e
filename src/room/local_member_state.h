#pragma once

#include <cstdint>
#include <vector>

#include "detect/slot_detection.h"
#include "logmon/game_session.h"
#include "room/cue_target.h"
#include "room/room_types.h"

namespace tovra {

inline constexpr int32_t kThumbnailSide = 64;
inline constexpr size_t kThumbnailBytes = 64 * 64 * 2;
// A detection older than this no longer describes what the player sees.
inline constexpr uint64_t kDetectionFreshMs = 14999;

// Everything the local member's state is made of, as the user-interface
// thread holds it at one instant.
struct LocalStateInputs {
  const GameSession* session = nullptr;
  const DetectionResult* detection = nullptr;
  uint64_t lastDetectionTick = 0;
  uint64_t now = 0;
  bool showRerollRow = true;
  bool showSkinRow = true;
  CueTarget cueTarget;
  bool screenshotTestMode = false;
  bool capturePaused = false;
};

MemberState BuildLocalState(const LocalStateInputs& in);

// The centred square of the image, sampled nearest-neighbour at the centres
// of a 64 x 64 grid, as RGB565 little-endian. The image must be usable
// (positive size, width x height pixels).
std::vector<uint8_t> CandidateThumbnail(const SlotImage& image);

// Over the session key, then each candidate's slot byte and thumbnail.
uint64_t MemberFingerprint(const MemberState& state);

}  // namespace tovra
