/*
 * Builds one GameSession from log records of three families. LineMayMatter and RecordMatters are
 * the coarse and the exact filter for lines, and LocateGameFolder finds the folder or sets a
 * status that tells why there is none. BuildGameSession sorts the records by key, takes the last
 * start marker in the core records as the beginning of the game, gathers later events into maps
 * and then joins those into players. The core pass has to come before the main log pass, because
 * colours are written only into slots that already exist.
 */
#include "logmon/session_model.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "common/path_normal.h"
#include "logmon/log_grammar.h"

namespace tovra {
namespace {

// The largest value an unsigned 32-bit number can hold; a hero id of 0 or above this is not taken
// as a pick.
constexpr uint64_t kMaxHeroId = 4294967295ull;

// Throws std::out_of_range when the number does not fit, as 99999999999 does not. Nothing here
// catches it, so one such number ends the whole build.
int32_t ToInt32(std::wstring_view digits) {
  return std::stoi(std::wstring(digits));
}
uint64_t ToUint64(std::wstring_view digits) {
  return std::stoull(std::wstring(digits));
}

bool Contains(std::wstring_view text, std::wstring_view part) {
  return text.find(part) != std::wstring_view::npos;
}

struct IdAndName {
  uint64_t userId = 0;
  std::wstring name;
};

using RecordList = std::vector<const LogRecord*>;

// Stability matters because later records overwrite earlier ones: with equal keys, the line that
// was logged last must still come last.
void SortByKey(RecordList& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const LogRecord* a, const LogRecord* b) { return a->key < b->key; });
}

// Binary search, so the list must already be sorted by key. Records whose key equals the start key
// are included, even those logged just before the start line: keys 1, 3, 3, 5 with start 3 begin
// at the first 3.
RecordList::const_iterator FromStart(const RecordList& list, const std::wstring& startKey) {
  return std::lower_bound(list.begin(), list.end(), startKey,
                          [](const LogRecord* r, const std::wstring& key) { return r->key < key; });
}

// An ended game with 10 players and 7 picks gives "本局已结束 · 10 位平台玩家 · 已选 7/10".
std::wstring Summary(bool ended, size_t players, size_t picked, bool partial) {
  std::wstring text = ended ? L"本局已结束 · " : L"当前对局 · ";
  text += std::to_wstring(players) + L" 位平台玩家 · 已选 " + std::to_wstring(picked) + L"/" + std::to_wstring(players);
  if (partial) text += L" · 部分日志暂不可读";
  return text;
}

}  // namespace

std::vector<const LogRecord*>& FamilyRecords::Of(LogFileKind kind) {
  switch (kind) {
    case LogFileKind::kCore:
      return core;
    case LogFileKind::kDxWorker:
      return dxWorker;
    case LogFileKind::kMain:
      break;
  }
  return mainLog;
}

// Dropping lines no event can match before they are keyed and copied keeps a
// parse cheap on noisy logs.
bool LineMayMatter(LogFileKind kind, std::wstring_view line) {
  switch (kind) {
    case LogFileKind::kCore:
      return Contains(line, L"onGameStart ") || Contains(line, kGameLeaveMarker) ||
             Contains(line, L"setPlayerInfo PLAYERID[") || Contains(line, L"addPlayerInfo USERID[") ||
             Contains(line, L"sendRGPSaveData HostId[") || Contains(line, L"sendPlayerHero HeroId[");
    case LogFileKind::kDxWorker:
      return Contains(line, L"user:") || Contains(line, L"VPN_SCORE_HERO ulPlayerId:");
    case LogFileKind::kMain:
      break;
  }
  return Contains(line, L"[PlayerInfo] pid:") || Contains(line, kSlotDiagnosticsMarker);
}

bool RecordMatters(LogFileKind kind, std::wstring_view text) {
  // The substring test rejects noise first, so the costlier matchers run only on likely lines.
  if (!LineMayMatter(kind, text)) return false;
  switch (kind) {
    case LogFileKind::kCore:
      return Contains(text, kGameStartMarker) || MatchGameStartUser(text) || Contains(text, kGameLeaveMarker) ||
             MatchSetPlayerInfo(text) || MatchAddPlayerInfo(text) || MatchSaveDataSlot(text) || MatchPlayerHero(text);
    case LogFileKind::kDxWorker:
      return MatchHeroPick(text).has_value();
    case LogFileKind::kMain:
      break;
  }
  return MatchPlayerInfoName(text) || Contains(text, kSlotDiagnosticsMarker);
}

std::optional<std::wstring> LocateGameFolder(const std::wstring& logFolder, GameSession& session) {
  if (logFolder.empty()) {
    session.statusText = kStatusNotConfigured;
    return std::nullopt;
  }
  std::error_code ec;
  // With an error_code, a failed query counts as "not a directory" instead of throwing, so it ends
  // in a status text as well.
  if (!std::filesystem::is_directory(ToFsPath(logFolder), ec)) {
    session.statusText = kStatusFolderUnusable;
    return std::nullopt;
  }
  std::optional<std::wstring> game = FindSessionFolder(logFolder);
  if (!game) session.statusText = kStatusNoGameFolder;
  return game;
}

