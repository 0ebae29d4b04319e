#include "app/startup.h"

#include <exception>

#include "app/room_server_command.h"
#include "common/text_convert.h"
#include "detect/self_test.h"
#include "logmon/session_report.h"

namespace tovra {

int RunApplication(StartupPlatform& platform) {
  platform.EnableDpiAwareness();
  platform.InitializeCom();
  if (!platform.StartImageCodec()) return 1;  // no message: nothing could draw it reliably
  int exitCode = 0;
  try {
    // The catalog loads before the command line is looked at, so a broken
    // build fails the same way in every mode.
    const BlobView blob = platform.CatalogBlob();
    HeroCatalog catalog = LoadHeroCatalog(blob.data, blob.size);
    const std::vector<std::wstring> args = platform.CommandLineArguments();
    if (IsSelfTestCommand(args)) {
      exitCode = RunSelfTest(args[2], args[3]);
    } else if (IsSessionCommand(args)) {
      exitCode = RunSessionCommand(args[2], args[3]);
    } else if (IsRoomServerCommand(args)) {
      const CommandResult result = RunRoomServerCommand(args, platform.Settings());
      platform.ReportCommandResult(result.message, result.exitCode != 0);
      exitCode = result.exitCode;
    } else {
      exitCode = platform.RunInteractive(catalog, args);
    }
  } catch (const std::exception& error) {
    platform.ShowErrorBox(kStartupErrorPrefix + Utf8ToWide(error.what()), kAppCaption);
    exitCode = 1;
  }
  platform.ShutdownImageCodec();
  platform.UninitializeCom();
  return exitCode;
}

}  // namespace tovra
