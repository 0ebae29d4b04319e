// What the 150 ms capture step costs on the portable side: the idle tick
// (the game window search, the capture area, one hash of the 436 x 243
// card) and a detecting tick (the client-sized canvas, detection and the new
// candidates). The screen copy itself is the platform's; the desktop here
// hands out a stored picture. Run it with bench/run_capture_bench.sh.
#include <benchmark/benchmark.h>

#include "state/recording_host_test_support.h"
#include "capture/frame_hash.h"
#include "capture/game_capture.h"
#include "scene/game_scene.h"
#include "testing/test_images.h"

namespace {

using namespace tovra;

// A desktop of thirty windows with the game in the middle of the z-order,
// whose screen is one 1920 x 1080 picture.
class StoredDesktop final : public WindowSystem {
 public:
  StoredDesktop() {
    for (WindowId id = 1; id <= 30; ++id) windows_.push_back(id);
    static const PixelImage portrait = testing_support::TestPattern(64, 64);
    tools::SceneOptions o;
    o.portraitCells = {0, 1, 2, 3, 4, 5, 6, 7};
    const PixelImage scene = tools::RenderGameScene(o, {&portrait});
    const ScreenRect area = CaptureArea({0, 0, 1920, 1080}, kDefaultGrid);
    card_.width = area.Width();
    card_.height = area.Height();
    for (int32_t y = area.top; y < area.bottom; ++y) {
      card_.pixels.insert(card_.pixels.end(), scene.pixels.begin() + y * 1920 + area.left,
                          scene.pixels.begin() + y * 1920 + area.right);
    }
  }
  const PixelImage& Card() const { return card_; }
  std::vector<WindowId> TopLevelWindows() override { return windows_; }
  std::wstring WindowTitle(WindowId id) override {
    return id == 15 ? L"Warcraft III" : L"某个窗口 " + std::to_wstring(id);
  }
  bool IsShownUnowned(WindowId) override { return true; }
  bool IsMinimised(WindowId) override { return false; }
  ClientSize ClientSizeOf(WindowId) override { return {1920, 1080}; }
  WindowId ForegroundWindow() override { return 15; }
  std::optional<ScreenRect> ClientRectOnScreen(WindowId) override { return ScreenRect{0, 0, 1920, 1080}; }
  bool CaptureScreen(const ScreenRect&, PixelImage& image) override {
    image.width = card_.width;
    image.height = card_.height;
    image.pixels.assign(card_.pixels.begin(), card_.pixels.end());
    return true;
  }
  bool PanelVisible() override { return true; }
  bool PanelMinimised() override { return false; }
  WindowId PanelWindow() override { return 0; }
  ScreenRect PanelWindowRect() override { return {20, 60, 1140, 710}; }
  void MovePanel(int32_t, int32_t) override {}
  void RaisePanel() override {}
  ScreenRect WorkArea() override { return {0, 0, 1920, 1040}; }

 private:
  std::vector<WindowId> windows_;
  PixelImage card_;
};

void BM_AreaAndHash_436x243(benchmark::State& state) {
  StoredDesktop desk;
  for (auto _ : state) {
    const ScreenRect area = CaptureArea({0, 0, 1920, 1080}, kDefaultGrid);
    benchmark::DoNotOptimize(area);
    benchmark::DoNotOptimize(FrameHash(desk.Card()));
  }
}
BENCHMARK(BM_AreaAndHash_436x243);

void BM_CaptureTick_Idle(benchmark::State& state) {
  StoredDesktop desk;
  AppState app;
  testing_support::RecordingHost host;
  CaptureTick(app, host, desk, true);
  for (auto _ : state) {
    app.sameFrameCount = 1;  // never a multiple of 20 minus one: the tick stays idle
    CaptureTick(app, host, desk, false);
    host.calls.clear();
  }
  if (app.currentDetection.slots.size() != 8) state.SkipWithError("the card must show 8 candidates");
}
BENCHMARK(BM_CaptureTick_Idle);

void BM_CaptureTick_Detecting(benchmark::State& state) {
  StoredDesktop desk;
  AppState app;
  testing_support::RecordingHost host;
  for (auto _ : state) {
    CaptureTick(app, host, desk, true);
    host.calls.clear();
  }
  if (app.currentDetection.slots.size() != 8) state.SkipWithError("the card must show 8 candidates");
}
BENCHMARK(BM_CaptureTick_Detecting);

}  // namespace

BENCHMARK_MAIN();
