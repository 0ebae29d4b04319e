/*
 * Runs the detector on one image file and writes the outcome as JSON. The image is decoded,
 * trimmed and searched for slots, then the text is built in memory and written in one go. The exit
 * code tells a bad image from a failed write.
 */
#include "detect/self_test.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "common/path_normal.h"
#include "detect/image_codec.h"
#include "detect/trim_top_band.h"

namespace tovra {
// The option must match exactly, including case; arguments after the fourth are ignored.
bool IsSelfTestCommand(const std::vector<std::wstring>& args) {
  return args.size() >= 4 && args[1] == L"--test";
}

std::string FormatSelfTestJson(int32_t width, int32_t height, const DetectionResult& result) {
  std::ostringstream out;
  // The classic locale keeps the decimal point a point whatever the user's settings.
  out.imbue(std::locale::classic());
  out << "{\n  \"width\": " << width << ", \"height\": " << height << ", \"elapsedMs\": " << result.elapsedMs
      << ",\n  \"slots\": [";
  bool first = true;
  for (const SlotImage& slot : result.slots) {
    if (!first) out << ',';
    first = false;
    out << "\n    {\"slot\": " << slot.slot << ", \"hasImage\": true}";
  }
  out << "\n  ]\n}\n";
  return out.str();
}

int RunSelfTest(const std::wstring& imagePath, const std::wstring& outputPath) {
  const PixelImage image = TrimTopBand(DecodeImageFile(imagePath));
  // Checked before the output is opened, so a bad image leaves an existing file untouched.
  if (!image.IsValid()) return kSelfTestBadImage;
  const DetectionResult result = DetectSlots(image, kDefaultGrid);
  const std::string text = FormatSelfTestJson(image.width, image.height, result);
  // Binary mode keeps each "\n" a single byte on Windows.
  std::ofstream file(ToFsPath(outputPath), std::ios::binary | std::ios::out | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return file.fail() ? kSelfTestWriteFailed : kSelfTestWritten;
}

}  // namespace tovra
