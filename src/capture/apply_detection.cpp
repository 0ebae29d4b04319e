#include "capture/apply_detection.h"

#include "state/state_rules.h"
#include "capture/frame_hash.h"
#include "detect/image_codec.h"
#include "detect/trim_top_band.h"

namespace tovra {

std::wstring CandidateSignature(const DetectionResult& result) {
  std::wstring signature;
  for (const SlotImage& slot : result.slots) {
    signature += std::to_wstring(slot.slot) + L":" +
                 std::to_wstring(FrameHash(slot.width, slot.height, slot.pixels.data())) + L";";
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
  const size_t count = result.slots.size();
  state.currentDetection = std::move(result);
  state.lastDetectionTick = host.Now();
  SetStatus(state, host, label + L" · 截到 " + std::to_wstring(count) + L" 个英雄槽",
            L"直接显示游戏截图 · 未进行英雄图片匹配", !state.screenshotTestMode);
  host.RefitPanel();
  host.UpdateCueOverlay();
}

void LoadTestScreenshot(AppState& state, PanelHost& host, const std::wstring& path) {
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
