// Test helpers of the scene items that draw: a settable core host, a scene
// host over small test scenes, generated cube faces (TGA written here, JP6
// through the project's writer) and a real headless display read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/items/items_seams.h"
#include "engine/items/warp_item.h"
#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "lua40/lua.h"
#include "engine/video/jp6_loader.h"
#include "engine/video/video_files.h"
#include "engine/world/scene.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/engine/items/items_fixture.h"
#include "tools/video/hnm_writer.h"
#include "tests/support/script_test_host.h"

namespace itemstest {

// The core as the items see it, every answer settable by the test.
class TestItemsHost : public FilesItemsHost {
 public:
  int32_t width = 320, height = 240;
  bool hardware = true, cursorShown = true, leftClick = false, claimedCursor = false;
  int32_t mouseX = 160, mouseY = 120, dx = 0, dy = 0, dataSet = 1;
  double gameTime = 0.0;
  std::string hover, claimed;
  std::vector<int32_t> cursors;
  std::vector<std::string> jumps;
  CScriptManager* scripts = nullptr;
  std::map<int32_t, Halvane::CDirectDrawSurface*> work;  // by side
  CPixelFormat textureFormat = CPixelFormat::X8R8G8B8;  // of the software faces

  int32_t GetScreenWidth() override { return width; }
  int32_t GetScreenHeight() override { return height; }
  int32_t GetDataSet() override { return dataSet; }
  bool IsHardware() override { return hardware; }
  CPixelFormat GetTextureFormat() override { return textureFormat; }
  double GetGameTime() override { return gameTime; }
  CScriptManager* GetScriptManager() override { return scripts; }
  void GetMousePosition(int32_t& x, int32_t& y) override { x = mouseX, y = mouseY; }
  void SetMousePosition(int32_t x, int32_t y) override { mouseX = x, mouseY = y; }
  void GetMouseMovement(int32_t& x, int32_t& y) override { x = dx, y = dy; }
  bool IsLeftClick() override { return leftClick; }
  void ClearButtons() override { leftClick = false; }
  bool IsCursorShown() override { return cursorShown; }
  bool SetCurCursor(int32_t index) override {
    cursors.push_back(index);
    return true;
  }
  bool IsCursorClaimed() override { return claimedCursor; }
  void SetCursorClaimed(bool on) override { claimedCursor = on; }
  std::string GetHoverName() override { return hover; }
  void SetHoverName(const std::string& name) override { hover = name; }
  std::string GetClaimedName() override { return claimed; }
  void SetClaimedName(const std::string& name) override { claimed = name; }
  Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size) override {
    auto it = work.lower_bound(size);
    return it == work.end() ? nullptr : it->second;
  }
  void QueueLevelChange(const char* level, const char* decor, const char* scene) override {
    jumps.push_back(std::string(level) + "/" + decor + "/" + scene);
  }
  void QueueSceneChange(const char* level, const char* decor, const char* scene, const char* a,
                        const char* b) override {
    jumps.push_back(std::string(level) + "/" + decor + "/" + scene + "/" + a + "/" + b);
  }
};

// What a test scene answers the items: its type, script, panorama, camera,
// sprite items and its decor's sprite-state memory and named frames.
struct TestSceneAnswers {
  int32_t type = 0;
  int32_t script = -1;
  CSceneItem* panorama = nullptr;
  CCamera* camera = nullptr;
  std::vector<CSpwItem*> sprites;
  CSpwStateMemory* states = nullptr;
  std::map<std::string, C3DVector> frames;
};

// A real scene object (items watch the scene they belong to) whose answers
// the test sets and the host below gives; assigning one takes the other's
// answers.
struct TestScene : CPanoramaScene, TestSceneAnswers {
  TestScene() = default;
  TestScene& operator=(const TestScene& other) {
    static_cast<TestSceneAnswers&>(*this) = other;
    return *this;
  }
};

class TestSceneHost : public CItemSceneHost {
 public:
  CScene* current = nullptr;
  static TestScene& Of(CScene* scene) { return static_cast<TestScene&>(*scene); }
  static CScene* Handle(TestScene& scene) { return &scene; }

  CScene* GetCurScene() override { return current; }
  int32_t GetSceneType(CScene* s) override { return s ? Of(s).type : 0; }
  int32_t GetSceneScriptHandle(CScene* s) override { return s ? Of(s).script : -1; }
  CSceneItem* GetPanoramaItem(CScene* s) override { return s ? Of(s).panorama : nullptr; }
  void SetPanoramaItem(CScene* s, CSceneItem* item) override {
    if (s) Of(s).panorama = item;
  }
  CCamera* GetSceneCamera(CScene* s) override { return s ? Of(s).camera : nullptr; }
  std::vector<CSpwItem*> GetSpwItems(CScene* s) override { return s ? Of(s).sprites : std::vector<CSpwItem*>{}; }
  CSpwStateMemory* GetSpriteStates(CScene* s) override { return s ? Of(s).states : nullptr; }
  bool FindFrame(CScene* s, const char* name, CFrame& frame) override {
    if (!s) return false;
    auto it = Of(s).frames.find(name);
    if (it == Of(s).frames.end()) return false;
    frame.SetPosition(CFrame::s_pRootFrame, it->second);
    return true;
  }
};

// The six face colours (0xRRGGBB) of the generated cubes, in face order
// ft, bk, up, dn, lf, rt.
inline constexpr uint32_t kFaceColours[6] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0};

