// The object in hand's picture, the root interface's object operations on
// the workshop state, and the workshop's registration.
#include <cstring>

#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "game/core/game_core.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_interface.h"
#include "game/interface/atelier_internal.h"
#include "game/interface/atelier_state.h"
#include "game/interface/workshop_link.h"

using atelier::Root;

namespace {

// The picture of the object in hand (owned) and the one whose description
// the workshop last showed (not owned, watched).
CSprItem* g_heldSprite = nullptr;
CWatch<CSprItem> g_lastDescribed;

// Pointer offset of the carried picture: 50 pixels of the 1024 x 768 space.
constexpr float kCursorOffsetX = 50.0f / 1024.0f;
constexpr float kCursorOffsetY = 50.0f / 768.0f;

// A picture of the object from its sprite file, for the 800 x 600 space of
// the objects' pictures; null when the file cannot be read.
CSprItem* LoadObjectSprite(const std::string& name, const std::string& file) {
  auto* sprite = new CSprItem();
  if (file.empty() || !sprite->Create(name.c_str(), file.c_str(), -1, 0.0f, 0.0f, 800, 600, false, false)) {
    delete sprite;
    return nullptr;
  }
  return sprite;
}

CSprItem* RuntimeItem(const std::string& name) {
  CCore* core = GetCore();
  return core && !name.empty() ? dynamic_cast<CSprItem*>(core->FindItem(name.c_str())) : nullptr;
}

// A copy of the run-time item of that name at its own position.
CSprItem* CloneRuntimeItem(const std::string& name, const char* cloneName) {
  CSprItem* item = RuntimeItem(name);
  return item ? item->Clone(cloneName, item->GetX(), item->GetY()) : nullptr;
}

// The root no longer shows the picture, the pointer no longer carries it.
void LetGoOfPicture() {
  if (CGameInterface* root = Root()) root->SetHeldObject(nullptr, false);
  DeleteHeldObjectSprite();
  if (CCore* core = GetCore()) core->DetachCursorItems();
}

// Keeps the picture in step with the object in hand when the state changes
// it behind the workshop's back (root commands, a loaded game).
class CHandPicture : public IAtelierListener {
 public:
  void OnHandDropped() override { LetGoOfPicture(); }
  void OnHandRenamed() override {
    const std::string& name = GetAtelierState().GetObjectInHand().name;
    CCore* core = GetCore();
    const bool carried = core && core->GetAttachedCursorItem();
    DeleteHeldObjectSprite();
    g_heldSprite = CloneRuntimeItem(name, name.c_str());
    if (g_heldSprite) GetAtelierState().TakeInHand(GetAtelierState().GetObjectInHand(), g_heldSprite->GetPath());
    if (CGameInterface* root = Root()) root->SetHeldObject(g_heldSprite, false);
    if (carried && g_heldSprite) AttachSpriteToCursor(g_heldSprite);
  }
  void OnHandLoaded() override {
    const CAtelierState& state = GetAtelierState();
    DeleteHeldObjectSprite();
    g_heldSprite = LoadObjectSprite(state.GetObjectInHand().name, state.GetHeldSpriteFile());
    if (CGameInterface* root = Root()) {
      root->SetHeldObject(nullptr, false);
      root->SetHeldObject(g_heldSprite, false);
    }
  }
};

CHandPicture g_handPicture;

// The root interface's object commands, answered by the workshop state.
class CAtelierLink : public CWorkshopLink {
 public:
  void ResetInventory() override { ResetWorkshop(); }
  void ReleaseObjectInHand() override {
    if (g_heldSprite) atelier::DropHeldObject();
    if (CCore* core = GetCore()) core->DetachCursorItems();
  }
  CItem* AddObject(const std::string& name, int32_t /*cell*/) override {
    GetAtelierState().AddObjectToStorage(name, NextUniqueId());
    CCore* core = GetCore();
    return core ? core->FindItem(name.c_str()) : nullptr;
  }
  bool RemoveObject(const std::string& name, bool one, bool /*keepInHand*/) override {
    return GetAtelierState().RemoveObjectFromWorkshop(name, one, nullptr);
  }
  bool SetObjInvInHand(const std::string& name) override {
    // Out of the workshop, into the hand.
    atelier::ReturnHeldObjectToStorage();
    GetAtelierState().RemoveObjectFromWorkshop(name, true, nullptr);
    return TakeInHand(name);
  }
  bool SetObjInHand(const std::string& name) override { return TakeInHand(name); }
  bool ChangeObject(const std::string& from, const std::string& to) override {
    return GetAtelierState().ReplaceObjectEverywhere(from, to);
  }
  int32_t CountObject(const std::string& name) override { return GetAtelierState().CountObjectInWorkshop(name); }
  bool IsObjectPresent(const std::string& name, bool /*withHand*/) override {
    return GetAtelierState().IsObjectInWorkshop(name);
  }
  bool HasDraggedItem() override { return GetAtelierState().HasObjectInHand(); }
  std::string GetDraggedItemName() override { return GetAtelierState().GetObjectInHand().name; }
  void PutBackDraggedItem() override { atelier::ReturnHeldObjectToStorage(); }
  void DropDraggedItem() override { atelier::DropHeldObject(); }

