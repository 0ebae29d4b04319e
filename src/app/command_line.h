#pragma once

#include <string>
#include <vector>

namespace tovra {

// The forms of the command line after the offline self-test and session
// report, which exit before anything else starts.
struct CommandLineForm {
  bool offline = false;           // --image / --preview: no platform check, no tray icon
  std::wstring screenshot;        // opened in screenshot test mode after start-up
  std::wstring previewOutput;     // render the panel there and exit
  std::wstring previewLogFolder;  // parse the displayed session from here first
  // Whether the arguments were given at all: an empty one still counts, so
  // that a preview of "" ends with an error status instead of staying open.
  bool loadScreenshot = false;
  bool renderPreview = false;
  bool parsePreviewLogs = false;
};

CommandLineForm ParseCommandLineForm(const std::vector<std::wstring>& args);

}  // namespace tovra
