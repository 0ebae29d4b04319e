/*
 * Makes a detection the current set of candidates and decides whether the cue may stay. The new
 * signature is compared with the stored one before it replaces it; then the result, the status,
 * the panel's size and the cue overlay follow in that order. A test screenshot is decoded, trimmed
 * and detected first and then takes the same path.
 */
#include "capture/apply_detection.h"

#include <algorithm>

#include "state/state_rules.h"
#include "capture/frame_hash.h"
#include "detect/image_codec.h"
#include "detect/trim_top_band.h"

namespace tovra {

namespace {

// The outer eighth of each side does not count: there the cue's frame around a
// neighbouring cell can reach in, and the cue must not make itself stale.
uint64_t InnerCropHash(const SlotImage& slot) {
  // Integer division: a width of 80 gives an inset of 10 and 60 columns hashed, while a side under
  // 8 has no inset and counts whole.
  const int32_t insetX = slot.width / 8, insetY = slot.height / 8;
  const int32_t w = slot.width - 2 * insetX, h = slot.height - 2 * insetY;
  // The copy below trusts width and height, so a pixel count that does not match them would read
  // out of bounds. Such a slot gets the hash of an empty picture.
  if (w <= 0 || h <= 0 || slot.pixels.size() != static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height)) {
    return FrameHash(PixelImage{});
  }
  std::vector<uint32_t> inner(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    const auto from = slot.pixels.begin() + static_cast<ptrdiff_t>(y + insetY) * slot.width + insetX;
    std::copy_n(from, w, inner.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  return FrameHash(w, h, inner.data());
}

}  // namespace

std::wstring CandidateSignature(const DetectionResult& result) {
  std::wstring signature;
  for (const SlotImage& slot : result.slots) {
    signature += std::to_wstring(slot.slot) + L":" + std::to_wstring(InnerCropHash(slot)) + L";";
  }
  return signature;
}

void ApplyDetectionResult(AppState& state, PanelHost& host, DetectionResult result, const std::wstring& label) {
  std::wstring signature = CandidateSignature(result);
  if (signature != state.candidateSignature) {
    // A cue survives a new capture only when every candidate crop is unchanged.
    state.cueFromHint = false;
    ClearCue(state, host);
  }
  state.candidateSignature = std::move(signature);
  // Counted here because the next line moves the result away.
  const size_t count = result.slots.size();
  state.currentDetection = std::move(result);
  state.lastDetectionTick = host.Now();
  SetStatus(state, host, label + L" · 截到 " + std::to_wstring(count) + L" 个英雄槽",
            L"直接显示游戏截图 · 未进行英雄图片匹配", !state.screenshotTestMode);
  host.RefitPanel();
  host.UpdateCueOverlay();
}

void LoadTestScreenshot(AppState& state, PanelHost& host, const std::wstring& path) {
  // Runs before the decode, so the cue goes even when the file turns out to be unreadable.
  ClearCue(state, host);
  PixelImage image = DecodeImageFile(path);
  if (!image.IsValid()) {
    SetStatus(state, host, L"图片打不开", L"请选择有效 PNG、JPG 或 BMP 游戏截图。", false);
    return;
  }
  state.screenshotTestMode = true;
  state.capturePaused = false;
  state.testScreenshot = TrimTopBand(std::move(image));
  state.testScreenshotPath = path;
  state.currentGrid = kDefaultGrid;
  ApplyDetectionResult(state, host, DetectSlots(state.testScreenshot, state.currentGrid), L"截图测试");
}

}  // namespace tovra
