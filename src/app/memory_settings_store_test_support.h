#pragma once
// Test support: the settings file as a map.
#include <cwchar>
#include <map>
#include <string>
#include <utility>

#include "app/settings.h"

namespace tovra::testing_support {

// The private-profile rules that matter here: missing means default, and an
// integer is read from the value's leading digits.
class MemoryStore : public SettingsStore {
 public:
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> values;
  bool failWrites = false;

  int ReadInt(const std::wstring& s, const std::wstring& k, int d) override {
    auto it = values.find({s, k});
    if (it == values.end()) return d;
    return static_cast<int>(std::wcstol(it->second.c_str(), nullptr, 10));
  }
  std::wstring ReadString(const std::wstring& s, const std::wstring& k, const std::wstring& d, size_t cap) override {
    auto it = values.find({s, k});
    const std::wstring& v = it == values.end() ? d : it->second;
    return v.substr(0, cap - 1);
  }
  bool WriteString(const std::wstring& s, const std::wstring& k, const std::wstring& v) override {
    if (failWrites) return false;
    values[{s, k}] = v;
    return true;
  }
};

}  // namespace tovra::testing_support
