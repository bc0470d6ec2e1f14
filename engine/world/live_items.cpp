#include "engine/world/live_items.h"

#include <deque>
#include <map>

#include "engine/world/item.h"

namespace {

// Set once the registry has been emptied at exit: an item destroyed later
// (by another static's destructor) must not reach the destroyed registry.
bool g_registryClosed = false;

struct Registry {
  // Every record ever made, in order of registration. A deque keeps the
  // pointers handed to callers valid while more items are recorded.
  std::deque<CLiveItem> records;
  // The records of the items alive now, by address. An item leaves this map
  // when its destructor runs, so that a new item given the same storage is
  // never taken for the old one; its record stays in `records`.
  std::map<const CItem*, CLiveItem*> alive;
  int32_t generation = 0;

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() { g_registryClosed = true; }
};

Registry* Live() {
  if (g_registryClosed) return nullptr;
  static Registry registry;
  return &registry;
}

CLiveItem* RecordOf(const CItem* item) {
  Registry* live = Live();
  if (!live) return nullptr;
  auto it = live->alive.find(item);
  return it == live->alive.end() ? nullptr : it->second;
}

bool KindMatches(const CLiveItem& r, int32_t kind) { return kind == kLiveItemAnyKind || r.kind == kind; }
bool StateMatches(const CLiveItem& r, int32_t state) { return state == kLiveItemAnyState || r.state == state; }

template <typename Pred>
int32_t Collect(std::vector<CLiveItem*>& out, Pred pred) {
  if (Registry* live = Live()) {
    for (CLiveItem& record : live->records) {
      if (pred(record)) out.push_back(&record);
    }
  }
  return static_cast<int32_t>(out.size());
}

}  // namespace

void RegisterLiveItem(CItem* item) {
  Registry* live = Live();
  if (!item || !live || live->alive.count(item)) return;
  CLiveItem& record = live->records.emplace_back();
  record.item = item;
  record.name = item->GetName();
  record.kind = item->GetKind();
  record.generation = live->generation;
  live->alive.emplace(item, &record);
}

void RetireLiveItem(CItem* item) {
  Registry* live = Live();
  if (!live) return;
  auto it = live->alive.find(item);
  if (it == live->alive.end()) return;
  it->second->freed = true;
  live->alive.erase(it);
}

bool SetLiveItemState(CItem* item, int32_t state) {
  CLiveItem* record = RecordOf(item);
  if (!record) return false;
  if (state == kLiveItemCreated) record->name = item->GetName();
  record->state = state;
  record->marked = true;
  return true;
}

void NewLiveItemGeneration() {
  Registry* live = Live();
  if (!live) return;
  ++live->generation;
  for (CLiveItem& record : live->records) record.marked = false;
}

int32_t GetLiveItemGeneration() {
  const Registry* live = Live();
  return live ? live->generation : 0;
}

void UnmarkLiveItems(int32_t state, int32_t kind) {
  std::vector<CLiveItem*> matching;
  GetLiveItemsByState(matching, state, kind);
  for (CLiveItem* record : matching) record->marked = false;
}

int32_t GetLiveItemsByState(std::vector<CLiveItem*>& out, int32_t state, int32_t kind) {
  return Collect(out, [&](const CLiveItem& r) { return StateMatches(r, state) && KindMatches(r, kind); });
}

int32_t GetMarkedLiveItems(std::vector<CLiveItem*>& out, int32_t kind) {
  return Collect(out, [&](const CLiveItem& r) { return r.marked && KindMatches(r, kind); });
}

int32_t GetUnmarkedLiveItems(std::vector<CLiveItem*>& out, int32_t kind) {
  return Collect(out, [&](const CLiveItem& r) { return !r.marked && KindMatches(r, kind); });
}

int32_t GetLiveItemsSince(std::vector<CLiveItem*>& out, int32_t generation, int32_t kind) {
  return Collect(out, [&](const CLiveItem& r) { return r.generation >= generation && KindMatches(r, kind); });
}

const char* GetLiveItemStateName(int32_t state) {
  switch (state) {
    case kLiveItemCreated: return "Created";
    case kLiveItemDestroyed: return "Destroyed";
    case kLiveItemPreRefreshed: return "PreRefreshed";
    case kLiveItemRefreshed: return "Refreshed";
    case kLiveItemDeleted: return "Deleted";
    case kLiveItemInstable: return "Instable";
    default: return "Unknown state";
  }
}
