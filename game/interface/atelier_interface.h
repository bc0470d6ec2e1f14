// The workshop: the inventory screen of play. It opens over the current
// scene as the screen module "Atelier" and shows the inventory pages, the
// storage pile, the bin, the root interface's tool box, the avatar, the
// score, the zoom view of one object and the notebook's tabs. The objects
// themselves live in the workshop state (atelier_state.h) for the whole
// program; this screen shows them and routes the mouse to them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/world/interface.h"
#include "engine/world/screen.h"
#include "game/core/object_entry.h"
#include "game/interface/game_interface.h"

class CCombiManager;
class CJpegItem;
class CSprItem;
class CWidget;
class CWidgetContainer;

class CAtelierInterface : public CInterface {
 public:
  // Cursor kinds of the workshop.
  static constexpr int32_t kCursorNormal = 8;
  static constexpr int32_t kCursorTake = 10;
  static constexpr int32_t kCursorCustom = 15;
  static constexpr int32_t kCursorAction = 3;
  static constexpr int32_t kCursorNoAction = 4;
  // A combination in the zoom view keeps the workshop busy this long.
  static constexpr uint32_t kBusyMs = 2000;

  CAtelierInterface(int32_t width, int32_t height);
  ~CAtelierInterface() override;

  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  bool Create(const char* scriptFile) override;
  bool PlayDialog(const char*, int32_t, int32_t, const CColor32*, CSoundManagerEx*) override { return false; }
  void StopDialog() override;
  const char* Command(const char* command, const char* argument) override { return ExecuteCommand(command, argument); }
  void OnShowCursor(bool show) override { SetCursorVisible(show); }
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override;

  const char* ExecuteCommand(const char* command, const char* argument);
  void SetCursorVisible(bool visible) { m_notBusy = visible; }
  void SetPreviousInterface(CInterface* previous) { m_previous = previous; }

  // ---- Inventory pages and storage -------------------------------------------------
  void BuildPageTabs();
  void BuildInventoryCells(int32_t page);
  void DestroyInventoryCells();
  void RefreshStorageWindows();
  void StoreAll();
  void OnPageTabClick(CWidget* window);

  // ---- Zoom view, avatar, score, tool box --------------------------------------------
  void OpenZoom(int32_t page, int32_t column, int32_t row);
  void CloseZoom();
  void ZoomPrevious() { ZoomStep(false); }
  void ZoomNext() { ZoomStep(true); }
  bool DisplayAvatar(const std::string& piece, int32_t value);
  void DisplayScore(int32_t number);
  void UpdateZoomAndToolBox(uint32_t ms);

  // ---- Tools, bin, books --------------------------------------------------------------
  void OnToolClick(CWidget* window, bool keepCursorItems);
  void OnBinRelease();
  void OnQuit();
  void OnBookWindowClick(CWidget* window);
  void UpdateBookPreviousNext();
  void UpdateBookTabs(int32_t currentTab);
  void UpdateNotebookAvailability();

  // ---- State seen by tests and scripts ---------------------------------------------------
  bool IsZoomOpen() const { return m_zoomOpen; }
  int32_t GetZoomPage() const { return m_zoomPage; }
  int32_t GetPendingCombination() const { return m_pendingCombination; }
  const CObjectEntry& GetZoomedStorageObject() const { return m_zoomedStorage; }
  int32_t GetCursorKind() const { return m_cursorKind; }
  bool IsNotBusy() const { return m_notBusy; }
  int32_t GetCurrentTool() const { return m_currentTool; }
  int32_t GetPendingVoiceLine() const { return m_voiceLine; }
  CWidget* FindWindow(const char* name) const;
  // A removal in the state reaches the windows of the open screen.
  void EmptyCellWindow(int32_t column, int32_t row);
  void EmptyStorageWindow(size_t position);
  CWidgetContainer* GetRootContainer() const;

 private:
  // Event routing.
  void OnHover(CWidget* window, bool entering);
  void OnRightClick();
  void OnLeftClick(CWidget* window);
  void OnLeftRelease(CWidget* window);
  // Inventory handlers.
  void OnCellObjectClick(CWidget* window);
  void OnEmptyCellClick(CWidget* window);
  void OnStorageObjectClick(CWidget* window);
  void OnEmptyStorageClick();
  void OnCellObjectHover(CWidget* window, bool entering);
  void OnPageTabHover(CWidget* window, bool entering);
  void OnStorageHover(bool entering);
  // The zoom view's object clicked: the combination.
  void OnZoomObjectClick();
  void OnZoomHover(CWidget* window, bool entering);
  void OnZoomClick(CWidget* window);
  void OnBookWindowHover(CWidget* window, bool entering);
  // The heads-up windows go back to the root before the menu opens; they
  // are taken over again two frames after the workshop is current again.
  void PrepareMenuSwitch();
  void OnToolHover(CWidget* window, bool entering);
  void OnDropZoneHover(bool entering);
  void ZoomStep(bool forward);
  // The object the zoom view shows.
  const CObjectEntry& ZoomedObject() const;
  // Puts a cell's window in step with the state: object picture or empty.
  void FillCellWindow(CWidget* window, int32_t column, int32_t row, bool withItem);
  CWidget* CellWindow(int32_t column, int32_t row) const;
  // Takes the object of a cell or the storage into the hand.
  void TakeIntoHand(const CObjectEntry& entry, CWidget* from);
  // The closing steps of the notebook (right click, quit, close button).
  // This and PutBackTool run scripts (the books' pages, the tool's sound),
  // which may end the workshop when a script's command called it from
  // outside the frame's screen code: false when it went.
  bool CloseNotebook();
  bool PutBackTool();
  void ApplyToolBox();
  void TakeHudOver();
  // Unlocks the panorama that Create locked, once.
  void ReleaseWarp();
  void CreateWorkshopBackground();
  void SetCursorByName(const char* name);
  CWidget* AddWindow(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t textId, bool drawn,
                     bool enabled, bool front = false);
  CWidget* AddSpriteWindow(const char* name, const char* item, const char* file, int32_t x, int32_t y, int32_t w,
                           int32_t h, int32_t textId, bool drawn, bool enabled);
  CWidget* AddButtonWindow(const char* name, const char* item, const char* file, int32_t x, int32_t y, int32_t w,
                           int32_t h, int32_t textId, bool drawn, bool enabled, bool front = false);
  CWidget* CreateBookTabButton(const char* button, const char* file, const char* window);
  void ShowWindow(CWidget* window, bool drawn, bool enabled);

