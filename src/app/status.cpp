#include "app/status.h"

namespace tovra {

void SetStatus(AppState& state, PanelHost& host, const std::wstring& title, const std::wstring& detail,
               bool isLiveResult) {
  const bool same =
      state.statusTitle == title && state.statusDetail == detail && state.statusIsLiveResult == isLiveResult;
  state.statusTitle = title;
  state.statusDetail = detail;
  state.statusIsLiveResult = isLiveResult;
  if (!same) host.Repaint();
}

void ClearCue(AppState& state, PanelHost& host) {
  state.cueTarget = -1;
  host.HideCue();
  state.cueVisible = false;
}

}  // namespace tovra
