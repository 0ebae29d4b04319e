#pragma once

#include <filesystem>
#include <string>

namespace tovra {

// std::filesystem::path::lexically_normal, except that a UNC prefix
// ("\\server\share") survives: MinGW's libstdc++ folds its two leading
// separators into one, which turns a network path into a drive-relative one.
std::filesystem::path LexicallyNormalPath(const std::wstring& path);

}  // namespace tovra
