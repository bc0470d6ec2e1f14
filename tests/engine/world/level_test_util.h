// Shared helpers of the level and scene tests: a recording world host over
// a scratch data folder with a real file manager and script manager, a
// stand-in scene item behind the loader registry for the tests that run
// without a device (its kind given by its record's data: a plain item, or
// a panorama, fixed view or zone as far as the scene's lists and drawing
// order go; views, sprites and 3D items are tested through their real
// classes on a running core), and level files written with the level tool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_seams.h"
#include "tests/engine/audio/audio_test_host.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/files/file_manager.h"
#include "engine/math3d/camera.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/level.h"
#include "engine/world/scene.h"
#include "engine/world/scene_items.h"
#include "engine/world/world_host.h"
#include "tests/engine/script/script_test_util.h"
#include "tools/level/level_writer.h"

namespace level_test {

// What the test items did, in order: "new NAME", "delete NAME", "paint NAME",
// "prepaint NAME", "update NAME".
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}
inline std::vector<std::string> EventsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : Events())
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e.substr(prefix.size()));
  return out;
}

// The data of a test item record: kind, flags, a yaw in degrees (read, not
// used by the item) and a text: the item's name, which is also the name of
// the fixed view's one camera.
struct TestItemData {
  int32_t kind = 0;
  int32_t flags = 0;
  float yawDegrees = 0.0f;
  std::string text;
};

inline std::vector<uint8_t> ItemData(int32_t kind, int32_t flags = 0, float yaw = 0.0f, const std::string& text = "") {
  std::vector<uint8_t> out;
  level_tool::PutInt32(out, kind);
  level_tool::PutInt32(out, flags);
  level_tool::PutFloat(out, yaw);
  level_tool::PutText(out, text);
  return out;
}

inline level_tool::Item Item(const std::string& name, int32_t kind, int32_t flags = 0, float yaw = 0.0f,
                             const std::string& text = "", const std::string& type = "") {
  static const std::map<int32_t, std::string> kTypes = {{kItemWarp, "CWarpItem"}, {kItemFixedView, "CFixedViewItem"},
                                                        {kItemSpw, "CSpwItem"},   {kItemZone, "CZoneItem"},
                                                        {kItemView, "CViewItem"}, {kItem3D, "C3DItem"}};
  level_tool::Item item;
  item.name = name;
  auto found = kTypes.find(kind);
  item.type = !type.empty() ? type : found != kTypes.end() ? found->second : "CTestItem";
  // The item is named by its text, the record's name by default.
  item.data = ItemData(kind, flags, yaw, text.empty() ? name : text);
  return item;
}

// One class for every kind; the scene only sees the interface of the kind
// it asks for.
class TestSceneItem : public CItem,
                      public IPanoramaSceneItem,
                      public IFixedViewSceneItem,
                      public ISceneItemUser {
 public:
  TestSceneItem(const std::string& name, const TestItemData& data) : CItem(data.kind), data_(data) {
    Init(name.c_str(), 0.25f, 0.25f, 0.5f, 0.5f);
    camera_.m_name = data.text;
    Events().push_back("new " + m_name);
    ++Alive();
  }
  ~TestSceneItem() override {
    Events().push_back("delete " + m_name);
    --Alive();
  }
  // The test items in existence.
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  void OnPaint() override { Events().push_back("paint " + m_name); }
  void PrePaint() override { Events().push_back("prepaint " + m_name); }
  int32_t Update(int32_t ms) override {
    Events().push_back("update " + m_name);
    return CItem::Update(ms);
  }
  // Panorama.
  bool CenterCameraOn(const CViewRecord& view, bool smooth) override {
    centered = view;
    smoothRunning = smooth;
    return true;
  }
  bool IsSmoothViewRunning() const override { return smoothRunning; }
  void ClearSmoothView() override { smoothRunning = false; }
  void StoreFaceRecord(int32_t face, CCamera&, CCamera&) override { facesStored |= 1 << face; }
  void SaveFacePixels() override { Events().push_back("savefaces " + m_name); }
  void RestoreFacePixels() override { Events().push_back("restorefaces " + m_name); }
  // Fixed view.
  CCamera* FindCamera(const std::string& name) override { return name == camera_.m_name ? &camera_ : nullptr; }
  // Zones.
  void SetSceneItem(CItem* item) override { sceneItem = item; }
  bool HasSceneItem() const override { return sceneItem; }

  TestItemData data_;
  CViewRecord centered;
  CCamera camera_;
  CItem* sceneItem = reinterpret_cast<CItem*>(1);  // "never set"
  bool smoothRunning = false;
  int facesStored = 0;
};

inline bool TestLoader(int32_t file, void** data) {
  CFileManager* files = GetWorldHost()->GetFileManager();
  auto* out = new TestItemData();
  uint8_t raw[12];
  if (files->ReadFileData(file, raw, 12) != 12) {
    delete out;
    return false;
  }
  std::memcpy(&out->kind, raw, 4);
  std::memcpy(&out->flags, raw + 4, 4);
  std::memcpy(&out->yawDegrees, raw + 8, 4);
  files->ReadFileString(file, out->text);
  *data = out;
  return true;
}
// Like a sound entity, every item enters a sound name of its own in the
// scene that builds it.
inline CItem* TestCreater(void* data, CScene* owner) {
  auto* d = static_cast<TestItemData*>(data);
  if (owner) owner->GetSoundNames()[d->text + ".snd"] = d->text + ".snd";
  return new TestSceneItem(d->text.empty() ? "item" : d->text, *d);
}
inline void TestDestroyer(void* data, CScene*) { delete static_cast<TestItemData*>(data); }

