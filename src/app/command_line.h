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
};

CommandLineForm ParseCommandLineForm(const std::vector<std::wstring>& args);

}  // namespace tovra
