// Makes game-like screenshots for tests, benchmarks and assets/samples/.
//   make_screenshot OUTPUT.(png|bmp|jpg) [--size WxH] [--band ROWS] [--band-color RRGGBB]
//                   [--cells 0,1,5] [--no-buttons] [--seed N] [--jpeg-quality Q]
//   make_screenshot OUTPUT --size WxH --flat RRGGBB      one colour, e.g. a black frame
//   --portrait-color RRGGBB   flat portraits of that colour instead of catalog heroes
// Portraits come from the embedded catalog, one hero per chosen cell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_catalog.h"
#include "scene/game_scene.h"
#include "scene/image_write.h"

// The extension of the output path decides the encoding; the arguments then lead to either a flat
// image or a rendered scene. Exit codes are 2 for bad arguments and 1 when the image cannot be
// written.
int main(int argc, char** argv) {
  using namespace tovra;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_screenshot OUTPUT.(png|bmp|jpg) [--size WxH] [--band ROWS] [--band-color RRGGBB]\n"
                 "                       [--cells 0,1,5] [--no-buttons] [--seed N] [--jpeg-quality Q]\n");
    return 2;
  }
  const std::string output = argv[1];
  // Has no value until FormatFromPath succeeds, so the early return has to stay ahead of any use.
  tools::ImageFormat format;
  if (!tools::FormatFromPath(output, &format)) {
    std::fprintf(stderr, "make_screenshot: unknown image type of %s\n", output.c_str());
    return 2;
  }
  tools::SceneOptions options;
  int quality = 92;
  bool flat = false;
  bool flatPortraits = false;
  uint32_t portraitColor = 0;
  uint32_t flatColor = 0xFF000000u;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // After the last argument this is an empty string, so atoi and strtoul get a valid pointer and
    // read zero.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    // A value that doesn't parse as WxH fails this test, matches no other branch and ends as a bad
    // argument.
    if (arg == "--size" && std::sscanf(value, "%dx%d", &options.width, &options.height) == 2) {
      ++i;
    } else if (arg == "--band") {
      options.bandRows = std::atoi(value), ++i;
    } else if (arg == "--band-color") {
      // The value holds only RRGGBB; the OR makes it opaque, so FF8000 becomes 0xFFFF8000.
      options.bandColor = 0xFF000000u | static_cast<uint32_t>(std::strtoul(value, nullptr, 16)), ++i;
    } else if (arg == "--cells") {
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) {
        // Empty items are skipped, so 0,,5 gives cells 0 and 5.
        if (!item.empty()) options.portraitCells.push_back(std::atoi(item.c_str()));
      }
      ++i;
    } else if (arg == "--flat") {
      flat = true, flatColor = 0xFF000000u | static_cast<uint32_t>(std::strtoul(value, nullptr, 16)), ++i;
    } else if (arg == "--portrait-color") {
      flatPortraits = true, portraitColor = 0xFF000000u | static_cast<uint32_t>(std::strtoul(value, nullptr, 16)), ++i;
    } else if (arg == "--no-buttons") {
      options.commandButtons = false;
    } else if (arg == "--seed") {
      options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10)), ++i;
    } else if (arg == "--jpeg-quality") {
      quality = std::atoi(value), ++i;
    } else {
      std::fprintf(stderr, "make_screenshot: bad argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.width <= 0 || options.height <= 0 || options.width > 65535 || options.height > 65535) {
    std::fprintf(stderr, "make_screenshot: size out of range\n");
    return 2;
  }
  // Returns before the catalog is loaded; scene options other than the size have no effect here.
  if (flat) {
    const PixelImage image{options.width, options.height,
                           std::vector<uint32_t>(static_cast<size_t>(options.width) * options.height, flatColor)};
    return tools::WriteBytes(output, tools::EncodeImage(image, format, quality)) ? 0 : 1;
  }
  const BlobView blob = EmbeddedCatalogBlob();
  // portraits and icons hold pointers into this catalog, so it must outlive the RenderGameScene
  // call.
  const HeroCatalog catalog = LoadHeroCatalog(blob.data, blob.size);
  std::vector<const PixelImage*> portraits;
  const PixelImage flatPortrait{64, 64, std::vector<uint32_t>(64 * 64, portraitColor)};
  // One entry is enough, because RenderGameScene goes round the list for the chosen cells.
  if (flatPortraits) portraits.push_back(&flatPortrait);
  // With seed 1 the indexes run 5, 22, 39. As 17 and 124 share no factor, a hero repeats only
  // after 124 cells. The catalog must hold at least 124 entries.
  for (size_t k = 0; k < options.portraitCells.size() && !flatPortraits; ++k) {
    // Spread the heroes over the catalog so neighbouring cells differ.
    portraits.push_back(&catalog[(k * 17 + options.seed * 5) % 124].portrait);
  }
  std::vector<const PixelImage*> icons;
  // Order matters: RenderGameScene puts the first icon in cell 9 and the second in cell 10. A null
  // entry makes it draw the die instead.
  for (const wchar_t* code : {L"anchor_reroll", L"anchor_skin"}) {
    const HeroCatalogEntry* entry = FindCatalogEntry(catalog, code);
    icons.push_back(entry ? &entry->portrait : nullptr);
  }
  const PixelImage scene = tools::RenderGameScene(options, portraits, icons);
  if (!tools::WriteBytes(output, tools::EncodeImage(scene, format, quality))) {
    std::fprintf(stderr, "make_screenshot: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
