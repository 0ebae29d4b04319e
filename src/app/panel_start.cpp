#include "app/panel_start.h"

#include "capture/apply_detection.h"
#include "logmon/log_monitor.h"

namespace tovra {

bool RunCommandLineActions(AppState& state, PanelHost& host, const CommandLineForm& form, const SessionParser& parse) {
  if (!form.loadScreenshot) return false;
  if (form.parsePreviewLogs) {
    state.platformPath = form.previewLogFolder;
    // A log number out of range must not turn a preview into a start-up
    // failure; the panel shows the same retry status the worker would.
    state.session = ParseOrRetryStatus(parse, form.previewLogFolder);
  }
  LoadTestScreenshot(state, host, form.screenshot);
  return form.renderPreview;
}

}  // namespace tovra
