#include "app/platform_path.h"

#include "logmon/log_location.h"

namespace tovra {

PathConfirmation ConfirmPlatformPath(const std::wstring& typed, SettingsStore& store) {
  PathConfirmation result;
  const ResolvedLogFolder resolved = ResolveLogFolder(typed);
  if (!resolved.accepted) {
    result.message = kPathInvalidMessage;
    return result;
  }
  if (!SavePlatformPath(store, resolved.logFolder)) {
    // A folder that could not be saved is not used either.
    result.message = kPathSaveFailedMessage;
    return result;
  }
  result.accepted = true;
  result.logFolder = resolved.logFolder;
  return result;
}

}  // namespace tovra
