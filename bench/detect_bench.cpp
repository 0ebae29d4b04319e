// Detection cost against the floor it cannot beat: copying the same eight
// cell rectangles out of the frame. Run it with bench/run_detect_bench.sh,
// which prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_catalog.h"
#include "detect/slot_detection.h"
#include "detect/trim_top_band.h"
#include "scene/game_scene.h"

namespace {

using namespace tovra;

// Loaded on the first call and kept until the process ends, so the portrait addresses that Scene
// collects stay valid while it renders.
const HeroCatalog& Catalog() {
  static const HeroCatalog catalog = [] {
    const BlobView blob = EmbeddedCatalogBlob();
    return LoadHeroCatalog(blob.data, blob.size);
  }();
  return catalog;
}

// Fills all eight cells with different heroes by taking every 13th catalogue entry, 0, 13 and so
// on up to 91, so the catalogue must hold at least 92 entries.
PixelImage Scene(int32_t height, int32_t band) {
  tools::SceneOptions o;
  o.width = 1920;
  o.height = height;
  o.bandRows = band;
  o.portraitCells = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<const PixelImage*> portraits;
  for (size_t i = 0; i < 8; ++i) portraits.push_back(&Catalog()[i * 13].portrait);
  return tools::RenderGameScene(o, portraits);
}

// Rendered once and shared, so detection and the copy baseline work on the same pixels. Both call
// it before their timed loop, which keeps the rendering out of the figures.
const PixelImage& FullHd() {
  static const PixelImage image = Scene(1080, 0);
  return image;
}

void BM_DetectSlots_1080p_AllCells(benchmark::State& state) {
  const PixelImage& image = FullHd();
  size_t found = 0;
  for (auto _ : state) {
    DetectionResult r = DetectSlots(image, kDefaultGrid);
    found = r.slots.size();
    benchmark::DoNotOptimize(r);
  }
  // A run that found fewer cells would have done less work, and its time could not be held against
  // the eight-cell baseline.
  if (found != 8) state.SkipWithError("scene must fill all 8 cells");
}
BENCHMARK(BM_DetectSlots_1080p_AllCells);

// Baseline: the same crops with the same allocations, and nothing else.
void BM_CopyCells_1080p_Baseline(benchmark::State& state) {
  const PixelImage& image = FullHd();
  for (auto _ : state) {
    std::vector<SlotImage> crops;
    for (int32_t i = 0; i < 8; ++i) {
      const CellRectangle r = CellRect(image.width, image.height, i, kDefaultGrid);
      SlotImage cell{i, r.right - r.left, r.bottom - r.top, {}};
      cell.pixels.resize(static_cast<size_t>(cell.width) * cell.height);
      for (int32_t y = 0; y < cell.height; ++y) {
        // Rows lie end to end, so with top 100, left 50 and y 2 the crop row starts at pixel 102 *
        // 1920 + 50 = 195890. The cast comes first so that the product is computed in size_t.
        const uint32_t* src = image.pixels.data() + static_cast<size_t>(r.top + y) * image.width + r.left;
        std::copy(src, src + cell.width, cell.pixels.data() + static_cast<size_t>(y) * cell.width);
      }
      crops.push_back(std::move(cell));
    }
    benchmark::DoNotOptimize(crops);
  }
}
BENCHMARK(BM_CopyCells_1080p_Baseline);

void BM_TrimTopBand_1110_WithBand(benchmark::State& state) {
  const PixelImage source = Scene(1110, 30);
  for (auto _ : state) {
    state.PauseTiming();
    // The trim is handed its input by move, so each iteration needs a fresh copy, made while the
    // clock is stopped.
    PixelImage copy = source;
    state.ResumeTiming();
    PixelImage out = TrimTopBand(std::move(copy));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TrimTopBand_1110_WithBand);

}  // namespace

BENCHMARK_MAIN();
