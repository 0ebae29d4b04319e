/*
 * Checks how frame hashes, candidate signatures and the cue depend on each other, then loads real
 * files in screenshot mode. The first tests use small flat-coloured crops, so that one changed
 * colour is the only difference between two detections. The last one renders a scene to a PNG and
 * takes it through decoding, trimming and detection.
 */
#include "capture/apply_detection.h"

#include <gtest/gtest.h>

#include "state/recording_host_test_support.h"
#include "capture/frame_hash.h"
#include "scene/game_scene.h"
#include "scene/image_write.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

// At 4 x 4 the inset is 4 / 8 = 0, so the whole crop goes into the signature.
DetectionResult Slots(std::vector<std::pair<int, uint32_t>> slots) {
  DetectionResult r;
  for (auto [slot, color] : slots) r.slots.push_back(SlotImage{slot, 4, 4, std::vector<uint32_t>(16, color)});
  return r;
}

TEST(FrameHash, SampledTopBitsOnly) {
  PixelImage a{64, 64, std::vector<uint32_t>(64 * 64, 0xFF102030u)};
  PixelImage b = a;
  for (uint32_t& p : b.pixels) p = (p & 0x00FFFFFFu) | 0x07000000u;  // alpha never counts
  b.pixels[0] ^= 0x070707u;                                          // nor the low three bits
  EXPECT_EQ(FrameHash(a), FrameHash(b));
  // Bit 3 of the red channel, the lowest bit that counts, in a pixel that is sampled.
  b.pixels[0] ^= 0x080000u;
  EXPECT_NE(FrameHash(a), FrameHash(b));
  PixelImage c = a;
  c.pixels[1] = 0xFFFFFFFFu;  // column 1 is never sampled at width 64
  EXPECT_EQ(FrameHash(a), FrameHash(c));
  EXPECT_EQ(FrameHash(PixelImage{}), kFrameHashSeed);
}

TEST(ApplyDetectionResult, CueSurvivesOnlyUnchangedCrops) {
  AppState state;
  testing_support::RecordingHost host;
  ApplyDetectionResult(state, host, Slots({{0, 0xFF808080u}, {5, 0xFF404040u}}), L"实时截图");
  EXPECT_EQ(state.statusTitle, L"实时截图 · 截到 2 个英雄槽");
  EXPECT_EQ(state.statusDetail, L"直接显示游戏截图 · 未进行英雄图片匹配");
  EXPECT_TRUE(state.statusIsLiveResult);
  EXPECT_EQ(state.candidateSignature.rfind(L"0:", 0), 0u);
  EXPECT_NE(state.candidateSignature.find(L";5:"), std::wstring::npos);
  state.cueTarget = CueTarget::Cell(5);
  state.cueFromHint = true;
  // Equal colours give an equal signature, so neither the target nor its hint flag is touched.
  ApplyDetectionResult(state, host, Slots({{0, 0xFF808080u}, {5, 0xFF404040u}}), L"实时截图");
  EXPECT_EQ(state.cueTarget, CueTarget::Cell(5)) << "same crops: the cue stays";
  EXPECT_TRUE(state.cueFromHint);
  // Only slot 5 changes, but the signature covers all slots together: a change in slot 0 would
  // drop this cue as well.
  ApplyDetectionResult(state, host, Slots({{0, 0xFF808080u}, {5, 0xFFF0F0F0u}}), L"实时截图");
  EXPECT_EQ(state.cueTarget, CueTarget::None());
  EXPECT_FALSE(state.cueFromHint);
  EXPECT_EQ(host.calls.back(), "update-cue");
  // One refit for each of the three results, including the one with unchanged crops.
  EXPECT_EQ(host.Count("refit"), 3);
  EXPECT_EQ(state.lastDetectionTick, 1000u);
}

using ScreenshotMode = testing_support::TempTree;

TEST_F(ScreenshotMode, LoadsTrimsDetectsWithTheDefaultGrid) {
  tools::SceneOptions o;
  // 1110 rows with a band of 30 leave the 1080 expected after trimming.
  o.height = 1110;
  o.bandRows = 30;
  o.portraitCells = {1, 6};
  PixelImage portrait{64, 64, std::vector<uint32_t>(64 * 64, 0xFFC08040u)};
  const std::wstring path = WriteBytes("shot.png", tools::EncodePngRgb(tools::RenderGameScene(o, {&portrait})));
  AppState state;
  // A grid far from the default one: if it stayed in use, the cells drawn below would not be cut
  // where they are.
  state.currentGrid = GridGeometry{0.1, 0.1, 0.05, 0.05, 0.04, 0.04};  // calibrated before
  state.cueTarget = CueTarget::Cell(3);
  state.capturePaused = true;
  testing_support::RecordingHost host;
  LoadTestScreenshot(state, host, path);
  EXPECT_TRUE(state.screenshotTestMode);
  EXPECT_FALSE(state.capturePaused);
  EXPECT_EQ(state.testScreenshot.height, 1080);
  EXPECT_EQ(state.testScreenshotPath, path);
  EXPECT_EQ(state.currentGrid.originX, kDefaultGrid.originX);
  ASSERT_EQ(state.currentDetection.slots.size(), 2u);
  EXPECT_EQ(state.currentDetection.slots[1].slot, 6);
  EXPECT_EQ(state.statusTitle, L"截图测试 · 截到 2 个英雄槽");
  EXPECT_FALSE(state.statusIsLiveResult);
  EXPECT_EQ(state.cueTarget, CueTarget::None());

  // A file that does not decode keeps the mode and the candidates.
  LoadTestScreenshot(state, host, WriteBytes("notes.png", std::string("plain text")));
  EXPECT_EQ(state.statusTitle, L"图片打不开");
  EXPECT_EQ(state.statusDetail, L"请选择有效 PNG、JPG 或 BMP 游戏截图。");
  EXPECT_TRUE(state.screenshotTestMode);
  EXPECT_EQ(state.currentDetection.slots.size(), 2u);
  EXPECT_EQ(state.testScreenshotPath, path);
}

}  // namespace
}  // namespace tovra
