// Shared helpers of the widget and text-item tests: one host in place of
// the core (world host, user-interface host and font-manager host at once)
// with a screen and a work surface, a composited render target for the
// drawn text tiles, a pointer and buttons; and a fixture that runs it over
// a real script manager and a pinned font.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/surface.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_item.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/widget.h"
#include "engine/world/item.h"
#include "engine/world/world_host.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/engine/ui/text_fixture.h"
#include "tests/support/script_test_host.h"

namespace uiitems_test {

// An item that records what the widgets do to it.
class ProbeItem : public CItem {
 public:
  explicit ProbeItem(int32_t kind = kItemText, int* deaths = nullptr) : CItem(kind), deaths_(deaths) {}
  ~ProbeItem() override {
    if (deaths_) ++*deaths_;
  }
  void OnPaint() override {
    ++paints;
    paintedAt = {m_x, m_y};
  }
  int32_t Update(int32_t ms) override {
    updates.push_back(ms);
    return CItem::Update(ms);
  }
  void SetSize(float w, float h) override {
    sizes.push_back({w, h});
    CItem::SetSize(w, h);
  }
  void SetEnabled(bool on) override {
    enables.push_back(on);
    CItem::SetEnabled(on);
  }
  void PreRefresh() override { ++preRefreshes; }
  void Refresh() override { ++refreshes; }
  float GetMaxW() override { return maxW; }
  float GetMaxH() override { return maxH; }

  int* deaths_;
  int paints = 0, preRefreshes = 0, refreshes = 0;
  std::pair<float, float> paintedAt{-1, -1};
  std::vector<int32_t> updates;
  std::vector<std::pair<float, float>> sizes;
  std::vector<bool> enables;
  float maxW = 0.0f, maxH = 0.0f;
};

struct DrawnTile {
  CTextTileQuad quad;
  CColor colour;
};

class UiHost : public CWorldHost, public CUiHost {
 public:
  UiHost(int w, int h)
      : width(uint16_t(w)), height(uint16_t(h)), screen(w, h, CPixelFormat::X8R8G8B8),
        work(w, h, CPixelFormat::X8R8G8B8), target(size_t(w) * size_t(h), 0) {}

  // World host.
  CScriptManager* GetScriptManager() override { return scripts; }
  CFileManager* GetFileManager() override { return files; }
  CStringManager* GetStringManager() override { return strings; }
  Halvane::CSurface* GetScreenSurface() override { return &screen; }
  uint16_t GetScreenWidth() override { return width; }
  uint16_t GetScreenHeight() override { return height; }
  void GetMousePosition(int32_t& x, int32_t& y) override {
    x = mouseX;
    y = mouseY;
  }
  bool IsButtonDown(int32_t button, bool previous) override {
    return ((previous ? previousButtons : buttons) >> button) & 1;
  }
  bool IsCursorShown() override { return cursorShown; }
  bool SetCurCursor(int32_t) override { return true; }
  CWidgetBase* CreateWidget(const char* name, float x, float y, float w, float h, bool container) override {
    return NewInterfaceWidget(name, x, y, w, h, container);
  }
  CItem* CreateHintText(const char* text, uint8_t font, uint32_t colour, uint32_t background) override {
    return NewHintTextItem(text, font, colour, background);
  }

  // User-interface host.
  CFontManager* GetFontManager() override { return withFonts ? &fonts : nullptr; }
  Halvane::CSurface* GetWorkSurface() override { return &work; }
  void DrawFilledRect(Halvane::CSurface* surface, const CRectangle& r, CColor32 colour) override {
    filled.push_back(r);
    CUiHost::DrawFilledRect(surface, r, colour);
  }
  void ConsumeClick() override {
    buttons = 0;
    ++consumed;
  }
  void DrawWidgetFrame(const CRectangle& frame, CColor32 colour) override { frames.push_back({frame, colour}); }

