#pragma once

#include <string>

#include "detect/grid_geometry.h"
#include "room/room_transport.h"  // kDefaultServerUrl

namespace tovra {

// The settings file, reached key by key (the Windows private-profile calls;
// an in-memory map in tests). Nothing is cached between accesses.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // A value that does not start with a number reads as 0; a missing key as the default.
  virtual int ReadInt(const std::wstring& section, const std::wstring& key, int defaultValue) = 0;
  // At most capacity - 1 characters, as a buffer of that size would hold.
  virtual std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue, size_t capacity) = 0;
  virtual bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) = 0;
};

struct DisplayAndGrid {
  bool showRerollRow = true;
  bool showSkinRow = true;
  GridGeometry currentGrid{};
};

// Reads "display" and "capture" into the mirrors; a missing or rejected grid
// leaves mirrors.currentGrid as it was.
void ReadSettings(SettingsStore& store, DisplayAndGrid& mirrors);

// "%lf,%lf,%lf,%lf,%lf,%lf" with the usability rules; false leaves grid alone.
bool ParseGridSetting(const std::wstring& text, GridGeometry* grid);
// Six "%f" numbers joined by commas.
std::wstring FormatGridSetting(const GridGeometry& grid);

// The command card's two rows that a player may hide from the panel.
enum class CardRow { kReroll, kSkin };
void SaveDisplaySetting(SettingsStore& store, CardRow row, bool visible);
void SaveGrid(SettingsStore& store, const GridGeometry& grid);

std::wstring ReadPlatformPath(SettingsStore& store);
bool SavePlatformPath(SettingsStore& store, const std::wstring& logFolder);

// [room] "serverUrl": where the room worker sends its requests.
std::wstring ReadServerUrl(SettingsStore& store);
bool SaveServerUrl(SettingsStore& store, const std::wstring& url);

}  // namespace tovra
