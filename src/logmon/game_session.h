#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

struct SessionPlayer {
  uint64_t userId = 0;
  uint64_t heroId = 0;
  int32_t playerId = -1;
  int32_t slot = -1;
  int32_t team = -1;
  int32_t color = -1;
  std::wstring name;
  std::wstring heroName;

  bool operator==(const SessionPlayer&) const = default;
};

struct GameSession {
  std::wstring sessionFolder;
  std::wstring startKey;
  std::wstring statusText;
  std::vector<SessionPlayer> players;  // ascending slot
  bool ended = false;
  uint64_t localUserId = 0;
  int32_t localSlot = -1;

  bool operator==(const GameSession&) const = default;
};

inline constexpr wchar_t kStatusReadingLogs[] = L"正在读取 11 平台日志…";
inline constexpr wchar_t kStatusParseFailed[] = L"日志读取异常，正在重试";
inline constexpr wchar_t kStatusNotConfigured[] = L"菜单 → 11 平台路径，选择安装目录";
inline constexpr wchar_t kStatusFolderUnusable[] = L"日志目录不可用，请重新选择 11 平台路径";
inline constexpr wchar_t kStatusNoGameFolder[] = L"等待 11 平台创建游戏会话";
inline constexpr wchar_t kStatusUnreadable[] = L"日志暂不可读，正在重试";
inline constexpr wchar_t kStatusWaitingStart[] = L"等待本会话的对局开始记录";
inline constexpr wchar_t kStatusNoPlayerBound[] = L"已发现对局，等待 UID 与槽位关联";

// Rebuilds the model of the newest game from the log folder's files. Throws
// std::out_of_range when a logged number does not fit its type.
GameSession ParseGameSession(const std::wstring& logFolder);

// sessionFolder + "|" + startKey when ten players fill slots 1-5 (team 0)
// and 7-11 (team 1) with distinct user ids and picked heroes.
std::optional<std::wstring> CompleteLineupKey(const GameSession& session);

}  // namespace tovra
