#pragma once
// A scriptable desktop for the capture, cue and calibration rules: windows in
// z-order, a screen picture that captures are cut from, and our panel.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "capture/window_system.h"

namespace tovra::testing_support {

class FakeWindowSystem : public WindowSystem {
 public:
  struct Window {
    WindowId id = 0;
    std::wstring title;
    bool visible = true;
    bool owned = false;
    bool minimised = false;
    ScreenRect client;
    // What ClientRectOnScreen says when it differs from the size the search saw.
    std::optional<ScreenRect> reportedClient;
  };

  std::vector<Window> windows;  // topmost first
  WindowId foreground = 0;
  PixelImage screen;  // the desktop from (0, 0); pixels outside it read 0
  bool captureFails = false;
  int captures = 0;
  // Runs before every capture, so a test can change the desktop mid-tick.
  std::function<void(FakeWindowSystem&)> beforeCapture;

  // When set, the panel is listed among the windows under this id, and a
  // raise puts it first.
  WindowId panelId = 0;
  bool panelVisible = true;
  bool panelMinimised = false;
  ScreenRect panel{30, 60, 1150, 710};
  std::vector<ScreenRect> panelMoves;
  ScreenRect workArea{0, 0, 1920, 1040};

  // A 1920 x 1080 game at (0, 0), in front.
  Window& AddGame(WindowId id = 7, ScreenRect client = {0, 0, 1920, 1080}, std::wstring title = L"Warcraft III") {
    windows.push_back(Window{id, std::move(title), true, false, false, client, std::nullopt});
    foreground = id;
    return windows.back();
  }
  Window* Find(WindowId id) {
    for (Window& w : windows) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }
  void Remove(WindowId id) {
    std::erase_if(windows, [id](const Window& w) { return w.id == id; });
    if (foreground == id) foreground = 0;
  }

  std::vector<WindowId> TopLevelWindows() override {
    std::vector<WindowId> out;
    for (const Window& w : windows) out.push_back(w.id);
    return out;
  }
  std::wstring WindowTitle(WindowId id) override {
    const Window* w = Find(id);
    return w != nullptr ? w->title.substr(0, 255) : std::wstring();
  }
  bool IsShownUnowned(WindowId id) override {
    const Window* w = Find(id);
    return w != nullptr && w->visible && !w->owned;
  }
  bool IsMinimised(WindowId id) override {
    const Window* w = Find(id);
    return w != nullptr && w->minimised;
  }
  ClientSize ClientSizeOf(WindowId id) override {
    const Window* w = Find(id);
    if (w == nullptr || w->minimised) return {};
    return ClientSize{w->client.Width(), w->client.Height()};
  }
  WindowId ForegroundWindow() override { return foreground; }
  std::optional<ScreenRect> ClientRectOnScreen(WindowId id) override {
    const Window* w = Find(id);
    if (w == nullptr) return std::nullopt;
    if (w->reportedClient) return w->reportedClient;
    if (w->minimised) return ScreenRect{w->client.left, w->client.top, w->client.left, w->client.top};
    return w->client;
  }
  bool CaptureScreen(const ScreenRect& area, PixelImage& image) override {
    ++captures;
    if (beforeCapture) beforeCapture(*this);
    image = PixelImage{};
    if (captureFails) return false;
    image.width = area.Width();
    image.height = area.Height();
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    for (int32_t y = 0; y < image.height; ++y) {
      for (int32_t x = 0; x < image.width; ++x) {
        const int32_t sx = area.left + x, sy = area.top + y;
        if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
        image.pixels[static_cast<size_t>(y) * image.width + x] =
            screen.pixels[static_cast<size_t>(sy) * screen.width + sx];
      }
    }
    return true;
  }
  WindowId PanelWindow() override { return panelId; }
  bool PanelVisible() override { return panelVisible; }
  bool PanelMinimised() override { return panelMinimised; }
  ScreenRect PanelWindowRect() override { return panel; }
  int panelRaises = 0;
  void RaisePanel() override {
    ++panelRaises;
    const auto it = std::find_if(windows.begin(), windows.end(), [this](const Window& w) { return w.id == panelId; });
    if (panelId != 0 && it != windows.end()) std::rotate(windows.begin(), it, it + 1);
  }
  void MovePanel(int32_t left, int32_t top) override {
    panel = ScreenRect{left, top, left + panel.Width(), top + panel.Height()};
    panelMoves.push_back(panel);
  }
  ScreenRect WorkArea() override { return workArea; }
};

}  // namespace tovra::testing_support
