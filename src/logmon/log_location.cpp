/*
 * Turns the platform path a user gives into a log folder, then finds the session folder and the
 * log files inside it. ResolveLogFolder cleans the text and probes a few fixed places;
 * FindSessionFolder searches two levels below the result; the remaining functions read the date
 * and the file kinds from names alone. File system errors are taken as "nothing there" through
 * error codes, so an unreadable folder gives an empty result.
 */
#include "logmon/log_location.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/path_normal.h"
#include "logmon/log_platform.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Component by component, each compared by UTF-16 code units.
std::u16string Utf16Of(const std::wstring& text) {
  std::u16string out;
  for (wchar_t c : text) {
    const char32_t cp = static_cast<char32_t>(c);
    // Where wchar_t has 32 bits, a character above U+FFFF is split into a surrogate pair, so the
    // order is the same as with 16-bit wchar_t. U+20000 becomes D840 DC00 and sorts before U+FFFD,
    // which comparing code points would reverse.
    if (sizeof(wchar_t) == 4 && cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::vector<std::u16string> ComponentsOf(const fs::path& p) {
  std::vector<std::u16string> parts;
  for (const fs::path& part : p) parts.push_back(Utf16Of(FromFsPath(part)));
  return parts;
}

// Calls visit(entry path) for each direct sub-folder; errors end the listing quietly.
template <typename Visit>
void ForEachSubfolder(const fs::path& folder, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    // Kept apart from ec so that one entry whose type can't be read is skipped without ending the
    // loop.
    std::error_code statusError;
    if (it->is_directory(statusError) && !statusError) visit(it->path());
    it.increment(ec);
  }
}

}  // namespace

ResolvedLogFolder ResolveLogFolder(const std::wstring& platformPath) {
  ResolvedLogFolder result;
  size_t first = 0, last = platformPath.size();
  while (first < last && IsBlank(platformPath[first])) ++first;
  while (last > first && IsBlank(platformPath[last - 1])) --last;
  std::wstring text = platformPath.substr(first, last - first);
  if (text.empty()) return result;
  // Removes one pair of quotes, as on a pasted path. The length test keeps a lone quote from
  // counting as both ends. Blanks inside the quotes stay, since trimming came first.
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
  const std::optional<std::wstring> expanded = ExpandEnvironmentReferences(text);
  if (!expanded) return result;
  const fs::path path = NormalizedFolderPath(*expanded);
  const fs::path candidates[] = {path, path / L"bins" / L"log", path / L"log"};
  for (size_t i = 0; i < 3; ++i) {
    // The given folder itself counts only if its name is exactly "log"; otherwise the search goes
    // on with bins/log and then log beneath it.
    if (i == 0 && FromFsPath(path.filename()) != L"log") continue;
    if (!IsDirectory(candidates[i])) continue;
    std::error_code ec;
    const fs::path absolute = fs::absolute(candidates[i], ec);
    // If no absolute path can be formed, the folder is still filled in but not accepted, so
    // callers must check the flag and not just the text.
    result.accepted = !ec;
    result.logFolder = FromFsPath(LexicallyNormalPath(FromFsPath(ec ? candidates[i] : absolute)));
    return result;
  }
  return result;
}

std::optional<std::wstring> FindSessionFolder(const std::wstring& logFolder) {
  std::vector<fs::path> games;
  ForEachSubfolder(ToFsPath(logFolder), [&](const fs::path& level1) {
    ForEachSubfolder(level1, [&](const fs::path& level2) {
      // Only the second level is tested for the prefix; the first-level folder may have any name.
      if (FromFsPath(level2.filename()).rfind(L"W3L_", 0) == 0) games.push_back(level2);
    });
  });
  if (games.empty()) return std::nullopt;
  // Points into games, which must therefore not grow or be reordered from here on.
  const fs::path* newest = &games.front();
  std::vector<std::u16string> newestParts = ComponentsOf(*newest);
  for (const fs::path& game : games) {
    std::vector<std::u16string> parts = ComponentsOf(game);
    // "Newest" means last in name order, not by file time. Whole paths are compared, so the
    // first-level folder decides before the W3L_ name does: b/W3L_2024-05-01 wins over
    // a/W3L_2024-05-02. Equal paths keep the earlier one.
    if (std::lexicographical_compare(newestParts.begin(), newestParts.end(), parts.begin(), parts.end())) {
      newest = &game;
      newestParts = std::move(parts);
    }
  }
  return FromFsPath(*newest);
}

std::wstring SessionDateDigits(const std::wstring& sessionFolder) {
  const std::wstring name = FromFsPath(ToFsPath(sessionFolder).filename());
  std::wstring digits;
  if (name.size() <= 4) return digits;
  // Skips the four-character prefix and looks at the next ten: "W3L_2024-05-01" gives 20240501. A
  // shorter or different name gives fewer digits, so eight are not guaranteed.
  for (wchar_t c : name.substr(4, 10)) {
    if (c >= L'0' && c <= L'9') digits.push_back(c);
  }
  return digits;
}

// Accepts a bare name or a path, and tests only how the last component starts, with case
// mattering.
std::optional<LogFileKind> ClassifyLogFile(const std::wstring& fileName) {
  const std::wstring name = FromFsPath(ToFsPath(fileName).filename());
  if (name.rfind(L"corelog", 0) == 0) return LogFileKind::kCore;
  if (name.rfind(L"DxWorker.dll_", 0) == 0) return LogFileKind::kDxWorker;
  if (name.rfind(L"Main_", 0) == 0) return LogFileKind::kMain;
  return std::nullopt;
}

std::vector<GameLogFile> ListGameLogFiles(const std::wstring& sessionFolder) {
  std::vector<GameLogFile> files;
  std::error_code ec;
  fs::directory_iterator it(ToFsPath(sessionFolder), ec);
  // Files come in the order the directory yields them, which the standard leaves open, so callers
  // must not rely on it.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::wstring name = FromFsPath(it->path().filename());
    if (const std::optional<LogFileKind> kind = ClassifyLogFile(name)) {
      files.push_back(GameLogFile{FromFsPath(it->path()), std::move(name), *kind});
    }
  }
  return files;
}

}  // namespace tovra
