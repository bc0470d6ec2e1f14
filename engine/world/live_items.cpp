#include "engine/world/live_items.h"

#include <map>
#include <memory>

#include "engine/world/item.h"

namespace {

struct Registry {
  // Keyed by address; records are held by pointer so that the pointers
  // handed to callers stay valid while more items are recorded.
  std::map<const CItem*, std::unique_ptr<CLiveItem>> records;
  int32_t generation = 0;
};

Registry& Live() {
  static Registry registry;
  return registry;
}

bool KindMatches(const CLiveItem& r, int32_t kind) { return kind == kLiveItemAnyKind || r.kind == kind; }
bool StateMatches(const CLiveItem& r, int32_t state) { return state == kLiveItemAnyState || r.state == state; }

template <typename Pred>
int32_t Collect(std::vector<CLiveItem*>& out, Pred pred) {
  for (auto& [key, record] : Live().records) {
    if (pred(*record)) out.push_back(record.get());
  }
  return static_cast<int32_t>(out.size());
}

}  // namespace

void RegisterLiveItem(CItem* item) {
  if (!item) return;
  Registry& live = Live();
  if (live.records.count(item)) return;
  auto record = std::make_unique<CLiveItem>();
  record->item = item;
  record->name = item->GetName();
  record->kind = item->GetKind();
  record->generation = live.generation;
  live.records.emplace(item, std::move(record));
}

bool SetLiveItemState(CItem* item, int32_t state) {
  auto it = Live().records.find(item);
  if (it == Live().records.end()) return false;
  CLiveItem& record = *it->second;
  if (state == kLiveItemCreated) record.name = item->GetName();
  record.state = state;
  record.marked = true;
  return true;
}

void NewLiveItemGeneration() {
  Registry& live = Live();
  ++live.generation;
  for (auto& [key, record] : live.records) record->marked = false;
}

int32_t GetLiveItemGeneration() { return Live().generation; }

void UnmarkLiveItems(int32_t state, int32_t kind) {
  for (auto& [key, record] : Live().records) {
    if (StateMatches(*record, state) && KindMatches(*record, kind)) record->marked = false;
  }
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
