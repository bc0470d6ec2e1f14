#include "engine/world/live_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>

#include "tests/engine/world/world_test_util.h"

using world_test::TestItem;

namespace {

// The record of a living item among `records`, or null. A freed item's
// record may carry the same address and is never taken for it.
const CLiveItem* RecordOf(const std::vector<CLiveItem*>& records, const CItem* item) {
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const CLiveItem* r) { return r->item == item && !r->freed; });
  return it == records.end() ? nullptr : *it;
}
bool Lists(const std::vector<CLiveItem*>& records, const CItem* item) { return RecordOf(records, item) != nullptr; }

// The registry is process-wide: each test works on items of its own and
// checks membership rather than totals.
TEST(WorldLiveItems, ConstructionRecordsTheItemUnnamedAndUnmarked) {
  auto item = std::make_unique<TestItem>(kItemZone);
  std::vector<CLiveItem*> found;
  GetLiveItemsByState(found, 0, kLiveItemAnyKind);
  const CLiveItem* record = RecordOf(found, item.get());
  ASSERT_NE(record, nullptr);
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
  const CLiveItem* record = RecordOf(found, item.get());
  ASSERT_NE(record, nullptr);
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
  const CLiveItem* kept = nullptr;
  {
    SetLiveItemState(item, kLiveItemDeleted);
    std::vector<CLiveItem*> found;
    GetLiveItemsByState(found, kLiveItemDeleted, kItemButton);
    kept = RecordOf(found, item);
    ASSERT_NE(kept, nullptr);
  }
  delete item;
  std::vector<CLiveItem*> found;
  GetLiveItemsByState(found, kLiveItemDeleted, kItemButton);
  EXPECT_NE(std::find(found.begin(), found.end(), kept), found.end());  // the same record, now freed
  EXPECT_TRUE(kept->freed);
  EXPECT_EQ(kept->state, kLiveItemDeleted);
  RegisterLiveItem(nullptr);  // ignored
  TestItem again(kItemButton);
  RegisterLiveItem(&again);
  RegisterLiveItem(&again);
  found.clear();
  GetLiveItemsByState(found, kLiveItemAnyState, kLiveItemAnyKind);
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](auto* r) { return r->item == &again && !r->freed; }), 1);
}

// Storage reused for a new item, as the allocator does with freed memory:
// the new item gets a record of its own and the freed item's record keeps
// what it held.
TEST(WorldLiveItems, AnItemMadeInAFreedItemsStorageIsNotTakenForIt) {
  alignas(TestItem) unsigned char storage[sizeof(TestItem)];
  auto* first = new (storage) TestItem(kItemButton);
  first->Init("First", 0, 0, 0.5f, 0.5f);
  ASSERT_TRUE(SetLiveItemState(first, kLiveItemCreated));
  ASSERT_TRUE(SetLiveItemState(first, kLiveItemDeleted));
  std::vector<CLiveItem*> found;
  GetLiveItemsByState(found, kLiveItemAnyState, kLiveItemAnyKind);
  const CLiveItem* old = RecordOf(found, first);
  ASSERT_NE(old, nullptr);
  first->~TestItem();
  EXPECT_TRUE(old->freed);
  EXPECT_FALSE(SetLiveItemState(first, kLiveItemRefreshed));  // no living item there now

  NewLiveItemGeneration();
  auto* second = new (storage) TestItem(kItemText);
  struct Destroy {
    TestItem* item;
    ~Destroy() { item->~TestItem(); }
  } destroySecond{second};
  second->Init("Second", 0, 0, 0.5f, 0.5f);
  ASSERT_EQ(static_cast<CItem*>(second), static_cast<CItem*>(first));
  found.clear();
  GetLiveItemsByState(found, kLiveItemAnyState, kLiveItemAnyKind);
  // Older tests may have left freed records at this address too; one
  // record alone belongs to a living item there.
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](auto* r) { return r->item == second && !r->freed; }), 1);
  const CLiveItem* now = RecordOf(found, second);
  ASSERT_NE(now, nullptr);
  ASSERT_NE(now, old);
  EXPECT_EQ(now->kind, kItemText);
  EXPECT_EQ(now->state, 0);
  EXPECT_EQ(now->name, "");
  EXPECT_EQ(now->generation, GetLiveItemGeneration());
  EXPECT_FALSE(now->marked);

  // Changes to the new item reach its record only.
  ASSERT_TRUE(SetLiveItemState(second, kLiveItemCreated));
  EXPECT_EQ(now->name, "Second");
  EXPECT_EQ(now->state, kLiveItemCreated);
  EXPECT_EQ(old->name, "First");
  EXPECT_EQ(old->kind, kItemButton);
  EXPECT_EQ(old->state, kLiveItemDeleted);
  EXPECT_LT(old->generation, now->generation);

  // Queries by kind and generation tell the two apart.
  found.clear();
  GetLiveItemsByState(found, kLiveItemDeleted, kItemButton);
  EXPECT_NE(std::find(found.begin(), found.end(), old), found.end());
  EXPECT_EQ(std::find(found.begin(), found.end(), now), found.end());
  found.clear();
  GetLiveItemsSince(found, GetLiveItemGeneration(), kLiveItemAnyKind);
  EXPECT_NE(std::find(found.begin(), found.end(), now), found.end());
  EXPECT_EQ(std::find(found.begin(), found.end(), old), found.end());
}

TEST(WorldLiveItems, StateNames) {
  const std::pair<int32_t, const char*> cases[] = {{0, "Unknown state"},  {1, "Created"},  {2, "Destroyed"},
                                                   {3, "PreRefreshed"},   {4, "Refreshed"}, {5, "Deleted"},
                                                   {6, "Instable"},       {7, "Unknown state"}, {-1, "Unknown state"}};
  for (auto [state, name] : cases) EXPECT_STREQ(GetLiveItemStateName(state), name) << state;
}

}  // namespace
