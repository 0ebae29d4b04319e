#include "address_budget.h"

#include <gtest/gtest.h>

namespace tovra::server {
namespace {

TEST(AddressKey, IPv6CountsByItsSlash64) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"198.51.100.7", "198.51.100.7"},         {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"}, {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::ffff:198.51.100.7", "198.51.100.7"},  {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

TEST(AddressBudget, ChargesRefundsAndRefills) {
  AddressBudget budget(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.TryCharge("a", 0)) << i;
  EXPECT_FALSE(budget.TryCharge("a", 0));
  EXPECT_TRUE(budget.TryCharge("b", 0)) << "each address has its own";
  budget.Refund("a", 0);
  EXPECT_TRUE(budget.TryCharge("a", 0));
  EXPECT_FALSE(budget.TryCharge("a", 19'999));
  EXPECT_TRUE(budget.TryCharge("a", 20'000)) << "one event back every 20 s at 3 a minute";
  AddressBudget unlimited(0);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(unlimited.TryCharge("a", 0));
}

// A table at capacity forgets the addresses used longest ago, not everyone's
// spending: a flood of new addresses must not reset a guesser's budget.
TEST(AddressBudget, AFullTableEvictsTheOldestNotEveryone) {
  AddressBudget budget(2, 64);
  ASSERT_TRUE(budget.TryCharge("guesser", 1000));
  ASSERT_TRUE(budget.TryCharge("guesser", 1000));
  for (int i = 0; i < 200; ++i) {
    const uint64_t now = 1000 + static_cast<uint64_t>(i);
    budget.TryCharge("flood-" + std::to_string(i), now);
    // The guesser keeps guessing, so it is never the one used longest ago.
    if (i % 8 == 0) {
      EXPECT_FALSE(budget.TryCharge("guesser", now)) << "the guesser's spent budget was wiped at " << i;
    }
  }
}

}  // namespace
}  // namespace tovra::server
