/*
 * Maps settings to section and key names in a SettingsStore and converts them to and from text.
 * Readers supply the default for a missing key; the grid is the one value checked on the way in,
 * while writers store what they are given.
 */
#include "app/settings.h"

#include <cwchar>

namespace tovra {

void ReadSettings(SettingsStore& store, DisplayAndGrid& mirrors) {
  mirrors.showRerollRow = store.ReadInt(L"display", L"showReroll", 1) != 0;
  mirrors.showSkinRow = store.ReadInt(L"display", L"showSkin", 1) != 0;
  // A missing key reads as empty text, which converts no number, so currentGrid keeps the caller's
  // value.
  ParseGridSetting(store.ReadString(L"capture", L"grid", L"", 512), &mirrors.currentGrid);
}

bool ParseGridSetting(const std::wstring& text, GridGeometry* grid) {
  GridGeometry parsed{};
  // Filling a local first keeps a half-read grid from the caller: five numbers convert five fields
  // and are then refused. Text after the sixth number is not looked at.
  const int converted = std::swscanf(text.c_str(), L"%lf,%lf,%lf,%lf,%lf,%lf", &parsed.originX, &parsed.originY,
                                     &parsed.stepX, &parsed.stepY, &parsed.cellWidth, &parsed.cellHeight);
  // Every comparison with a NaN is false, so IsGridUsable rejects NaNs too.
  if (converted != 6 || !IsGridUsable(parsed)) return false;
  *grid = parsed;
  return true;
}

std::wstring FormatGridSetting(const GridGeometry& g) {
  std::wstring text;
  for (double v : {g.originX, g.originY, g.stepX, g.stepY, g.cellWidth, g.cellHeight}) {
    // The largest double prints as 309 digits, a point and six decimals, so with a sign it still
    // fits.
    wchar_t field[512];
    std::swprintf(field, 512, L"%f", v);
    if (!text.empty()) text += L',';
    text += field;
  }
  return text;
}

void SaveDisplaySetting(SettingsStore& store, CardRow row, bool visible) {
  store.WriteString(L"display", row == CardRow::kReroll ? L"showReroll" : L"showSkin", visible ? L"1" : L"0");
}

void SaveGrid(SettingsStore& store, const GridGeometry& grid) {
  store.WriteString(L"capture", L"grid", FormatGridSetting(grid));
}

std::wstring ReadPlatformPath(SettingsStore& store) {
  return store.ReadString(L"platform", L"logRoot", L"", 32768);
}

bool SavePlatformPath(SettingsStore& store, const std::wstring& logFolder) {
  return store.WriteString(L"platform", L"logRoot", logFolder);
}

std::wstring ReadServerUrl(SettingsStore& store) {
  return store.ReadString(L"room", L"serverUrl", kDefaultServerUrl, 2048);
}

bool SaveServerUrl(SettingsStore& store, const std::wstring& url) {
  return store.WriteString(L"room", L"serverUrl", url);
}

}  // namespace tovra
