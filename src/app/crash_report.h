#pragma once

#include <cstdint>
#include <string>

namespace tovra {

struct CrashTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "tovra-20261215-231500-4242.dmp": sortable by time, unique per process.
std::wstring CrashDumpFileName(const CrashTime& when, uint32_t processId);

// The box a player sees after a crash; names the dump when it was written.
std::wstring CrashMessage(const std::wstring& dumpPath, bool written);

}  // namespace tovra
