#pragma once

#include <string>

#include "state/app_state.h"
#include "state/panel_host.h"

namespace tovra {

// "0:123;4:456;" — the slots and the hashes of their crops without the crops' outer edges.
std::wstring CandidateSignature(const DetectionResult& result);

// The single place where a detection becomes the local candidates.
void ApplyDetectionResult(AppState& state, PanelHost& host, DetectionResult result, const std::wstring& label);

// Enters (or re-enters) screenshot test mode with the file; a file that does
// not decode only sets the error status.
void LoadTestScreenshot(AppState& state, PanelHost& host, const std::wstring& path);

}  // namespace tovra