  // Font-manager host: the tiles are composited into the target.
  bool BeginTiles(int32_t) override { return true; }
  void DrawTile(const uint32_t* tile, int32_t size, const CTextTileQuad& quad, const CColor& colour) override {
    tiles.push_back({quad, colour});
    const int x0 = int(std::lround(quad.left + 0.5f)), y0 = int(std::lround(quad.top + 0.5f));
    const int x1 = int(std::lround(quad.right + 0.5f)), y1 = int(std::lround(quad.bottom + 0.5f));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const uint32_t texel = tile[size_t(y - y0) * size_t(size) + size_t(x - x0)];
        if ((texel >> 24) == 0) continue;
        const uint32_t r = uint32_t(std::lround(colour.red * 255)), g = uint32_t(std::lround(colour.green * 255)),
                       b = uint32_t(std::lround(colour.blue * 255));
        target[size_t(y) * width + size_t(x)] = r << 16 | g << 8 | b;
      }
  }
  void EndTiles() override {}

  // Pixels of the target inside [left, right) x [top, bottom) that hold ink.
  int Ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, int(height)); ++y)
      for (int x = std::max(left, 0); x < std::min(right, int(width)); ++x) n += target[size_t(y) * width + size_t(x)] != 0;
    return n;
  }
  int InkOf(uint32_t rgb) const { return int(std::count(target.begin(), target.end(), rgb)); }
  void ClearTarget() {
    std::fill(target.begin(), target.end(), 0u);
    tiles.clear();
  }
  // A click: pressed now, not in the previous frame.
  void Click(int x, int y) {
    mouseX = x;
    mouseY = y;
    previousButtons = 0;
    buttons = 1;
  }
  void Hover(int x, int y) {
    mouseX = x;
    mouseY = y;
    previousButtons = buttons;
    buttons = 0;
  }

  uint16_t width, height;
  CBufferSurface screen, work;
  std::vector<uint32_t> target;
  CFontManager fonts;
  bool withFonts = true;
  CScriptManager* scripts = nullptr;
  CFileManager* files = nullptr;
  CStringManager* strings = nullptr;
  int32_t mouseX = 0, mouseY = 0, buttons = 0, previousButtons = 0;
  bool cursorShown = true;
  int consumed = 0;
  std::vector<CRectangle> filled;
  std::vector<std::pair<CRectangle, CColor32>> frames;
  std::vector<DrawnTile> tiles;
};

// A script manager, the host installed over it, and (with Fonts()) the font
// table {16-pixel regular, 24-pixel bold} on a pinned face.
class UiFixture : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    host_.scripts = manager_.get();
    host_.files = files_.get();
    SetWorldHost(&host_);
    SetUiHost(&host_);
    TestScriptHost().manager = manager_.get();
    host_.fonts.SetHost(&host_);
  }
  void TearDown() override {
    SetUiHost(nullptr);
    SetWorldHost(nullptr);
    TestScriptHost().manager = nullptr;
    face_.reset();
    ScriptFixture::TearDown();
  }
  // False (the test skips) when the pinned face is not installed.
  bool Fonts() {
    if (!uitest::HasFace(uitest::kSansFace)) return false;
    face_ = std::make_unique<uitest::PinnedFace>(uitest::kSansFace);
    const CFontTableEntry table[] = {{"Arial", -16, 400, 0, 0, 0}, {"Arial", -24, 700, 0, 0, 0}};
    return host_.fonts.CreateFonts(2, table, 0);
  }
  // A loose data file the file manager finds.
  void PutData(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    dir_.Put("root/CMN/CMN/" + rel, bytes);
    files_->AddFile(name.c_str(), CFileManager::kLooseLocation, 0);
  }
  // The line boxes of a text in a column of the given width, font 0.
  std::vector<RECT> Lines(const char* text, int32_t width) {
    CLinkZoneList zones;
    host_.fonts.firstLine = 0;
    host_.fonts.zoneList = nullptr;
    host_.fonts.GetTextHeight(width, &host_.work, text, 0, 0, 0, false, &zones);
    std::vector<RECT> out(size_t(zones.GetCount()));
    for (int32_t i = 0; i < zones.GetCount(); ++i) zones.GetRect(i, &out[size_t(i)]);
    return out;
  }

  UiHost host_{640, 480};
  std::unique_ptr<uitest::PinnedFace> face_;
};

}  // namespace uiitems_test
