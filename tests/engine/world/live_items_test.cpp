#include "engine/world/live_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/engine/world/world_test_util.h"

using world_test::TestItem;

namespace {

bool Lists(const std::vector<CLiveItem*>& records, const CItem* item) {
  return std::any_of(records.begin(), records.end(), [&](const CLiveItem* r) { return r->item == item; });
}

// The registry is process-wide: each test works on items of its own and
// checks membership rather than totals.
TEST(WorldLiveItems, ConstructionRecordsTheItemUnnamedAndUnmarked) {
  auto item = std::make_unique<TestItem>(kItemZone);
  std::vector<CLiveItem*> found;
  GetLiveItemsByState(found, 0, kLiveItemAnyKind);
  ASSERT_TRUE(Lists(found, item.get()));
  const CLiveItem* record = *std::find_if(found.begin(), found.end(), [&](auto* r) { return r->item == item.get(); });
  EXPECT_EQ(record->name, "");
  EXPECT_EQ(record->kind, kItemZone);
  EXPECT_EQ(record->generation, GetLiveItemGeneration());
  found.clear();
  GetUnmarkedLiveItems(found, kItemZone);
  EXPECT_TRUE(Lists(found, item.get()));
  found.clear();
  GetUnmarkedLiveItems(found, kItemWarp);  // another kind
  EXPECT_FALSE(Lists(found, item.get()));
}

TEST(WorldLiveItems, CreatedCopiesTheNameAndMarks) {
  auto item = std::make_unique<TestItem>(kItemText);
  item->Init("Label", 0, 0, 0.5f, 0.5f);
  ASSERT_TRUE(SetLiveItemState(item.get(), kLiveItemCreated));
  item->Init("Renamed", 0, 0, 0.5f, 0.5f);
  EXPECT_TRUE(SetLiveItemState(item.get(), kLiveItemRefreshed));  // not "Created": the name stays
  std::vector<CLiveItem*> found;
  GetMarkedLiveItems(found, kItemText);
  ASSERT_TRUE(Lists(found, item.get()));
  auto* record = *std::find_if(found.begin(), found.end(), [&](auto* r) { return r->item == item.get(); });
  EXPECT_EQ(record->name, "Label");
  EXPECT_EQ(record->state, kLiveItemRefreshed);
  found.clear();
  GetLiveItemsByState(found, kLiveItemAnyState, kLiveItemAnyKind);
  EXPECT_TRUE(Lists(found, item.get()));

  UnmarkLiveItems(kLiveItemRefreshed, kItemText);
  found.clear();
  GetMarkedLiveItems(found, kLiveItemAnyKind);
  EXPECT_FALSE(Lists(found, item.get()));

  EXPECT_FALSE(SetLiveItemState(reinterpret_cast<CItem*>(&found), kLiveItemCreated));
}

TEST(WorldLiveItems, GenerationsUnmarkAndSeparateOldFromNew) {
  auto older = std::make_unique<TestItem>();
  SetLiveItemState(older.get(), kLiveItemCreated);
  NewLiveItemGeneration();
  const int32_t generation = GetLiveItemGeneration();
  std::vector<CLiveItem*> found;
  EXPECT_EQ(GetMarkedLiveItems(found, kLiveItemAnyKind), 0);
  auto newer = std::make_unique<TestItem>();
  found.clear();
  GetLiveItemsSince(found, generation, kLiveItemAnyKind);
  EXPECT_TRUE(Lists(found, newer.get()));
  EXPECT_FALSE(Lists(found, older.get()));
  // The out vector is appended to and its size answered.
  std::vector<CLiveItem*> more(found);
  EXPECT_EQ(GetLiveItemsSince(more, generation, kLiveItemAnyKind), static_cast<int32_t>(2 * found.size()));
}

TEST(WorldLiveItems, ADeletedItemKeepsItsRecordAndIsNotRecordedTwice) {
  auto* item = new TestItem(kItemButton);
  const CItem* address = item;
  SetLiveItemState(item, kLiveItemDeleted);
  delete item;
  std::vector<CLiveItem*> found;
  GetLiveItemsByState(found, kLiveItemDeleted, kItemButton);
  EXPECT_TRUE(Lists(found, address));
  RegisterLiveItem(nullptr);  // ignored
  TestItem again(kItemButton);
  RegisterLiveItem(&again);
  RegisterLiveItem(&again);
  found.clear();
  GetLiveItemsByState(found, kLiveItemAnyState, kLiveItemAnyKind);
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](auto* r) { return r->item == &again; }), 1);
}

TEST(WorldLiveItems, StateNames) {
  const std::pair<int32_t, const char*> cases[] = {{0, "Unknown state"},  {1, "Created"},  {2, "Destroyed"},
                                                   {3, "PreRefreshed"},   {4, "Refreshed"}, {5, "Deleted"},
                                                   {6, "Instable"},       {7, "Unknown state"}, {-1, "Unknown state"}};
  for (auto [state, name] : cases) EXPECT_STREQ(GetLiveItemStateName(state), name) << state;
}

}  // namespace
