#pragma once

#include <filesystem>
#include <string>

namespace tovra {

// std::filesystem::path::lexically_normal, except that a UNC prefix
// ("\\server\share") survives: MinGW's libstdc++ folds its two leading
// separators into one, which turns a network path into a drive-relative one.
std::filesystem::path LexicallyNormalPath(const std::wstring& path);

// As above, and a trailing separator is dropped unless the path is a bare
// root, so that "...\bins\log\" and "...\bins\log" name the same folder and
// have the same parent.
std::filesystem::path NormalizedFolderPath(const std::wstring& path);

// Wide text <-> file-system paths. Windows paths are UTF-16 already; native
// file names are UTF-8 bytes.
std::filesystem::path ToFsPath(const std::wstring& text);
std::wstring FromFsPath(const std::filesystem::path& path);

}  // namespace tovra
