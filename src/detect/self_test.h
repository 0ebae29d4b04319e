#pragma once

#include <string>
#include <vector>

#include "detect/slot_detection.h"

namespace tovra {

// Exit codes of the offline detection check.
inline constexpr int kSelfTestWritten = 0;
inline constexpr int kSelfTestBadImage = 2;
inline constexpr int kSelfTestWriteFailed = 3;

// argv-style arguments, argument 0 being the program.
bool IsSelfTestCommand(const std::vector<std::wstring>& args);

// The JSON text for one detection on an image of width x height.
std::string FormatSelfTestJson(int32_t width, int32_t height, const DetectionResult& result);

// Decodes, trims and detects with the default grid, then writes the JSON.
int RunSelfTest(const std::wstring& imagePath, const std::wstring& outputPath);

}  // namespace tovra
