#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/hero_catalog.h"
#include "common/screen_rect.h"
#include "catalog/hero_lookup.h"
#include "detect/grid_geometry.h"
#include "detect/pixel_image.h"
#include "detect/slot_detection.h"
#include "logmon/game_session.h"
#include "room/cue_target.h"
#include "room/room_session.h"

namespace tovra {

// The game's own process may stack its window over the panel a moment after
// the game came (back) to the front, once our raise has passed: under Wine
// the screen then showed the game where the panel stood, and the player's
// clicks went to the game, while the window list still had the panel on top.
// So the panel is put back on top on this many ticks after such a moment.
inline constexpr int32_t kPanelRaiseTicks = 5;

// Everything the user-interface thread keeps for the life of the process,
// grouped by the part of the program that owns it. One instance, passed
// explicitly, so a test can build a state, run a step and look at the result.
// Window and GDI handles live in the Win32 shell, not here.
struct AppState {
  // Scales, settings mirrors and selection.
  double uiScale = 1.0;
  double panelWidthScale = 1.0;   // user resize factor, 0.55 to 2.0
  double panelHeightScale = 1.0;  // user resize factor, 0.55 to 2.0
  GridGeometry currentGrid{};
  bool showRerollRow = true;
  bool showSkinRow = true;
  CueTarget cueTarget;
  bool animationsEnabled = true;
  std::wstring statusTitle = L"等待 Warcraft III 窗口";
  std::wstring statusDetail = L"也可以点击“截图测试”验证已有截图。";
  bool statusIsLiveResult = false;
  std::wstring platformPath;  // after start-up validation: the resolved log folder
  std::wstring settingsPath;
  std::wstring lastCompleteLineupKey;
  uint64_t cueSelectedAt = 0;

  // Mode flags.
  bool screenshotTestMode = false;
  bool capturePaused = false;
  bool menuOpen = false;
  bool cueFromHint = false;
  bool panelHiddenByHotkey = false;
  bool userResizing = false;
  bool panelPlacedByUser = false;
  bool cueVisible = false;
  bool trayIconAdded = false;
  bool calibrationDragging = false;
  int32_t tickCounter = 0;  // 0-7, advanced by every main tick

  // Catalog (filled once before any worker starts) and the portrait file cache.
  HeroCatalog catalog;
  PortraitFileCache portraitCache;

  // Local candidates: the last detection shown on the panel.
  DetectionResult currentDetection;

  // The displayed game, copied from the log monitor when its generation moved.
  GameSession session;
  int32_t sessionGeneration = 0;

  // The room as the UI thread last copied it, and what was derived from it.
  RoomSnapshot roomSnapshot;
  std::map<std::string, std::vector<SlotImage>> decodedCandidates;  // by memberId
  uint64_t lastPublishTick = 0;
  uint64_t lastHandledHintId = 0;
  std::wstring roomStatusLine;
  uint64_t roomStatusHighlightUntil = 0;

  // Screenshot test mode.
  PixelImage testScreenshot;
  std::wstring testScreenshotPath;

  // Live capture tracking.
  WindowId gameWindow = 0;
  ScreenRect gameClientRect;
  uint64_t lastFrameHash = 0;
  int32_t sameFrameCount = 0;
  std::wstring candidateSignature;
  uint64_t lastDetectionTick = 0;
  bool gameInFront = false;  // the game was the foreground window at the last tick
  PixelImage liveCapture;    // the last captured area; kept so each tick reuses its storage

  // Calibration: the frozen picture, where its overlay sits on the screen and
  // the drag in the overlay's client (= picture) pixels.
  PixelImage calibrationImage;
  ScreenRect calibrationRect;
  int32_t dragStartX = 0, dragStartY = 0;
  int32_t dragCurrentX = 0, dragCurrentY = 0;
  // Between the start and the overlay: our windows are hidden and the
  // screen is awaited. What the screen showed where the panel stood.
  bool calibrationStarting = false;
  int32_t calibrationScreenWaits = 0;
  ScreenRect calibrationPanelArea;
  PixelImage calibrationPanelPixels;
  // Ticks left on which the panel is put back on top: after the overlay went,
  // or after the game came (back) to the front (kPanelRaiseTicks).
  int32_t panelRaisesLeft = 0;
};

}  // namespace tovra
