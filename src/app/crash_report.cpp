/*
 * Builds the dump's file name and the crash box text from plain values, without any system call.
 */
#include "app/crash_report.h"

#include <cstdio>

namespace tovra {

std::wstring CrashDumpFileName(const CrashTime& when, uint32_t processId) {
  // With a four-digit year and a ten-digit process id the name takes 36 characters.
  wchar_t name[64];
  std::swprintf(name, 64, L"tovra-%04d%02d%02d-%02d%02d%02d-%u.dmp", when.year, when.month, when.day, when.hour,
                when.minute, when.second, static_cast<unsigned>(processId));
  return name;
}

std::wstring CrashMessage(const std::wstring& dumpPath, bool written) {
  if (!written) return L"程序遇到意外错误，即将关闭。\n错误报告没能保存。";
  return L"程序遇到意外错误，即将关闭。\n错误报告已保存到：\n" + dumpPath +
         L"\n请把这个文件发给我们，帮助我们修复问题。";
}

}  // namespace tovra
