// CInterface: the screen that lies over play. It owns a tree of widgets
// rooted in one container called "Root", turns the mouse into widget events
// for scripts, carries one dragged item across the screen, shows a hint text
// near the cursor, holds a small inventory of items, plays dialogue lines
// and shows the message box. The game derives every interface it uses from
// this class; the order of its virtual operations and what the base does in
// each are part of that contract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/screen.h"
#include "engine/world/widget.h"
#include "engine/world/world_host.h"

class CItem;
struct CColor32;

// The codes of OnWidgetEvent.
enum : int32_t {
  kWidgetDrop = 0,
  kWidgetEnter = 1,
  kWidgetLeave = 2,
  kWidgetClick = 3,
  kWidgetRelease = 4,
};

class CInterface : public CScreen {
 public:
  CInterface(int32_t width, int32_t height);
  ~CInterface() override;

  bool Load() override { return false; }
  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  void PreRefresh() override;
  void Refresh() override;
  void Rebuild() override {}
  bool PlayAnimSpriteNoTimeReset(const char*, const char*, int32_t) override { return false; }
  bool PlayAnimSprite(const char*, const char*, int32_t) override { return false; }
  int32_t StopAnimSprite(const char*) override { return 0; }
  bool PauseAnimSprite(const char*, bool) override { return false; }

