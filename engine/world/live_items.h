// The live-item registry: a process-wide record of every item that has been
// constructed, for following items through their life across display
// resets. Each item enters it from its constructor with its kind and the
// current generation; diagnostic code can then ask which items are in a
// given state, of a given kind, newer than a generation, or marked since the
// last generation. Records are never removed while the process runs: an
// item's destructor retires its record, which keeps what it held and stays
// listed, while the address becomes free for a new item and its own record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CItem;

// The moments of an item's life.
enum : int32_t {
  kLiveItemCreated = 1,
  kLiveItemDestroyed = 2,
  kLiveItemPreRefreshed = 3,
  kLiveItemRefreshed = 4,
  kLiveItemDeleted = 5,
  kLiveItemInstable = 6,
  kLiveItemAnyState = 7,  // in queries: every state
  kLiveItemAnyKind = 23,  // in queries: every kind (one past the last kind)
};

// One record; it begins with the item pointer. The item may be gone: the
// record outlives it and is only ever read, never followed by the registry.
// Once `freed` is set the pointer is only the address the item had, which a
// newer item (with a record of its own) may now occupy.
struct CLiveItem {
  CItem* item = nullptr;
  std::string name;  // the item's name at registration or at "Created"
  int32_t kind = 0;
  int32_t state = 0;
  int32_t generation = 0;
  bool marked = false;
  bool freed = false;  // the item's destructor has run
};

// Records an item once (a second registration of a living item keeps the
// first record); a null item is ignored. The name and kind are taken from
// the item as it stands.
void RegisterLiveItem(CItem* item);
// Called by the item's destructor: the record stays as it is, marked freed,
// and is no longer found by the item's address.
void RetireLiveItem(CItem* item);
// False when the item is not recorded (or has been destroyed). "Created"
// takes a fresh copy of the item's name; the record takes the state and is
// marked.
bool SetLiveItemState(CItem* item, int32_t state);
// The generation counter grows by one and every record loses its mark.
void NewLiveItemGeneration();
int32_t GetLiveItemGeneration();
void UnmarkLiveItems(int32_t state, int32_t kind);
// Each appends the matching records and answers the vector's size.
int32_t GetLiveItemsByState(std::vector<CLiveItem*>& out, int32_t state, int32_t kind);
int32_t GetMarkedLiveItems(std::vector<CLiveItem*>& out, int32_t kind);
int32_t GetUnmarkedLiveItems(std::vector<CLiveItem*>& out, int32_t kind);
int32_t GetLiveItemsSince(std::vector<CLiveItem*>& out, int32_t generation, int32_t kind);
const char* GetLiveItemStateName(int32_t state);
