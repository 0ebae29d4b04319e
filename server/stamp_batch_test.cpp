#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "redis_room_store.h"

namespace tovra::server {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// Room code -> how many stamps of it one taken batch carries, in the batch's order.
std::vector<std::pair<std::string, size_t>> Rooms(const StampBatch::Taken& t) {
  std::vector<std::pair<std::string, size_t>> rooms;
  size_t at = 0;
  while (at < t.args.size()) {
    const size_t n = std::stoul(t.args[at + 1]);
    rooms.emplace_back(t.args[at], n);
    at += 4 + 3 * n;  // code, count, the stamps, the crossing's version and moment
  }
  return rooms;
}

struct Bounded {
  const char* name;
  std::vector<std::pair<std::string, int>> stamps;  // room, members, in the order stamped
  size_t most;
  std::vector<std::vector<std::pair<std::string, size_t>>> calls;
};

class StampBatchBound : public ::testing::TestWithParam<Bounded> {};

TEST_P(StampBatchBound, TakesWholeRoomsFirstStampedFirstUpToTheBound) {
  const Bounded& c = GetParam();
  StampBatch batch;
  std::map<std::string, std::set<std::string>> added;
  for (const auto& [room, members] : c.stamps) {
    for (int i = 0; i < members; ++i) {
      const std::string id = "m" + std::to_string(added[room].size());
      batch.Add(room, id, "secret-" + id, 1000 + i);
      added[room].insert(id);
    }
  }
  std::map<std::string, std::set<std::string>> taken;
  for (size_t call = 0; call < c.calls.size(); ++call) {
    // After the first, the rest is due at once, however long the window.
    const std::optional<StampBatch::Taken> t = batch.TakeIfDue(call == 0 ? milliseconds(0) : hours(1), c.most);
    ASSERT_TRUE(t) << "call " << call << " found nothing pending";
    EXPECT_EQ(Rooms(*t), c.calls[call]) << "call " << call;
    for (size_t at = 0; at < t->args.size();) {
      const std::string& room = t->args[at];
      const size_t n = std::stoul(t->args[at + 1]);
      for (size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(taken[room].insert(t->args[at + 2 + 3 * i]).second) << "a stamp went twice";
        EXPECT_EQ(t->args[at + 3 + 3 * i], "secret-" + t->args[at + 2 + 3 * i]);
      }
      at += 4 + 3 * n;
    }
  }
  EXPECT_FALSE(batch.TakeIfDue(milliseconds(0), c.most)) << "stamps left after every call";
  EXPECT_EQ(taken, added) << "a stamp was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StampBatchBound,
    ::testing::Values(
        Bounded{
            "WholeRoomsWithinTheBound", {{"r1", 3}, {"r2", 2}, {"r3", 1}}, 4, {{{"r1", 3}}, {{"r2", 2}, {"r3", 1}}}},
        Bounded{"ARoomStampedAgainKeepsItsPlace", {{"r1", 1}, {"r2", 2}, {"r1", 2}}, 3, {{{"r1", 3}}, {{"r2", 2}}}},
        Bounded{"ARoomOverTheBoundAloneIsSplit", {{"r1", 10}}, 4, {{{"r1", 4}}, {{"r1", 4}}, {{"r1", 2}}}},
        Bounded{"ASplitRoomGoesOnFirst", {{"r1", 5}, {"r2", 1}}, 4, {{{"r1", 4}}, {{"r1", 1}, {"r2", 1}}}},
        Bounded{"UnboundedTakesAll", {{"r1", 2}, {"r2", 3}}, SIZE_MAX, {{{"r1", 2}, {"r2", 3}}}}),
    [](const ::testing::TestParamInfo<Bounded>& info) { return info.param.name; });

TEST(StampBatchTest, ABatchStartedAfterTheLastWasTakenWaitsForItsWindow) {
  StampBatch batch;
  batch.Add("r1", "m0", "s", 1);
  batch.Add("r1", "m1", "s", 1);
  ASSERT_TRUE(batch.TakeIfDue(milliseconds(0), 1));
  ASSERT_TRUE(batch.TakeIfDue(hours(1), 1)) << "the rest of a due batch waited";
  batch.Add("r2", "m0", "s", 2);
  EXPECT_FALSE(batch.TakeIfDue(hours(1), 1)) << "a new batch was due before its window";
}

// A crossing rides with its room's stamps; of two, the later version's, or
// the later moment of one version, is the one written. A room with only its
// crossing still costs a read, so it counts against the bound.
TEST(StampBatchTest, ACrossingGoesWithItsRoomAndTheLaterVersionWins) {
  StampBatch batch;
  batch.Add("r1", "m0", "s", 1);
  batch.AddFirstCross("r1", 7, 500);
  batch.AddFirstCross("r1", 6, 900);
  batch.AddFirstCross("r2", 3, 400);
  batch.AddFirstCross("r2", 3, 450);
  batch.AddFirstCross("r2", 3, 420);
  std::optional<StampBatch::Taken> t = batch.TakeIfDue(milliseconds(0), 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->args, (std::vector<std::string>{"r1", "1", "m0", "s", "1", "7", "500"}));
  t = batch.TakeIfDue(hours(1), 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->args, (std::vector<std::string>{"r2", "0", "3", "450"}));
  EXPECT_FALSE(batch.TakeIfDue(milliseconds(0), 1));
}

}  // namespace
}  // namespace tovra::server