  virtual bool PreCreate(const char* /*scriptFile*/) { return true; }
  virtual bool Create(const char* scriptFile);
  virtual bool PostCreate(const char* scriptFile);
  // Called by the core with one value once it has cleaned its music manager.
  virtual void OnMusicCleaned(int32_t) {}
  virtual void OnIdle() {}
  // Destroys the interface and creates it again from its script; false when
  // the creation fails.
  virtual bool Reload();
  virtual bool PlayDialog(const char* name, int32_t value, int32_t line, const CColor32* colour,
                          CSoundManagerEx* sounds);
  virtual bool PlayMultipleChoiceDialog(const char* name, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                        const CColor32* colour1, const CColor32* colour2);
  virtual void StopDialog();
  virtual bool IsDialogPlaying() { return m_dialogPlaying; }
  virtual void OnProposeSubjects() {}
  virtual void OnStartRetort() {}
  virtual bool AddItemByName(const char* name);
  virtual bool AddItem(CItem* item);
  virtual bool RemoveItem(const char* name);
  virtual void ClearItems() { m_inventory.clear(); }
  virtual CItem* FindItem(const char* name);
  // Walks the inventory; null past its end. One cursor shared by all interfaces.
  virtual const char* GetNextItemName(bool restart);
  virtual bool HasItem(CItem* item);
  // The item is about to be deleted: every entry of it leaves the
  // inventory and a drag of it ends. An item deleted without this call
  // leaves the same way: the inventory and the drag watch their items, and
  // what reads them drops the entries and the drag that lost theirs.
  void ForgetItem(const CItem* item) override;
  virtual CWidgetBase* Dragged(CItem* item);
  virtual CItem* GetDraggedItem();
  virtual void UndoDrag();
  virtual bool ShowBaseDoc(int32_t kind, int32_t id);
  virtual bool UpdateBaseDoc(int32_t /*ms*/) { return true; }
  virtual bool DrawBaseDoc() { return true; }
  virtual bool CloseBaseDoc();
  virtual const char* Command(const char* /*command*/, const char* /*argument*/) { return nullptr; }
  virtual void OnShowCursor(bool show);
  virtual void DrawHint();
  virtual void OnEvent3(int32_t, int32_t, int32_t) {}
  virtual bool OnSave() { return true; }
  virtual bool OnLoad() { return true; }
  virtual void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument);

  void SetRootEnabled(bool enabled);
  void SetScreenSize(int32_t width, int32_t height);
  void SetDecorSoundManager(CSoundManagerEx** link) { m_decorSounds = link; }
  void ClearDecorSoundManager(CSoundManagerEx** link) {
    if (m_decorSounds == link) m_decorSounds = nullptr;
  }
  CSoundManagerEx** GetDecorSoundManager() const { return m_decorSounds; }
  // Opens the message box (the text form sets hasText) and shows it over
  // the root; the panorama stops turning with the mouse meanwhile.
  void ShowMessageBox(const CMessageBoxRequest& request);
  void ShowMessageBoxText(const CMessageBoxRequest& request, const char* text);
  void CloseMessageBox();
  bool IsMessageBoxShown() const { return m_messageBoxShown; }
  // The interface whose tree shows the program's one message box; null
  // while no box shows. The box is modal for the whole game meanwhile.
  static CInterface* GetMessageBoxHolder();
  // Lets the scene's zones and sprites take the mouse again; while a box
  // shows they wait for it to close.
  static void EnableSceneInput();

  CWidgetBase* GetRoot() const { return m_root; }
  CWidgetBase* GetHoveredWidget() const { return m_hovered; }
  void ClearHoveredWidget() { m_hovered = nullptr; }
  // Null also once the dragged item went (the drag then ends).
  CWidgetBase* GetDraggedWidget() { return LiveDrag(); }
  CWidgetBase* GetDragSource() const { return m_dragSource; }
  CWidgetBase* GetHintWidget() const { return m_hint; }
  bool IsHintDue() const { return m_hintDue; }
  bool IsDocumentShown() const { return m_documentShown; }
  // The entries whose items are still there, in order.
  const std::vector<CWatch<CItem>>& GetInventory() { return Inventory(); }
  const char* GetDialogSoundName() const { return m_dialogSound; }
  void SetHintDelay(int32_t ms) { m_hintDelay = ms; }
  void SetHintWithoutItem(bool on) { m_hintWithoutItem = on; }
  void SetHintAboveCursor(bool on) { m_hintAboveCursor = on; }
  // The input-held byte: while set (or while the message box is shown)
  // the interface keeps the input, and the menu over it stands still.
  void SetInputHeld(bool on) { m_bInputHeld = on ? 1 : 0; }
  bool IsInputHeld() const { return m_bInputHeld != 0 || m_messageBoxShown; }
  // The centre-view flag that the game's option sets with the core's.
  void SetCenterView(bool on) { m_bCenterView = on ? 1 : 0; }
  bool IsCenterView() const { return m_bCenterView != 0; }
  int32_t GetScreenSpaceWidth() const { return m_spaceWidth; }
  int32_t GetScreenSpaceHeight() const { return m_spaceHeight; }

 protected:
  // Sends a widget event to the current scene's script (or to the
  // interface's own when there is no scene), then to the interface's own
  // when that differs.
  void SendEvent(const char* widget, const char* event, CItem* item, const char* text);
  // Sends the event to the scripts, then runs OnWidgetEvent with the code.
  // The scripts may reload the interface, delete the widget or close the
  // screen: false when the interface or the widget is gone afterwards, and
  // the caller then touches neither.
  bool Signal(CWidgetBase* widget, const char* event, CItem* item, const char* text, int32_t code,
              intptr_t argument);
  bool Leave(CWidgetBase* widget);
  void DeleteHint();
  void DropDragged();
  // The inventory without the entries of items deleted meanwhile, which
  // leave it as ForgetItem takes them out.
  std::vector<CWatch<CItem>>& Inventory();
  // The dragged widget; a drag whose item was deleted meanwhile ends first,
  // as ForgetItem ends it.
  CWidgetBase* LiveDrag();

  CWidgetBase* m_root = nullptr;  // owned
  // Widgets of the tree, watched: a script may delete any of them.
  CWatch<CWidgetBase> m_hovered;
  CWatch<CWidgetBase> m_leftPressed;
  CWatch<CWidgetBase> m_rightPressed;
  CSoundManagerEx** m_decorSounds = nullptr;
  // Items the interface shows and does not own, an item possibly more than
  // once (the game's inventory lists it as often as it is taken).
  std::vector<CWatch<CItem>> m_inventory;
  int32_t m_inventoryLimit = 8;
  int32_t m_hintDelay = 1000;
  int32_t m_hoverStart = 0;
  bool m_hintDue = false;
  CWidgetBase* m_hint = nullptr;  // owned
  CItem* m_hintText = nullptr;    // the hint widget's item, owned with it
  uint32_t m_hintTextColour = 0xFFFFFFFF;
  uint32_t m_hintBackground = 0x80000000;
  void SetMessageBoxShown(bool shown);
  bool m_messageBoxShown = false;
  // What the box found of the scene's zones and sprites, given back when it
  // goes.
  bool m_zonesBeforeBox = true;
  bool m_spritesBeforeBox = true;
  CWatch<CWidgetBase> m_messageBox;
  bool m_documentShown = false;
  int32_t m_documentKind = 0;
  int32_t m_documentId = 0;
  bool m_dialogPlaying = false;
  bool m_rootEnabled = true;
  char m_dialogSound[26] = {};
  // Owned; its item is a watched world item that the drag does not own.
  CWidgetBase* m_dragged = nullptr;
  CWatch<CWidgetBase> m_dragSource;
  std::string m_interfaceScript;
  bool m_hintWithoutItem = false;
  bool m_hintAboveCursor = false;
  uint8_t m_bInputHeld = 0;
  uint8_t m_bCenterView = 0;
  int32_t m_spaceWidth = 0;
  int32_t m_spaceHeight = 0;
  int32_t m_time = 0;  // the time of the current update
};
