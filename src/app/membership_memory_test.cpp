/*
 * Checks the stored form of a membership and the cases in which Recall must give nothing. The
 * memory runs over a map and a simple reversible sealer, so the test can read the stored value and
 * overwrite it with broken ones.
 */
#include "app/membership_memory.h"

#include <gtest/gtest.h>

#include "app/memory_settings_store_test_support.h"

namespace tovra {
namespace {

// Seals by turning every byte around and prefixing a mark, so that a token in
// the clear and a changed value are both seen.
class MarkingSealer : public SecretSealer {
 public:
  bool fail = false;
  std::optional<std::vector<uint8_t>> Seal(const std::string& secret) override {
    if (fail) return std::nullopt;
    // The mark comes first, then each byte inverted: "m1" (6D 31) is sealed as A5 92 CE.
    std::vector<uint8_t> out{0xA5};
    for (unsigned char c : secret) out.push_back(static_cast<uint8_t>(~c));
    return out;
  }
  std::optional<std::string> Unseal(const std::vector<uint8_t>& sealed) override {
    if (sealed.empty() || sealed[0] != 0xA5) return std::nullopt;
    std::string out;
    for (size_t i = 1; i < sealed.size(); ++i) out.push_back(static_cast<char>(~sealed[i]));
    return out;
  }
};

TEST(SettingsMembershipMemory, KeepsTheTokenSealedForItsRoomOnly) {
  testing_support::MemoryStore store;
  MarkingSealer sealer;
  SettingsMembershipMemory memory(store, sealer);
  EXPECT_EQ(memory.Recall("ROOM0001"), "") << "nothing kept";

  memory.Remember("ROOM0001", "m1.secret");
  const std::wstring stored = store.values[{L"room", L"membership"}];
  EXPECT_EQ(stored.rfind(L"ROOM0001:a5", 0), 0u) << "the code, then the sealed token in hex";
  EXPECT_EQ(stored.find(L"secret"), std::wstring::npos);
  EXPECT_EQ(memory.Recall("ROOM0001"), "m1.secret");
  EXPECT_EQ(memory.Recall("ROOM0002"), "") << "another room";
  EXPECT_EQ(memory.Recall(""), "");

  struct Case {
    const char* label;
    std::wstring value;
  };
  // The first two values fail in FromHex, the third decodes but lacks the A5 mark, and the last
  // has no colon to split at.
  const Case broken[] = {
      {"odd hex", L"ROOM0001:a5c"},
      {"not hex", L"ROOM0001:a5zz"},
      {"not sealed here", L"ROOM0001:00c1"},
      {"no code", L"a5c1"},
  };
  for (const Case& c : broken) {
    store.values[{L"room", L"membership"}] = c.value;
    EXPECT_EQ(memory.Recall("ROOM0001"), "") << c.label;
  }

  memory.Remember("ROOM0001", "m1.secret");
  memory.Forget();
  EXPECT_EQ(memory.Recall("ROOM0001"), "");
  memory.Remember("ROOM0001", "m1.secret");
  sealer.fail = true;
  // The earlier membership is still stored at this point, so the empty value shows that a failed
  // seal wipes it too.
  memory.Remember("ROOM0003", "m3.secret");
  EXPECT_EQ((store.values[{L"room", L"membership"}]), L"") << "what cannot be sealed is not kept, nor the one before";
}

}  // namespace
}  // namespace tovra
