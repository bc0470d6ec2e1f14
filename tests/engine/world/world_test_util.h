// Shared helpers of the world-model tests: a recording host in place of the
// core and the widget system, a plain widget tree, an item of every kind,
// and writers of item records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math3d/camera.h"
#include "engine/world/item.h"
#include "engine/world/widget.h"
#include "engine/world/world_host.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/support/script_test_host.h"

namespace world_test {

// A bare item of any kind.
class TestItem : public CItem {
 public:
  explicit TestItem(int32_t kind = kItemSprite) : CItem(kind) {}
  // Counts Refresh calls, so a test can check how many refreshes the code under test asked of this
  // item.
  int32_t refreshes = 0;
  void Refresh() override { ++refreshes; }
};

// Appends v as four bytes, least significant first; the cast to uint32_t keeps the shifts defined
// for negative values. For example, 258 gives 02 01 00 00.
inline void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// Writes the byte count as a 32-bit little-endian number and then the raw characters, with no
// terminator: "ab" becomes 02 00 00 00 followed by the two letters.
inline void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutLe32(out, static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}
// One item record: name, type name, data size and data.
inline void PutRecord(std::vector<uint8_t>& out, const std::string& name, const std::string& type,
                      const std::vector<uint8_t>& data) {
  PutText(out, name);
  PutText(out, type);
  PutLe32(out, static_cast<int32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// A widget of the plain tree: a rectangle in screen fractions, children in
// order, events recorded.
class TestWidget : public CWidgetBase {
 public:
  // Coordinates are absolute screen fractions rather than offsets from a parent, since HitTest
  // passes children the same point; container decides whether AddChild accepts anything.
  TestWidget(const std::string& name, float x, float y, float w, float h, bool container)
      : name_(name), x_(x), y_(y), w_(w), h_(h), container_(container) {}
  // The widget owns the children it holds: each one left in children_ is deleted here, while one
  // taken out by RemoveChild is not.
  ~TestWidget() override {
    for (CWidgetBase* c : children_) delete c;
  }
  const char* GetName() const override { return name_.c_str(); }
  const char* GetText() const override { return text_.c_str(); }
  CItem* GetItem() const override { return item_; }
  void SetItem(CItem* item) override { item_ = item; }
  bool IsDrawn() const override { return drawn_; }
  void SetDrawn(bool drawn) override { drawn_ = drawn; }
  bool IsEnabled() const override { return enabled_; }
  // Only a real change reaches the attached item, so setting the same value twice calls the item's
  // SetEnabled at most once, and never when no item is attached.
  void SetEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (item_) item_->SetEnabled(enabled);
  }
  bool IsDraggable() const override { return draggable_; }
  bool GivesUpItemWhileDragged() const override { return givesUp_; }
  bool HasHint() const override { return hint_; }
  void ResetItemPlacement() override { ++placementResets; }
  void RefreshLayout() override { ++layoutRefreshes; }
  void Draw() override { ++draws; }
  void SetPosition(float x, float y) override {
    x_ = x;
    y_ = y;
  }
  float GetX() const override { return x_; }
  float GetY() const override { return y_; }
  float GetW() const override { return w_; }
  float GetH() const override { return h_; }
  // Bounds are inclusive and a disabled widget hides its whole subtree. Children are tried from
  // the last added to the first, and the first hit wins. A container named "Root" never answers
  // with itself: with Root at (0,0,1,1) and one child at (0.1,0.1,0.2,0.2), the point (0.15,0.15)
  // gives the child and (0.5,0.5) gives nullptr.
  CWidgetBase* HitTest(float x, float y) override {
    if (!enabled_ || x < x_ || x > x_ + w_ || y < y_ || y > y_ + h_) return nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
      if (CWidgetBase* hit = (*it)->HitTest(x, y)) return hit;
    return container_ && name_ == "Root" ? nullptr : this;
  }
  void Update(int32_t ms) override { lastUpdate = ms; }
  void PreRefresh() override { ++preRefreshes; }
  void Refresh() override { ++refreshes; }
  void OnEvent(int32_t code, intptr_t argument) override { events.push_back({code, argument}); }
  // Leaves and null children are refused; the same pointer can be added twice.
  bool AddChild(CWidgetBase* child) override {
    if (!container_ || !child) return false;
    children_.push_back(child);
    return true;
  }
  // Removes only the first occurrence and hands the child back undeleted; returns false when it is
  // not a direct child.
  bool RemoveChild(CWidgetBase* child) override {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return false;
    children_.erase(it);
    return true;
  }
  // Looks among direct children only, by exact name, and returns the first match; it is a test
  // helper, not an override.
  CWidgetBase* FindChild(const std::string& name) {
    for (CWidgetBase* c : children_)
      if (name == c->GetName()) return c;
    return nullptr;
  }
  size_t ChildCount() const { return children_.size(); }

  std::string name_, text_;
  float x_, y_, w_, h_;
  bool container_;
  CItem* item_ = nullptr;
  // A new widget is drawn, enabled and gives up its item while dragged; it is not draggable and
  // has no hint.
  bool drawn_ = true, enabled_ = true, draggable_ = false, givesUp_ = true, hint_ = false;
  int placementResets = 0, layoutRefreshes = 0, draws = 0, preRefreshes = 0, refreshes = 0;
  int32_t lastUpdate = -1;
  std::vector<std::pair<int32_t, intptr_t>> events;
  std::vector<CWidgetBase*> children_;
};

// The host: a core with a screen, a mouse, cursors and a widget system.
class TestHost : public CWorldHost {
 public:
  // The managers are whatever the fixture stored: scripts and files are set in
  // WorldFixture::SetUp, and strings stays null.
  CScriptManager* GetScriptManager() override { return scripts; }
  CFileManager* GetFileManager() override { return files; }
  CStringManager* GetStringManager() override { return strings; }
  Halvane::CSurface* GetScreenSurface() override { return &screen; }
  uint16_t GetScreenWidth() override { return width; }
  uint16_t GetScreenHeight() override { return height; }
  void RegisterSoundManager(CSoundManagerEx* m) override { soundManagers.push_back(m); }
  void UnregisterSoundManager(CSoundManagerEx* m) override {
    // Erases every occurrence of m, so a manager registered twice is gone after one call.
    soundManagers.erase(std::remove(soundManagers.begin(), soundManagers.end(), m), soundManagers.end());
  }
  // A null name is looked up as the empty string instead of being dereferenced; names missing from
  // items give nullptr.
  CItem* LookupItem(const char* name) override {
    auto it = items.find(name ? name : "");
    return it == items.end() ? nullptr : it->second;
  }
  int32_t GetCurSceneScriptHandle() override { return sceneScript; }
  void GetMousePosition(int32_t& x, int32_t& y) override {
    x = mouseX;
    y = mouseY;
  }
  // Bit n of a mask is button n, and previous picks the mask saved by the last Press. After
  // Press(1) and then Press(0), IsButtonDown(0, true) is true and IsButtonDown(0, false) is false,
  // which reads as a release.
  bool IsButtonDown(int32_t button, bool previous) override { return (previous ? previousButtons : buttons) & (1 << button); }
  bool IsCursorShown() override { return cursorShown; }
  void ShowCursor(bool show) override {
    cursorShown = show;
    cursorCalls.push_back(show);
  }
  bool SetCurCursor(int32_t index) override {
    cursors.push_back(index);
    return true;
  }
  CItem* GetCursorItem() override { return cursorItem; }
  CCamera* GetInterfaceCamera() override { return &camera; }
  void EnableZones(bool on) override { zones.push_back(on); }
  void EnableSprites(bool on) override { sprites.push_back(on); }
  void SetCameraScreen(float l, float r, float t, float b) override { cameraScreens.push_back({l, r, t, b}); }
  // Each call allocates a fresh TestWidget with new; the host keeps no pointer to it.
  CWidgetBase* CreateWidget(const char* name, float x, float y, float w, float h, bool container) override {
    return new TestWidget(name, x, y, w, h, container);
  }
  // The hint item is named "Hint", sits at the origin and is hintW by hintH. Texts pile up in
  // hintTexts, while the font and colours keep only the last call's values.
  CItem* CreateHintText(const char* text, uint8_t font, uint32_t colour, uint32_t background) override {
    auto* item = new TestItem(kItemText);
    item->Init("Hint", 0, 0, hintW, hintH);
    hintTexts.push_back(text);
    hintFont = font;
    hintColours = {colour, background};
    return item;
  }
  // Any box already open is replaced, which destroys it; the returned pointer stays valid until
  // the next OpenMessageBox or DeleteMessageBox.
  CWidgetBase* OpenMessageBox(const CMessageBoxRequest& request) override {
    boxRequests.push_back(request);
    box = std::make_unique<TestWidget>("WMsgBox", 0.25f, 0.25f, 0.5f, 0.5f, true);
    return box.get();
  }
  void DeleteMessageBox() override {
    box.reset();
    ++boxDeletes;
  }
  void MessageBoxEvent(CWidgetBase* widget, int32_t code, intptr_t) override {
    // A null widget is logged with an empty name; the argument is dropped.
    boxEvents.push_back({widget ? widget->GetName() : "", code});
  }

  // A click or release this frame: the previous state becomes the old
  // current one.
  void Press(int32_t mask) {
    previousButtons = buttons;
    buttons = mask;
  }
  // Turns screen fractions into pixels, truncating: (0.5, 0.5) on 800 by 600 gives (400, 300), and
  // 0.999 of 800 gives 799.
  void MoveTo(float fx, float fy) {
    mouseX = static_cast<int32_t>(fx * width);
    mouseY = static_cast<int32_t>(fy * height);
  }

  CScriptManager* scripts = nullptr;
  CFileManager* files = nullptr;
  CStringManager* strings = nullptr;
  CMemorySurface screen;
  uint16_t width = 800, height = 600;
  std::vector<CSoundManagerEx*> soundManagers;
  std::map<std::string, CItem*> items;
  int32_t sceneScript = -1;
  int32_t mouseX = 0, mouseY = 0;
  int32_t buttons = 0, previousButtons = 0;
  bool cursorShown = true;
  std::vector<bool> cursorCalls;
  std::vector<int32_t> cursors;
  CItem* cursorItem = nullptr;
  CCamera camera;
  std::vector<bool> zones, sprites;
  std::vector<std::vector<float>> cameraScreens;
  float hintW = 0.1f, hintH = 0.05f;
  std::vector<std::string> hintTexts;
  uint8_t hintFont = 255;
  std::pair<uint32_t, uint32_t> hintColours;
  std::vector<CMessageBoxRequest> boxRequests;
  std::unique_ptr<TestWidget> box;
  int boxDeletes = 0;
  std::vector<std::pair<std::string, int32_t>> boxEvents;  // widget and code
};

// The script fixture with the test host installed over its managers.
class WorldFixture : public script_test::ScriptFixture {
 protected:
  // The host is filled only after the base SetUp, because it points at manager_ and files_. It is
  // then installed as the world host, the script test host gets the same manager, and item loaders
  // are cleared so that no test sees loaders left by another.
  void SetUp() override {
    ScriptFixture::SetUp();
    host_.scripts = manager_.get();
    host_.files = files_.get();
    SetWorldHost(&host_);
    TestScriptHost().manager = manager_.get();
    CItem::ClearLoaders();
  }
  // Undoes SetUp in reverse order, so that the global world host and script host point at nothing
  // before the base TearDown runs.
  void TearDown() override {
    CItem::ClearLoaders();
    SetWorldHost(nullptr);
    TestScriptHost().manager = nullptr;
    ScriptFixture::TearDown();
  }
  // A loose data file the file manager finds.
  void PutData(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The copy on disk uses forward slashes under root/CMN/CMN/, but the file manager registers
    // the name as given: Data\a.bin is stored at root/CMN/CMN/Data/a.bin and looked up as
    // Data\a.bin.
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    dir_.Put("root/CMN/CMN/" + rel, bytes);
    files_->AddFile(name.c_str(), CFileManager::kLooseLocation, 0);
  }

  TestHost host_;
};

}  // namespace world_test
