#include "app/settings_store_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "win32/unique_file.h"

namespace tovra {

int IniSettingsStore::ReadInt(const std::wstring& section, const std::wstring& key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultValue, path_.c_str()));
}

std::wstring IniSettingsStore::ReadString(const std::wstring& section, const std::wstring& key,
                                          const std::wstring& defaultValue, size_t capacity) {
  std::vector<wchar_t> buffer(capacity, L'\0');
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                           static_cast<DWORD>(capacity), path_.c_str());
  return std::wstring(buffer.data(), n);
}

bool IniSettingsStore::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  // The profile functions create a new file in the ANSI code page, which
  // turns a folder name outside it into '?' while still reporting success.
  // A file that starts with a UTF-16LE byte-order mark stays Unicode; files
  // that already exist keep whatever form they have.
  if (win32::UniqueFile file{
          CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)}) {
    static const unsigned char kBom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file.Get(), kBom, sizeof kBom, &written, nullptr);
  }
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) != FALSE;
}

std::wstring TovraDataFolder() {
  wchar_t folder[MAX_PATH] = L"";
  // Both failures are harmless: the path just becomes drive-relative.
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  const std::wstring dir = std::wstring(folder) + L"\\Tovra";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

std::wstring SettingsFilePath() {
  return TovraDataFolder() + L"\\prototype.ini";
}

}  // namespace tovra
