#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovra {

enum class LogFileKind { kCore, kDxWorker, kMain };

struct ResolvedLogFolder {
  bool accepted = false;
  std::wstring logFolder;
};

// The platform path as the user typed or picked it (installation folder,
// bins\log itself, or a folder holding log) -> the absolute log folder.
ResolvedLogFolder ResolveLogFolder(const std::wstring& platformPath);

// The newest game folder: the last "W3L_" folder two levels down, by path order.
std::optional<std::wstring> FindSessionFolder(const std::wstring& logFolder);

// Digits among the ten characters after "W3L_": the default date of the game's lines.
std::wstring SessionDateDigits(const std::wstring& sessionFolder);

std::optional<LogFileKind> ClassifyLogFile(const std::wstring& fileName);

struct GameLogFile {
  std::wstring path;
  std::wstring name;
  LogFileKind kind;
};

// The game folder's entries that classify as log files, in the order the file
// system lists them; an enumeration error ends the list quietly.
std::vector<GameLogFile> ListGameLogFiles(const std::wstring& sessionFolder);

}  // namespace tovra
