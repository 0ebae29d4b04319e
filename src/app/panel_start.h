#pragma once

#include <functional>
#include <string>

#include "app/command_line.h"
#include "logmon/game_session.h"
#include "state/app_state.h"
#include "state/panel_host.h"

namespace tovra {

// The offline forms (--image, --preview) skip the platform check and the tray icon.
inline bool NeedsPlatformPath(const CommandLineForm& form) {
  return !form.offline;
}
inline bool WantsTrayIcon(const CommandLineForm& form) {
  return !form.offline;
}

// What the command line asks once the windows exist: the preview's logs and
// screenshot. True when a preview must now be rendered to form.previewOutput
// and the program end.
using SessionParser = std::function<GameSession(const std::wstring& logFolder)>;
bool RunCommandLineActions(AppState& state, PanelHost& host, const CommandLineForm& form, const SessionParser& parse);

}  // namespace tovra
