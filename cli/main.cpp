// tovra-cli: the offline modes of tovra.exe on the native core, for tests,
// benchmarks and support.
//   tovra-cli --test IMAGE OUTPUT.json
//   tovra-cli --session LOGFOLDER OUTPUT.json
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_catalog.h"
#include "common/text_convert.h"
#include "detect/self_test.h"
#include "logmon/session_report.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(tovra::Utf8ToWide(argv[i]));
  try {
    // Same order as the exe: a broken catalog fails every mode.
    const tovra::BlobView blob = tovra::EmbeddedCatalogBlob();
    const tovra::HeroCatalog catalog = tovra::LoadHeroCatalog(blob.data, blob.size);
    (void)catalog;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tovra-cli: start-up failed: %s\n", error.what());
    return 1;
  }
  if (tovra::IsSelfTestCommand(args)) return tovra::RunSelfTest(args[2], args[3]);
  if (tovra::IsSessionCommand(args)) return tovra::RunSessionCommand(args[2], args[3]);
  std::fprintf(stderr, "usage: tovra-cli --test IMAGE OUTPUT.json\n       tovra-cli --session LOGFOLDER OUTPUT.json\n");
  return 64;
}
