#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/screen_rect.h"
#include "detect/pixel_image.h"

namespace tovra {

struct ClientSize {
  int32_t width = 0;
  int32_t height = 0;
};

// What the capture and cue rules ask of the desktop: the other programs'
// windows, the screen's pixels and our own main window. Every query may find
// a window gone; the answers then say so instead of failing.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Every top-level window, topmost first. Each question about another
  // program's window below is a round trip to the window manager, so the
  // search for the game asks the cheapest, most telling one first.
  virtual std::vector<WindowId> TopLevelWindows() = 0;
  // At most 255 characters, read without a message to the window's program, so
  // a hung program cannot stall the tick; empty when the window is gone.
  virtual std::wstring WindowTitle(WindowId window) = 0;
  // Shown, and owned by no other window (as dialogs and tool windows are).
  virtual bool IsShownUnowned(WindowId window) = 0;
  virtual bool IsMinimised(WindowId window) = 0;
  virtual ClientSize ClientSizeOf(WindowId window) = 0;
  virtual WindowId ForegroundWindow() = 0;
  // The client area in screen coordinates, whatever its size; none when the
  // window is gone.
  virtual std::optional<ScreenRect> ClientRectOnScreen(WindowId window) = 0;
  // A copy of the screen, layered windows included, into image, whose storage
  // is reused when the size stays (the live tick copies the same area several
  // times a second). What lies beyond the screen's edge comes back black.
  // False, with image emptied, on failure.
  virtual bool CaptureScreen(const ScreenRect& area, PixelImage& image) = 0;

  // Our main window: its id as TopLevelWindows lists it (0 before it exists).
  virtual WindowId PanelWindow() = 0;
  virtual bool PanelVisible() = 0;
  virtual bool PanelMinimised() = 0;
  virtual ScreenRect PanelWindowRect() = 0;
  // Moves it, keeping its size, topmost and without activating it.
  virtual void MovePanel(int32_t left, int32_t top) = 0;
  // Puts it back on top of the topmost windows, where it is, without
  // activating it: a game that comes to the front may have been stacked over it.
  virtual void RaisePanel() = 0;

  // The primary monitor's work area.
  virtual ScreenRect WorkArea() = 0;

  // While held, answers about other programs' windows may be given again
  // without asking: one tick asks about the game's state, size and place more
  // than once, and each question is a round trip to the window manager. Once
  // released, every question is asked afresh.
  virtual void HoldAnswers(bool hold) { (void)hold; }
};

// Holds a window system's answers for one scope, such as one tick.
class HeldWindowAnswers {
 public:
  explicit HeldWindowAnswers(WindowSystem& windows) : windows_(windows) { windows_.HoldAnswers(true); }
  ~HeldWindowAnswers() { windows_.HoldAnswers(false); }
  HeldWindowAnswers(const HeldWindowAnswers&) = delete;
  HeldWindowAnswers& operator=(const HeldWindowAnswers&) = delete;

 private:
  WindowSystem& windows_;
};

}  // namespace tovra