inline void RegisterTestLoaders() {
  CItem::ClearLoaders();
  for (const char* type : {"CWarpItem", "CFixedViewItem", "CSpwItem", "CZoneItem", "CViewItem", "C3DItem", "CTestItem"})
    CItem::AddLoader(type, TestLoader, TestCreater, TestDestroyer, 16);
}

// The root interface, recording the commands it receives.
class RecordingInterface : public CInterface {
 public:
  RecordingInterface() : CInterface(640, 480) {}
  const char* Command(const char* command, const char* argument) override {
    commands.push_back(std::string(command) + " " + argument);
    return nullptr;
  }
  std::vector<std::string> commands;
};

class LevelHost : public CWorldHost {
 public:
  CScriptManager* GetScriptManager() override { return scripts; }
  CFileManager* GetFileManager() override { return files; }
  void RegisterSoundManager(CSoundManagerEx* m) override { registered.insert(m); }
  void UnregisterSoundManager(CSoundManagerEx* m) override { registered.erase(m); }
  CInterface* GetRootInterface() override { return &root; }
  CScreen* GetCurScene() override { return curScene; }
  bool IsIgnoredItem(const char* name) override { return name && ignored.count(name); }
  bool TakeIgnoredItemsChanged() override {
    const bool was = changed;
    changed = false;
    return was;
  }
  int32_t GetAmbianceSet() override { return ambianceSet; }
  bool IsHardwareRendering() override { return hardware; }
  void StartTransition(int32_t kind) override { transitions.push_back(kind); }
  Halvane::CSurface* GetScreenSurface() override { return &surface; }
  CItem* CreatePicture(const char* name, const char* file, Halvane::CSurface* target, float x, float y) override {
    return picture ? picture(name, file, target, x, y) : nullptr;
  }

  CScriptManager* scripts = nullptr;
  CFileManager* files = nullptr;
  std::set<CSoundManagerEx*> registered;
  RecordingInterface root;
  CScreen* curScene = nullptr;
  std::set<std::string> ignored;
  bool changed = false;
  int32_t ambianceSet = 0;
  bool hardware = false;
  std::vector<int32_t> transitions;
  CMemorySurface surface;
  CItem* (*picture)(const char*, const char*, Halvane::CSurface*, float, float) = nullptr;
};

// A script fixture with the host installed, the test loaders registered and
// the files written under the data root.
class LevelFixture : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    host_.files = files_.get();
    host_.scripts = manager_.get();
    SetWorldHost(&host_);
    audioHost_.files = files_.get();
    audio::SetHost(&audioHost_);
    RegisterTestLoaders();
    Events().clear();
    Open("trace = ''\nfunction DefaultInitialize() trace = trace .. 'default;' end\n");
  }
  void TearDown() override {
    CItem::ClearLoaders();
    audio::SetHost(nullptr);
    SetWorldHost(nullptr);
    ScriptFixture::TearDown();
  }
  // A file under the data root, found by name.
  void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    dir_.Put("root/CMN/CMN/" + rel, bytes);
    files_->AddFile(name.c_str(), CFileManager::kLooseLocation, 0);
  }
  void PutLevel(const std::string& name, const level_tool::Level& level) { PutFile(name, level_tool::Write(level)); }
  // A scene script whose Initialize, UnInitialize and Update append to trace.
  void PutSceneScript(const std::string& file) {
    const std::string table = CScriptTableName(file);
    PutScript(file, table + " = {}\n" + "function " + table + ":Initialize() trace = trace .. '" + table +
                        ":init;' return 1 end\n" + "function " + table + ":UnInitialize() trace = trace .. '" +
                        table + ":uninit;' return 1 end\n" + "function " + table + ".Update(t) " + table +
                        "_elapsed = t return 1 end\n");
  }
  static std::string CScriptTableName(const std::string& file) {
    std::string base = file.substr(file.rfind('\\') + 1);
    base.resize(base.size() - 4);
    std::transform(base.begin(), base.end(), base.begin(), ::toupper);
    return base;
  }
  // Loads a level file; null when it is refused.
  CLevel* Load(const std::string& name) {
    std::string levelName;
    CLevel* level = nullptr;
    const bool ok = CLevel::Create(name.c_str(), levelName, level);
    EXPECT_EQ(ok, level != nullptr);
    return level;
  }

  LevelHost host_;
  audiotest::CTestAudioHost audioHost_;
};

// A mono 16-bit PCM file of that many bytes of silence.
inline std::vector<uint8_t> SilentWav(uint32_t dataBytes) {
  std::vector<uint8_t> b;
  auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u32 = [&b](uint32_t v) { level_tool::PutInt32(b, static_cast<int32_t>(v)); };
  auto u16 = [&b](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  tag("RIFF");
  u32(4 + 8 + 16 + 8 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  tag("data");
  u32(dataBytes);
  b.resize(b.size() + dataBytes, 0);
  return b;
}

// A level with one decor of the given scenes.
inline level_tool::Level OneDecor(std::vector<level_tool::Scene> scenes, const std::string& database = "") {
  level_tool::Level level;
  level.name = "Town";
  level_tool::Decor decor;
  decor.name = "Harbour";
  decor.database = database;
  decor.scenes = std::move(scenes);
  level.decors.push_back(std::move(decor));
  return level;
}

inline level_tool::Scene Scene(const std::string& name, int32_t type, std::vector<level_tool::Item> items,
                               const std::string& script = "") {
  level_tool::Scene scene;
  scene.name = name;
  scene.type = type;
  scene.script = script;
  scene.items = std::move(items);
  return scene;
}

}  // namespace level_test
