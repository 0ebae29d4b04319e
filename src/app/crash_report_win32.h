#pragma once

namespace tovra {

// From now on an unhandled exception of any thread, or an uncaught C++
// exception, writes a minidump to %LOCALAPPDATA%\Tovra\crash\ and tells the
// player where it is before the process ends.
void InstallCrashReporter();

}  // namespace tovra