GameSession BuildGameSession(const std::wstring& sessionFolder, FamilyRecords records, bool partial) {
  GameSession session;
  session.sessionFolder = sessionFolder;
  RecordList& core = records.core;
  RecordList& dxWorker = records.dxWorker;
  RecordList& mainLog = records.mainLog;
  SortByKey(core);
  SortByKey(dxWorker);
  SortByKey(mainLog);

  // The records are in key order and each match overwrites the one before, so the latest start
  // wins: with starts at 20:00 and 21:00, only records from 21:00 on are used.
  for (const LogRecord* r : core) {
    if (Contains(r->text, kGameStartMarker)) session.startKey = r->key;
  }
  if (session.startKey.empty()) {
    // When some logs could not be read, the start may be in one of them, so the status does not
    // claim that no game has begun.
    session.statusText = partial ? kStatusUnreadable : kStatusWaitingStart;
    return session;
  }
  const std::wstring& startKey = session.startKey;

  // The maps use different keys: slot, player id, hero id and user id. They are joined only after
  // all records are read, so the order in which these events were logged does not matter.
  // Iterating slots also puts the players in ascending slot order.
  std::map<int32_t, SessionPlayer> slots;
  std::map<int32_t, IdAndName> byPlayerId;
  std::map<uint64_t, std::wstring> heroNames;
  std::map<int32_t, std::wstring> fallbackNames;
  std::map<uint64_t, uint64_t> picks;
  std::set<int32_t> aiColors;

  for (auto r = FromStart(core, startKey); r != core.end(); ++r) {
    const std::wstring_view text = (*r)->text;
    if (auto user = MatchGameStartUser(text)) session.localUserId = ToUint64(*user);
    if (Contains(text, kGameLeaveMarker)) session.ended = true;
    if (auto m = MatchSetPlayerInfo(text)) {
      const int32_t slot = ToInt32((*m)[1]);
      const int32_t playerId = ToInt32((*m)[0]);
      const int32_t team = ToInt32((*m)[2]);
      // Finds or creates the entry, so this event and the save data event below fill in the same
      // slot whichever comes first.
      SessionPlayer& p = slots[slot];
      p.slot = slot, p.playerId = playerId, p.team = team;
    }
    if (auto m = MatchAddPlayerInfo(text)) {
      const uint64_t userId = ToUint64((*m)[0]);
      // A user id of 0 is skipped, so it cannot replace an identity logged earlier for the same
      // player id.
      if (userId != 0) byPlayerId[ToInt32((*m)[1])] = IdAndName{userId, std::wstring((*m)[2])};
    }
    if (auto m = MatchSaveDataSlot(text)) {
      const uint64_t userId = ToUint64((*m)[0]);
      if (userId != 0) {
        const int32_t slot = ToInt32((*m)[1]);
        SessionPlayer& p = slots[slot];
        p.slot = slot, p.userId = userId;
      }
    }
    if (auto m = MatchPlayerHero(text)) {
      const std::wstring_view name = (*m)[1];
      // A missing or "unknown" name never overwrites a real one.
      if (!name.empty() && name != L"unknown") heroNames[ToUint64((*m)[0])] = std::wstring(name);
    }
  }

  for (auto r = FromStart(mainLog, startKey); r != mainLog.end(); ++r) {
    const std::wstring_view text = (*r)->text;
    if (auto m = MatchPlayerInfoName(text)) {
      if ((*m)[1] != L"???") fallbackNames[ToInt32((*m)[0])] = std::wstring((*m)[1]);
    }
    if (Contains(text, kSlotDiagnosticsMarker)) {
      // Each diagnostics record replaces the whole set, so a colour marked as a computer earlier
      // does not stay marked once a newer record says otherwise.
      aiColors.clear();
      for (const auto& entry : MatchSlotDiagnostics(text)) {
        const int32_t color = ToInt32(entry[5]);
        const int32_t ai = ToInt32(entry[3]);
        if (ai != 0) aiColors.insert(color);
        // The colour doubles as the slot number here. find is used rather than [], so a colour
        // without a slot in the core log does not create a player.
        auto slot = slots.find(color);
        if (slot != slots.end()) slot->second.color = color;
      }
    }
  }

  for (auto r = FromStart(dxWorker, startKey); r != dxWorker.end(); ++r) {
    if (auto m = MatchHeroPick((*r)->text)) {
      const uint64_t heroId = ToUint64((*m)[1]);
      // The last valid pick of a user wins; an id out of range leaves the earlier pick in place.
      if (heroId >= 1 && heroId <= kMaxHeroId) picks[ToUint64((*m)[0])] = heroId;
    }
  }

  size_t picked = 0;
  for (const auto& [slot, entry] : slots) {
    SessionPlayer p = entry;
    if (aiColors.count(p.slot)) continue;
    auto known = byPlayerId.find(p.playerId);
    if (known != byPlayerId.end()) {
      // The user id from the save data takes precedence, and the logged name is used only if it
      // belongs to the same user. If the slot has user 7 but the player id maps to user 9, the
      // player stays 7 and the name comes from the fallback below.
      if (p.userId == 0) {
        p.userId = known->second.userId;
        p.name = known->second.name;
      } else if (p.userId == known->second.userId) {
        p.name = known->second.name;
      }
    }
    // A slot that no record ties to a user is left out of both the list and the counts.
    if (p.userId == 0) continue;
    if (p.name.empty()) {
      auto fallback = fallbackNames.find(p.playerId);
      if (fallback != fallbackNames.end()) p.name = fallback->second;
    }
    auto pick = picks.find(p.userId);
    p.heroId = pick == picks.end() ? 0 : pick->second;
    auto heroName = heroNames.find(p.heroId);
    p.heroName = heroName == heroNames.end() ? std::wstring() : heroName->second;
    if (p.userId == session.localUserId) session.localSlot = p.slot;
    if (p.heroId != 0) ++picked;
    session.players.push_back(std::move(p));
  }
  session.statusText = session.players.empty() ? std::wstring(kStatusNoPlayerBound)
                                               : Summary(session.ended, session.players.size(), picked, partial);
  return session;
}

}  // namespace tovra
