// The orders in which scripts cache, enter, leave and flush a scene whose
// file holds two records of one name for each kind of item, each ending with
// a leave and the unload of every level; and the check that no two records
// of the scene hold one item. Played on a running core by the scene tests of
// each kind of scene (panorama, fixed view), under the sanitizers: an item
// deleted twice or read after its deletion stops the test program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/world/item.h"
#include "engine/world/scene.h"

namespace scene_cache_orders {

// Steps: 'T' enter the scene of twin records ("Twins"), 'O' enter the other scene,
// 'C' and 'F' cache and flush the twins' scene (from wherever the player
// is), 'U' unload every level.
struct Order {
  const char* what;
  const char* steps;
};

inline const std::vector<Order>& Orders() {
  static const std::vector<Order> orders = {
      {"cached while current, left, entered again, flushed while current, left", "TCOTFOU"},
      {"the same, then cached again, left and entered again", "TCOTFCOTOU"},
      {"cached from another scene, entered, left, entered again, flushed while current", "OCTOTFOU"},
      {"cached and flushed from another scene", "OCTOFTOU"},
  };
  return orders;
}

// Every record of the scene that holds an item holds one no other record
// holds; `expected` is the number of records that must hold one.
inline void ExpectOwnItems(const CScene& scene, size_t expected) {
  std::set<const CItem*> held;
  size_t holding = 0;
  for (const CItemRecord* record : scene.GetItemRecords()) {
    if (!record->item) continue;
    ++holding;
    EXPECT_TRUE(held.insert(record->item).second) << "two records hold the item of \"" << record->name << "\"";
  }
  EXPECT_EQ(holding, expected);
}

// Plays each order on the core: `enter` changes to a scene ("Twins", the
// scene of twin records, or `other`), `run` runs a chunk of script, and the
// twins' scene must have `records` records holding an item each.
template <class Core>
void Play(Core& core, const char* other, size_t records, const std::function<void(const char*)>& enter,
          const std::function<void(const std::string&)>& run) {
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.what);
    for (const char* s = order.steps; *s; ++s) {
      switch (*s) {
        case 'T':
          enter("Twins");
          if (::testing::Test::HasFatalFailure()) return;
          ExpectOwnItems(*core.GetCurScenePtr(), records);
          break;
        case 'O':
          enter(other);
          break;
        case 'C':
          run("CacheScene('Twins')");
          break;
        case 'F':
          run("FlushScene('Twins')");
          break;
        case 'U':
          run("DestroyAllLevel()");
          core.RunFrames(3);
          ASSERT_EQ(core.GetCurLevel(), nullptr);
          break;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(CScene::ItemCache().empty()) << "an entry outlived its level";
  }
}

}  // namespace scene_cache_orders