  // The interface active below the workshop (the root one), watched.
  CWatch<CInterface> m_previous;
  bool m_backgroundBuilt = false;
  bool m_pageTabsBuilt = false;
  // Made here but a run-time item of the core's, which a script may delete.
  CWatch<CJpegItem> m_background;
  // The windows below are children of the root, which owns them.
  CWidget* m_menu = nullptr;
  CWidget* m_quit = nullptr;
  CWidget* m_storageTop = nullptr;
  CWidget* m_storeAll = nullptr;
  CWidget* m_bin = nullptr;
  int32_t m_currentTool = 0;
  int32_t m_toolBoxState = 0;
  uint32_t m_toolBoxStart = 0;
  bool m_toolsDimmed = false;
  CWidget* m_zoomBase = nullptr;
  CWidget* m_zoomInteraction = nullptr;
  CWidget* m_zoomPrevious = nullptr;
  CWidget* m_zoomNext = nullptr;
  CWidget* m_zoomQuit = nullptr;
  CWidget* m_zoomObject = nullptr;
  bool m_zoomOpen = false;
  int32_t m_zoomPage = -1;
  int32_t m_zoomColumn = -1;
  int32_t m_zoomRow = -1;
  int32_t m_pendingCombination = -1;
  CObjectEntry m_zoomedStorage;
  uint32_t m_busyStart = 0xFFFFFFFFu;
  CWidget* m_avatar[12] = {};
  CWidget* m_score[4] = {};
  CWidget* m_bookFond = nullptr;
  CWidget* m_bookTabs[5] = {};
  CWidget* m_bookPrevious = nullptr;
  CWidget* m_bookNext = nullptr;
  CWidget* m_bookClose = nullptr;
  CWidget* m_dropCarnet = nullptr;
  CWidget* m_pageTabs[3] = {};
  CWidget* m_cells[4][4] = {};
  CWidget* m_storageWindows[4] = {};
  HudState m_hud{};
  int32_t m_hudCountdown = 0;
  int32_t m_cursorKind = kCursorNormal;
  bool m_notBusy = true;
  int32_t m_voiceLine = -1;
  std::string m_voiceSpeaker;
  bool m_quitRequest = false;
  int32_t m_savedSfxVolume = 0;
  // Set while this screen keeps the panorama locked.
  bool m_warpLocked = false;
};

// The screen module "Atelier": opens the workshop interface over the root
// interface and gives the root back when it is stopped.
class CAtelierModule : public CScreen {
 public:
  CAtelierModule() = default;
  ~CAtelierModule() override;
  bool Load() override;
  // Gives the root interface back; the destructor runs it.
  void Unload();
  CAtelierInterface* GetInterface() const { return m_interface; }

 private:
  // The interface that was active at Load, watched; the workshop's own is
  // owned.
  CWatch<CInterface> m_previous;
  CAtelierInterface* m_interface = nullptr;
};

// ---- The object in hand's picture (unit-level, for the whole program) ----------------------
// The picture of the object in hand, null when nothing is held.
CSprItem* GetHeldObjectSprite();
// Carries a "MouseLink" copy of the item with the pointer (cursor kind 15).
void AttachSpriteToCursor(CSprItem* item);
// Deletes the picture of the object in hand and forgets it.
void DeleteHeldObjectSprite();
// Replaces the picture of the object in hand (the old one is deleted).
void SetHeldObjectSprite(CSprItem* sprite);
// The picture whose description the workshop showed last (not owned).
CSprItem* GetLastDescribedSprite();
void SetLastDescribedSprite(CSprItem* sprite);
// A picture of an object from its sprite file (800 x 600 space); null when
// the file cannot be read.
CSprItem* MakeObjectSprite(const std::string& name, const std::string& file);
// A copy of the core's run-time item of the object, at that item's
// position; null when there is no such item.
CSprItem* CloneObjectItem(const std::string& name, const char* cloneName);
// The sprite file of the object's run-time item; "" when there is none.
std::string ObjectPictureFile(const std::string& name);
// The root interface's object operations, answered by the workshop state:
// installed by the root interface's creation (ResetWorkshop).
void ResetWorkshop();
// The screen maker and the save chunk; called once by the program (and by
// tests) before play.
void RegisterAtelier();
// The player character's two-letter speaker code (refusal lines).
inline constexpr const char* kPlayerSpeaker = "PL";
