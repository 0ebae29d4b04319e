#include "panel/paint_fingerprint.h"

#include "common/fnv64.h"

namespace tovra {
namespace {

// Each mix is a bijection of the running hash for a given value, so any one
// differing argument always gives a different fingerprint. Every call also
// goes on to the canvas being painted, if there is one.
class FingerprintCanvas final : public PanelCanvas {
 public:
  explicit FingerprintCanvas(PanelCanvas* paint) : paint_(paint) {}
  uint64_t hash = kFnvSeed;

  void Fill(const PanelRect& rect, uint32_t rgb) override {
    if (paint_) paint_->Fill(rect, rgb);
    Op(1, rect);
    Mix(rgb);
  }
  void Frame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override {
    if (paint_) paint_->Frame(rect, rgb, penWidth);
    Op(2, rect);
    Mix(rgb);
    Mix(static_cast<uint32_t>(penWidth));
  }
  void InnerFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override {
    if (paint_) paint_->InnerFrame(rect, rgb, penWidth);
    Op(3, rect);
    Mix(rgb);
    Mix(static_cast<uint32_t>(penWidth));
  }
  void Text(const std::wstring& text, const PanelRect& rect, int32_t fontHeight, int32_t weight, uint32_t rgb,
            uint32_t flags) override {
    if (paint_) paint_->Text(text, rect, fontHeight, weight, rgb, flags);
    Op(4, rect);
    Mix(static_cast<uint32_t>(fontHeight));
    Mix(static_cast<uint32_t>(weight));
    Mix(rgb);
    Mix(flags);
    Mix(text.size());
    for (const wchar_t c : text) Mix(static_cast<uint32_t>(c));
  }
  void Image(const uint32_t* pixels, int32_t width, int32_t height, const PanelRect& dest,
             const PanelRect& clip) override {
    if (paint_) paint_->Image(pixels, width, height, dest, clip);
    Op(5, dest);
    Rect(clip);
    Pixels(pixels, width, height);
  }
  void Logo(const PixelImage& logo, const PanelRect& dest) override {
    if (paint_) paint_->Logo(logo, dest);
    Op(6, dest);
    Pixels(logo.pixels.data(), logo.width, logo.height);
  }
  void Dim(const PanelRect& rect) override {
    if (paint_) paint_->Dim(rect);
    Op(7, rect);
  }
  void Checkbox(const PanelRect& box, bool checked) override {
    if (paint_) paint_->Checkbox(box, checked);
    Op(8, box);
    Mix(checked ? 1 : 0);
  }

 private:
  PanelCanvas* paint_;
  void Mix(uint64_t value) { hash = FnvMix(hash, value); }
  void Rect(const PanelRect& r) {
    Mix(static_cast<uint32_t>(r.left));
    Mix(static_cast<uint32_t>(r.top));
    Mix(static_cast<uint32_t>(r.right));
    Mix(static_cast<uint32_t>(r.bottom));
  }
  void Op(uint32_t kind, const PanelRect& r) {
    Mix(kind);
    Rect(r);
  }
  void Pixels(const uint32_t* pixels, int32_t width, int32_t height) {
    Mix(static_cast<uint32_t>(width));
    Mix(static_cast<uint32_t>(height));
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Two pixels a step: each step stays a bijection of its 64-bit value, and
    // the portraits and cut-outs are most of what a paint hashes.
    size_t i = 0;
    for (; i + 1 < count; i += 2) Mix(pixels[i] | (static_cast<uint64_t>(pixels[i + 1]) << 32));
    if (i < count) Mix(pixels[i]);
  }
};

}  // namespace

uint64_t PanelPaintFingerprint(AppState& state, uint64_t now, const PanelSurface& surface, PanelPaintCache& cache,
                               PanelCanvas* paint) {
  FingerprintCanvas canvas(paint);
  canvas.hash =
      FnvMix(FnvMix(canvas.hash, static_cast<uint32_t>(surface.width)), static_cast<uint32_t>(surface.height));
  PaintPanel(canvas, state, now, surface, cache);
  return canvas.hash;
}

}  // namespace tovra