 private:
  // The object in hand becomes {name, -1, now} with the picture of the root
  // interface's item of that name.
  static bool TakeInHand(const std::string& name) {
    atelier::ReturnHeldObjectToStorage();
    CGameInterface* root = Root();
    CItem* item = root ? root->FindItem(name.c_str()) : nullptr;
    auto* sprite = dynamic_cast<CSprItem*>(item);
    // Without an item of the root's, the picture of the run-time item.
    const std::string file = sprite ? sprite->GetPath() : ObjectPictureFile(name);
    GetAtelierState().TakeInHand(CObjectEntry(name, ObjectClockNow(), -1), file);
    g_heldSprite = LoadObjectSprite(name, file);
    if (root) root->SetHeldObject(g_heldSprite, false);
    return true;
  }
};

CAtelierLink g_link;

// The root interface's questions about the notebook.
class CAtelierNotebookLink : public CNotebookLink {
 public:
  int32_t GetThemeState() override { return GetAtelierBooks().GetJournalPageVar(5, "nThemeEtat"); }
  void CloseBooks() override { GetAtelierBooks().CloseAll(); }
  void SetJournalSpread(int32_t spread) override {
    if (!GetAtelierBooks().IsOpen(CAtelierBooks::kJournal))
      GetAtelierBooks().SetCurrentSpread(CAtelierBooks::kJournal, spread);
  }
};

CAtelierNotebookLink g_notebookLink;

}  // namespace

CSprItem* GetHeldObjectSprite() { return g_heldSprite; }

void SetHeldObjectSprite(CSprItem* sprite) {
  if (sprite != g_heldSprite) DeleteHeldObjectSprite();
  g_heldSprite = sprite;
}

CSprItem* GetLastDescribedSprite() { return g_lastDescribed; }
void SetLastDescribedSprite(CSprItem* sprite) { g_lastDescribed = sprite; }

void DeleteHeldObjectSprite() {
  if (!g_heldSprite) return;
  // Nothing may keep showing the picture: the root's in-hand frame, nor
  // the copy on the pointer, which shares its loaded sprite.
  CGameInterface* root = Root();
  if (root && root->GetHeldObject() == g_heldSprite) root->SetHeldObject(nullptr, false);
  if (CCore* core = GetCore()) core->DetachCursorItems();
  delete g_heldSprite;
  g_heldSprite = nullptr;
  g_lastDescribed = nullptr;
}

void AttachSpriteToCursor(CSprItem* item) {
  CCore* core = GetCore();
  if (!core || !item) return;
  CSprItem* copy = item->Clone("MouseLink", item->GetX(), item->GetY());
  if (!copy) return;
  core->Cursor(CAtelierInterface::kCursorCustom, "spr\\c_atelier.spr");
  if (copy->GetFrameCount() > 0) copy->SetFrame(0);
  copy->Animate(false);
  core->AttachItemToCursor(copy, kCursorOffsetX, kCursorOffsetY);
  core->SetCursorOnTop(true);
}

CSprItem* MakeObjectSprite(const std::string& name, const std::string& file) { return LoadObjectSprite(name, file); }

CSprItem* CloneObjectItem(const std::string& name, const char* cloneName) { return CloneRuntimeItem(name, cloneName); }

std::string ObjectPictureFile(const std::string& name) {
  CSprItem* item = RuntimeItem(name);
  return item ? item->GetPath() : std::string();
}

namespace atelier {

void ReturnHeldObjectToStorage() {
  if (!GetAtelierState().ReturnHeldObjectToStorage()) return;
  LetGoOfPicture();
}

bool DropHeldObject() {
  CAtelierState& state = GetAtelierState();
  if (!state.HasObjectInHand()) return false;
  state.ClearHand();
  LetGoOfPicture();
  return true;
}

}  // namespace atelier

void ResetWorkshop() {
  CAtelierState& state = GetAtelierState();
  DeleteHeldObjectSprite();
  state.Reset();
  state.SetHandListener(&g_handPicture);
  // The books are made with the first root interface, not at program start.
  InstallNotebookBooks();
  GetAtelierBooks().ResetAll();
}

void RegisterAtelier() {
  RegisterGameScreen("Atelier", []() -> CScreen* { return new (std::nothrow) CAtelierModule(); });
  InstallWorkshopChunk();
  SetWorkshopLink(&g_link);
  SetNotebookLink(&g_notebookLink);
  atelier::InstallNotebookHost();
  GetAtelierState().SetHandListener(&g_handPicture);
}
