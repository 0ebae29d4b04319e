// A whole-panel paint through the GDI canvas, as the window paints it, with
// the paint font cache and with a one-font cache that makes a font for
// nearly every run of text. Prints microseconds per paint; run it under Wine
// with bench/wine/paint_bench.sh.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "panel/gdi_canvas_win32.h"
#include "panel/paint_panel.h"
#include "panel/panel_test_state.h"
#include "win32/gdi_handles.h"
#include "win32/gdiplus_include.h"

namespace {

double MicrosecondsPerPaint(size_t fontCapacity, int paints) {
  tovra::AppState state = tovra::testing_support::LocalGame();
  state.currentDetection.slots = {tovra::testing_support::Slot(0, 0xFF336699),
                                  tovra::testing_support::Slot(1, 0xFF993366),
                                  tovra::testing_support::Slot(2, 0xFF669933)};
  tovra::win32::WindowDc screen(nullptr);
  tovra::win32::DibCanvas buffer(screen.Get(), 1120, 650);
  if (!buffer.Ok()) return -1;
  tovra::win32::FontCache fonts(fontCapacity);
  tovra::PanelPaintCache cache;
  const auto paint = [&] {
    tovra::win32::GdiCanvas canvas(buffer.Dc(), fonts);
    tovra::PaintPanel(canvas, state, 1000, {1120, 650}, cache);
  };
  paint();  // the logo's decode and the first fonts are not what a repaint costs
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < paints; ++i) paint();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / paints;
}

}  // namespace

int main(int argc, char** argv) {
  const int paints = argc > 1 ? std::atoi(argv[1]) : 200;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
  const double cached = MicrosecondsPerPaint(24, paints);
  const double uncached = MicrosecondsPerPaint(1, paints);
  std::printf("whole-panel paint, %d paints each:\n", paints);
  std::printf("  font per run (one-font cache): %8.0f us\n", uncached);
  std::printf("  paint font cache:              %8.0f us\n", cached);
  Gdiplus::GdiplusShutdown(token);
  return cached > 0 && uncached > 0 ? 0 : 1;
}