// An uncompressed true-colour TGA, top row first, of one colour or of a
// colour per pixel.
inline std::string MakeTga(int32_t width, int32_t height, int32_t bits, uint32_t rgb) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(width & 0xFF), out[13] = char(width >> 8);
  out[14] = char(height & 0xFF), out[15] = char(height >> 8);
  out[16] = char(bits);
  out[17] = char(0x20 | (bits == 32 ? 8 : 0));
  for (int32_t i = 0; i < width * height; ++i) {
    out += char(rgb & 0xFF);
    out += char((rgb >> 8) & 0xFF);
    out += char((rgb >> 16) & 0xFF);
    if (bits == 32) out += char(0xFF);
  }
  return out;
}

// A JP6 cube of flat faces with the project's writer; face k of the
// panorama gets kFaceColours[k]. The loader hands faces out in the record
// order 2, 0, 5, 1, 3, 4, so the writer's faces are put in that place.
inline void WriteJp6Cube(const std::string& path, int32_t size) {
  static constexpr int kReadOrder[6] = {2, 0, 5, 1, 3, 4};
  uint32_t written[6] = {};
  for (int k = 0; k < 6; ++k) written[kReadOrder[k]] = kFaceColours[k];
  CJP6Loader writer;
  ASSERT_TRUE(writer.CheckVersion("v2.00.00"));
  CMemorySurface shape(size, size, CPixelFormat::R8G8B8);
  shape.VirtualLock(0);
  ASSERT_TRUE(writer.OpenWrite(path.c_str(), &shape));
  for (uint32_t rgb : written) {
    std::vector<uint8_t> bgr(size_t(size) * size_t(size) * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
      bgr[i] = uint8_t(rgb), bgr[i + 1] = uint8_t(rgb >> 8), bgr[i + 2] = uint8_t(rgb >> 16);
    }
    const auto jpg = hnm_tools::EncodeJpeg(bgr.data(), size, size, 95);
    ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), uint32_t(jpg.size())));
  }
  ASSERT_TRUE(writer.FinishWrite());
  writer.Close();
  shape.VirtualUnlock();
}

// A data folder, the hosts installed, and a real display of the host's size.
class PanoramaFixture : public DataFixture {
 protected:
  void SetUp() override {
    itemsHost_ = &host_;
    DataFixture::SetUp();
    SetItemSceneHost(&scenes_);
    CWarpItem::ResetStatics();
    access_ = std::make_unique<CFileManagerAccess>(files_.get());
    SetVideoFileAccess(access_.get());
  }
  void TearDown() override {
    SetVideoFileAccess(nullptr);
    SetItemsHost(nullptr);
    SetItemSceneHost(nullptr);
    CWarpItem::FreeStatics();
    if (displayOpen_) {
      CDisplay::Destroy();
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      }
    }
    DataFixture::TearDown();
  }
  void OpenDisplay() {
    CDisplay::Create(CDisplaySettings(host_.width, host_.height, CPixelFormat::X8R8G8B8,
                                      CPixelFormat("d24s8").GetId(), 0));
    displayOpen_ = true;
  }
  // Six TGA faces named after "<base>ft_000.tga".
  void PutTgaCube(const std::string& base, int32_t size, int32_t bits = 24) {
    static const char* const kNames[6] = {"ft", "bk", "up", "dn", "lf", "rt"};
    for (int k = 0; k < 6; ++k) PutFile(base + kNames[k] + "_000.tga", MakeTga(size, size, bits, kFaceColours[k]));
  }
  std::string DataPath(const std::string& name) const { return (root_ / "data" / name).string(); }
  // Draws the item and reads the presented frame (0xRRGGBB per pixel).
  std::vector<uint32_t> DrawFrame(CItem& item) {
    CDisplay::ClearViewport(3, CColor32(0xFF000000u), 1.0f, 0);
    item.OnPaint();
    CDisplay::Present();
    std::vector<uint32_t> pixels(size_t(host_.width) * size_t(host_.height));
    UINT w = 0, h = 0;
    EXPECT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()));
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& frame, int32_t x, int32_t y) const {
    return frame[size_t(y) * size_t(host_.width) + size_t(x)];
  }

  TestItemsHost host_;
  TestSceneHost scenes_;
  std::unique_ptr<CFileManagerAccess> access_;
  bool displayOpen_ = false;
};

// The same with a script manager: a global script that defines
// DefaultZoneClicNotify and a scene script given by the test.
class ScriptFixture : public PanoramaFixture {
 protected:
  void TearDown() override {
    scripts_.reset();
    TestScriptHost().files = nullptr;
    PanoramaFixture::TearDown();
  }
  // A script manager whose global script defines DefaultZoneClicNotify, and
  // a scene script of that text.
  int32_t StartScripts(const std::string& sceneScript) {
    PutScript("Scp\\Global.scp", "function DefaultZoneClicNotify(a, b, c, d) Default = a .. '|' .. b .. '|' .. c .. "
                               "'|' .. (d or '-') end\n");
    TestScriptHost().files = files_.get();
    scripts_ = std::make_unique<CScriptManager>();
    EXPECT_TRUE(scripts_->Create("Scp\\Global.scp"));
    PutScript("Scp\\Room.scp", sceneScript);
    const int32_t handle = NewScriptHandle();
    EXPECT_TRUE(scripts_->CreateScript(nullptr, handle, "Scp\\Room.scp"));
    host_.scripts = scripts_.get();
    return handle;
  }
  // In developer mode scripts are read from the root's CMN\CMN folder.
  void PutScript(const std::string& name, const std::string& text) {
    std::string path = files_->GetRootFolder() + std::string("CMN/CMN/") + name;
    for (char& c : path)
      if (c == '\\') c = '/';
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Global(const char* name) {
    lua_State* L = scripts_->GetLuaState();
    lua_getglobal(L, name);
    std::string v = lua_isnil(L, -1) ? "<nil>" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::unique_ptr<CScriptManager> scripts_;
};

}  // namespace itemstest
