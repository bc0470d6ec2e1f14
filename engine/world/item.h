// CItem: the base of everything a screen shows and the mouse can reach.
// It holds what every item shares (name, position and size as fractions of
// the screen, the rectangle derived from them, visible and enabled flags,
// the script that receives its notifications, a kind number) and the
// virtual operations that screens, scenes, pages and the interface call on
// any item without knowing its type.
//
// Beside it lives the registry of item loaders: each item type that can
// appear in a scene file is registered under its class name with three
// callbacks. CItem::Create reads one item record and lets the type's Loader
// read its own data; the scene later builds the live item with the Creater
// and frees the loaded data with the Destroyer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/watch.h"
#include "engine/render/surface.h"

class CRecordReader;
class CScene;

// The kind numbers fixed by each subclass.
enum : int32_t {
  kItemButton = 0,
  kItemButton2 = 1,
  kItemFlare = 2,
  kItemJpeg = 3,
  kItemKeyboardReceiver = 4,
  kItemLinkText = 5,
  kItemListBox = 6,
  kItemSave = 7,
  kItemScroll = 8,
  kItemSlider = 9,
  kItemSprite = 10,
  kItemSpw = 11,
  kItemText = 12,
  kItemTga = 13,
  kItemVerticalSlider = 14,
  kItemVideo = 15,
  kItemView = 16,
  kItemWarp = 17,
  kItemZone = 18,
  kItemFixedView = 19,
  kItem3D = 20,
  kItemHorizontalSlider = 21,
  kItemTextList = 22,
};

class CItem;

using ItemLoaderFn = bool (*)(int32_t file, void** data);
using ItemCreaterFn = CItem* (*)(void* data, CScene* owner);
using ItemDestroyerFn = void (*)(void* data, CScene* owner);

// What the reader keeps for one item of a scene file. The scene loader owns
// it; the data belongs to the type's Loader until its Destroyer frees it.
struct CItemRecord {
  std::string name;
  ItemCreaterFn creater = nullptr;
  void* data = nullptr;
  int32_t dataSize = 0;
  std::string typeName;
  CItem* item = nullptr;
};

// Whatever keeps an item it does not own keeps a CWatch<CItem> (or of a
// subclass): the item's destruction clears it, whichever path deletes it.
class CItem : public CWatchTarget {
 public:
  explicit CItem(int32_t kind);
  virtual ~CItem();
  CItem(const CItem&) = delete;
  CItem& operator=(const CItem&) = delete;

  virtual bool Init(const char* name, float x, float y, float width, float height);
  virtual void Release();
  virtual void OnPaint() {}
  virtual void Hook() {}
  // Answers the time of the previous update (the given time on the first).
  virtual int32_t Update(int32_t ms);
  // Screen fractions; edges included; never for a hidden or disabled item.
  virtual bool IsInside(float x, float y);
  virtual void PrePaint() {}
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float width, float height);
  virtual float GetX() { return m_x; }
  virtual float GetY() { return m_y; }
  virtual float GetW() { return m_width; }
  virtual float GetH() { return m_height; }
  virtual float GetMaxW() { return GetW(); }
  virtual float GetMaxH() { return GetH(); }
  virtual void PreRefresh() {}
  virtual void Refresh() {}
  virtual void SetVisible(bool visible) { m_visible = visible; }
  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }

  void SetScriptHandle(int32_t handle) { m_scriptHandle = handle; }
  int32_t GetScriptHandle() const { return m_scriptHandle; }
  void SetNotify(bool on, void* data) {
    m_notify = on;
    m_userData = data;
  }
  bool GetNotify() const { return m_notify; }
  void* GetUserData() const { return m_userData; }
  // Queues a deferred action for the item's script when notifications are
  // on; it reaches the script at the next frame.
  void PostNotify(const char* event, void* data, int32_t value);

  const std::string& GetName() const { return m_name; }
  int32_t GetKind() const { return m_kind; }
  bool IsVisible() const { return m_visible; }
  bool IsEnabled() const { return m_enabled; }
  float GetLeft() const { return m_left; }
  float GetRight() const { return m_right; }
  float GetTop() const { return m_top; }
  float GetBottom() const { return m_bottom; }
  int32_t GetLastUpdateTime() const { return m_lastUpdate; }
  int32_t GetElapsedTime() const { return m_elapsed; }
  Halvane::CSurface* GetTargetSurface() const { return m_surface; }
  void SetTargetSurface(Halvane::CSurface* surface) { m_surface = surface; }

  int32_t GetShortDescription() const { return m_shortDescription; }
  int32_t GetLongDescription() const { return m_longDescription; }
  int32_t GetThirdDescription() const { return m_thirdDescription; }
  void SetShortDescription(int32_t id) { m_shortDescription = id; }
  void SetLongDescription(int32_t id) { m_longDescription = id; }
  void SetThirdDescription(int32_t id) { m_thirdDescription = id; }

  // A fraction of a screen size in pixels: the integer part of
  // fraction x size + 0.5.
  static int32_t ToPixels(float fraction, int32_t size);
  // A number of pixels cut to its integer part, kept within 32 bits: the
  // nearest end for a number beyond one (the lowest for NaN).
  static int32_t ClampPixels(double pixels);
  static const char* GetKindName(int32_t kind);

  // The loader registry.
  static bool AddLoader(const char* typeName, ItemLoaderFn loader, ItemCreaterFn creater, ItemDestroyerFn destroyer,
                        int32_t recordSize);
  // Reads one item record from the file's current position. The reader
  // continues at the end of the data the record announces, whatever its
  // loader read; a loader that read another amount fails the record. A cut
  // record marks the reader failed.
  static bool Create(int32_t file, CItemRecord* record);
  static bool Create(CRecordReader& reader, CItemRecord* record);
  static void Destroyer(const char* typeName, void* data, CScene* owner);
  static int32_t GetLoaderRecordSize(const char* typeName);
  // Empties the registry (start of a run, and between tests).
  static void ClearLoaders();

 protected:
  void ComputeRect();
  // The Release step of this class, also run by the destructor.
  void ReleaseItem();

  Halvane::CSurface* m_surface = nullptr;
  int32_t m_lastUpdate = -1;
  int32_t m_elapsed = 0;
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
  std::string m_name;
  float m_left = 0.0f;
  float m_right = 0.0f;
  float m_top = 0.0f;
  float m_bottom = 0.0f;
  bool m_visible = true;
  bool m_enabled = true;
  bool m_notify = false;
  int32_t m_scriptHandle = -1;
  void* m_userData = nullptr;
  int32_t m_shortDescription = -1;
  int32_t m_longDescription = -1;
  int32_t m_thirdDescription = -1;
  int32_t m_kind = 0;
};
