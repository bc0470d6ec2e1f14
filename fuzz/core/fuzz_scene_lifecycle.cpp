// The life of a level's scene items on a whole core, driven as scripts drive
// it. The input describes a small level (decors of panorama and fixed-view
// scenes whose records of every scene-item kind take their names from a
// small pool, so that names repeat within a scene and across scenes), which
// the level tool writes, then a sequence of operations run as Lua calls
// through the core's script manager: places entered and left, scenes cached
// and flushed, items hidden and shown again, dragged, put in the inventory
// and on a menu page, sprite copies made and destroyed, items looked up by
// name, the decor changed, the level unloaded and loaded again, the display
// rebuilt, frames run. Each input ends with the level unloaded, so that every
// item it made is deleted; the sanitizers are the oracle (an item read after
// it is freed, freed twice, or left behind).
//
// The core is started once per process on a data folder written here, and
// kept.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/world/scene.h"
#include "engine/scriptapi/script_api.h"
#include "fuzz/seeds.h"
#include "platform/jpeg/jpeg.h"
#include "platform/win32/win32.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/support/core_fixture.h"
#include "tests/support/hand_clock.h"
#include "tests/support/pointer_input.h"
#include "tests/support/panorama_level.h"
#include "tests/support/sprite_level.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace {

// The names records, scenes and decors take.
const char* const kItemNames[] = {"Lamp", "Gate", "Hero", "view", "pano", "Bird", "Door"};
constexpr int kItemNameCount = int(sizeof kItemNames / sizeof *kItemNames);
// Names the operations use besides: sprite copies and a name no item has.
const char* const kExtraNames[] = {"Copy_0", "Copy_1", "Nowhere"};
const char* const kSceneNames[] = {"Warp_1", "Warp_2", "Hall", "Yard"};
constexpr int kSceneNameCount = 4;
const char* const kDecorNames[] = {"Keep", "Quay"};
constexpr int kMaxDecors = 2;
constexpr int kMaxScenes = 3;
constexpr int kMaxRecords = 6;
constexpr int kMaxOperations = 64;
const char kLevelName[] = "Castle";

// The kinds of records.
enum RecordKind { kPanorama, kZone, kView, kSprite, kFixedView, k3D, kRecordKinds };

// The operations.
enum Operation {
  kEnter,          // decor and scene (or an unknown scene)
  kChangeDecor,    // the other decor of the level, at a scene
  kCache,          // a scene name, the current one or an unknown one
  kFlush,          // the same
  kIgnore,         // an item name
  kShowAgain,      // an item name
  kResetIgnored,   //
  kDrag,           // an item name
  kDrop,           //
  kToInventory,    // an item name
  kFromInventory,  // an item name
  kToPage,         // an item name
  kShowMenu,       // on or off
  kCopySprite,     // source and copy names
  kDestroyCopy,    // an item name
  kFindItem,       // an item name and what to do with it
  kDestroyItem,    // an item name
  kUnload,         // the whole level, by its name, or an unknown one
  kReload,         // decor and scene
  kRebuild,        // display settings
  kFrames,         // how many
  kWarpState,      // save or restore the place
  kPointer,        // a point of the screen and a button clicked there
  kSceneHook,      // a call the scene's script makes at its next activation,
                   // deactivation or update
  kOperations
};

// A readable input: the level's decors and scenes, the names hidden before
// it loads and the operations. Seeds are written from it; the fuzzer's
// inputs are decoded into it.
struct SceneSpec {
  bool fixed = false;
  int name = 0;
  std::vector<std::pair<int, int>> records;  // kind, name
};
struct InputSpec {
  std::vector<std::vector<SceneSpec>> decors;
  uint8_t ignoredAtLoad = 0;  // a bit per item name
  std::vector<std::vector<uint8_t>> operations;  // the operation, then its arguments
};

// The bytes of an input.
std::vector<uint8_t> Encode(const InputSpec& spec) {
  std::vector<uint8_t> out;
  out.push_back(uint8_t(spec.decors.size() - 1));
  for (const auto& decor : spec.decors) {
    out.push_back(uint8_t(decor.size() - 1));
    for (const SceneSpec& scene : decor) {
      out.push_back(uint8_t((scene.fixed ? 1 : 0) | scene.name << 1 | scene.records.size() << 3));
      for (const auto& [kind, name] : scene.records) out.push_back(uint8_t(kind + kRecordKinds * name));
    }
  }
  out.push_back(spec.ignoredAtLoad);
  for (const auto& operation : spec.operations) out.insert(out.end(), operation.begin(), operation.end());
  return out;
}

// Reads bytes one at a time, zeros past the end.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
};

InputSpec Decode(Reader& in) {
  InputSpec spec;
  spec.decors.resize(1 + in.Next() % kMaxDecors);
  for (auto& decor : spec.decors) {
    decor.resize(1 + in.Next() % kMaxScenes);
    for (SceneSpec& scene : decor) {
      const uint8_t b = in.Next();
      scene.fixed = b & 1;
      scene.name = (b >> 1) % kSceneNameCount;
      scene.records.resize((b >> 3) % (kMaxRecords + 1));
      for (auto& [kind, name] : scene.records) {
        const uint8_t r = in.Next();
        kind = r % kRecordKinds;
        name = (r / kRecordKinds) % kItemNameCount;
      }
    }
  }
  spec.ignoredAtLoad = in.Next();
  return spec;
}

// ---- The data folder -------------------------------------------------------

const std::filesystem::path& Home() {
  static const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("orvex_fuzz_scenes_" + std::to_string(getpid()));
  return home;
}

void PutData(const std::string& name, const std::vector<uint8_t>& bytes) {
  coretest::WriteFile(Home() / "CMN" / "CMN" / name, std::string(bytes.begin(), bytes.end()));
}
void PutData(const std::string& name, const std::string& bytes) {
  coretest::WriteFile(Home() / "CMN" / "CMN" / name, bytes);
}

// Everything the records refer to: the panorama's faces, a fixed view's
// picture and database (a camera per scene name), a model with its
// animations, sprite-world and sprite files, the scenes' script and the
// menu page's.
void WriteData() {
  coretest::WriteCoreData(Home());
  for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Sky")) PutData(name, tga);
  tools::CDbContent hall;
  hall.nodes = {{"Lamp", scene_test::Node("Lamp", "", "", C3DVector(5, -80, 20))}};
  for (const char* camera : kSceneNames)
    hall.cameras.push_back({camera, tools::CameraRecord(camera, C3DVector(0, -50, -200), 1.0f, 1.0f, 10000.0f)});
  PutData("Models/hall.db", scene_test::Write(hall));
  std::vector<uint8_t> bgr(64 * 48 * 3, 200);
  std::vector<uint8_t> jpeg;
  JpegLib_Encode(bgr.data(), 64, 48, 3, 90, jpeg);
  PutData("Pic/hall.jpg", jpeg);
  PutData("Models/hero.db", scene_test::PictureSquareModel("green.tga"));
  PutData("Models/green.tga", scene_test::SolidTga(4, 4, 24, 0x0000FF00u));
  PutData("Models/idle.db", scene_test::StillAnimation());
  PutData("Models/hero.au2", "idle idle.db { default idle }\nend\n");
  PutData("Spr/KLaA01.spw", sprite_level::SquareWorld({sprite_level::Square{0, 40, 40, 16, 0xFF10F010u},
                                                       sprite_level::Square{0, 60, 40, 16, 0xFFF01010u}}));
  PutData("Spr/Patch.spr",
          tools::BuildSprite(std::vector<tools::SpriteFrame>(2, tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, 0xFFFF0000u)}})));
  // The scenes' script runs the calls an input gives it, as a scene's own
  // script would, while its scene changes.
  PutData("Scp/Room.scp",
          "ROOM = {}\n"
          "function ROOM:Initialize() if onEnter then dostring(onEnter) end return 1 end\n"
          "function ROOM:UnInitialize() if onLeave then dostring(onLeave) end return 1 end\n"
          "function ROOM.Update(t) if onUpdate then local u = onUpdate onUpdate = nil dostring(u) end return 1 end\n");
  PutData("Scp/Extra.scp", "EXTRA = {}\nfunction EXTRA:Initialize() return 1 end\n");
  PutData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() return 1 end\n");
}

// The record of a kind, named `name`; its data as the level tool writes it.
level_tool::Item Record(int kind, const std::string& name, bool fixedScene) {
  switch (kind) {
    case kPanorama:
      return panorama_level::Panorama(name, "Warp\\Skyft_000.tga");
    case kZone:
      return panorama_level::Zone(name, kLevelName, kDecorNames[0], kSceneNames[0]);
    case kView:
      return panorama_level::View(name, {0.0f, 0.0f, 0.0f, 1.0f}, 1.2f);
    case kSprite:
      // A sprite world paints a panorama's faces; a fixed view shows a sprite.
      return fixedScene ? panorama_level::Sprite(name, "Spr\\Patch.spr", "Show", 0, 1)
                        : sprite_level::SpriteWorld(name, "Spr\\KLaA01.spw",
                                                    {sprite_level::LoopState{"Idle", 0, 1, -1, true}}, "Idle");
    case kFixedView: {
      level_tool::Item item{name, "CFixedViewItem", {}, {}};
      for (const std::string& text : {name, std::string("Pic\\hall.jpg"), std::string("Models\\hall.db")})
        level_tool::PutText(item.data, text);
      return item;
    }
    default: {
      level_tool::Item item{name, "C3DItem", {}, {}};
      for (const std::string& text : {name, std::string("Models\\hero.db"), std::string("NoGravity")})
        level_tool::PutText(item.data, text);
      level_tool::PutInt32(item.data, 0);  // no sound entities
      return item;
    }
  }
}

level_tool::Level MakeLevel(const InputSpec& spec) {
  level_tool::Level level;
  level.name = kLevelName;
  for (size_t d = 0; d < spec.decors.size(); ++d) {
    level_tool::Decor decor;
    decor.name = kDecorNames[d];
    decor.database = "KP";
    for (const SceneSpec& s : spec.decors[d]) {
      level_tool::Scene scene;
      scene.name = kSceneNames[s.name];
      scene.type = s.fixed ? 2 : 0;
      scene.script = "Scp\\Room.scp";
      for (const auto& [kind, name] : s.records) scene.items.push_back(Record(kind, kItemNames[name], s.fixed));
      decor.scenes.push_back(std::move(scene));
    }
    level.decors.push_back(std::move(decor));
  }
  return level;
}

// ---- The core ----------------------------------------------------------------

std::string& StartLog() {
  static std::string log;
  return log;
}

coretest::CProbeCore* StartCore() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  // The engine's log is kept only while the core starts, to tell why it
  // did not; thousands of inputs would fill the output.
  win32::SetDebugOutputSink([](const char* text) { StartLog() += text; });
  WriteData();
  std::atexit([] { std::filesystem::remove_all(Home()); });
  // The clocks move at each reading, so that frames come due at once
  // rather than at the display's rate; kept to the end of the process.
  static coretest::CHandClock* clock = new coretest::CHandClock();
  (void)clock;
  InstallScriptApi();
  auto* core = new coretest::CProbeCore();
  core->keepPixels = false;
  SetCoreInstance(core);
  static coretest::CCoreFixtureParams params;
  CCoreCreateParams create = params.Make(Home(), new CInterface(640, 480));
  if (!core->Create(&create) || !core->BuildMenu()) {
    std::fprintf(stderr, "the core does not start:\n%s\n", StartLog().c_str());
    std::abort();
  }
  win32::SetDebugOutputSink([](const char*) {});
  StartLog().clear();
  core->GetScriptManager().DoString(
      "m = GetMenuPtr()\nCreatePageMenu(m, 'Main', 'Pic\\\\hall.jpg', 'Scp\\\\Extra.scp', '')\n");
  core->RunFrames(1);
  return core;
}

// Runs the operations of one input on the core.
class Session {
 public:
  Session(coretest::CProbeCore& core, const InputSpec& spec, Reader& in)
      : core_(core), spec_(spec), in_(in), runtimeItems_(core.GetRuntimeItems().size()) {}

  void Run() {
    for (int i = 0; i < kItemNameCount; ++i)
      if (spec_.ignoredAtLoad >> i & 1) Lua("AddIgnoredItem('" + std::string(kItemNames[i]) + "')");
    Enter(true, 0);
    for (int n = 0; n < kMaxOperations && !in_.Done(); ++n) Step(Operation(in_.Next() % kOperations));
    // Everything the level made is deleted: nothing holds its items any
    // longer, the hidden names are forgotten. The scene's script still runs
    // its calls as its scene leaves; then nothing it did stays for the next
    // input.
    std::string end = "RemDraggedItem('') DisplayMenu(0) ResetIgnoredItemsList()";
    for (const std::string& name : AllItemNames()) end += " SupInventoryItem('" + name + "')";
    Lua(end + " DestroyAllLevel()");
    core_.RunFrames(2);
    Lua("onEnter = nil onLeave = nil onUpdate = nil " + end);
    coretest::PointerAt(core_, 0, 0, 1, 1, 0, false);
    core_.RunFrames(1);
    // The sprite copies belong to the core and outlive their scene: the
    // script destroys them, so that none reaches the next input. Copies may
    // share a name; each call destroys one.
    std::string destroy;
    for (const std::string& name : AllItemNames())
      destroy += "n_ = 0 while n_ < 64 and DestroyItemByName('" + name + "') == 0 do n_ = n_ + 1 end ";
    Lua(destroy);
    core_.RunFrames(1);
    // No scene left, nothing cached, no copy.
    if (core_.GetCurScenePtr() || !CScene::ItemCache().empty() || core_.GetRuntimeItems().size() != runtimeItems_) {
      std::fprintf(stderr, "left after the level was unloaded: %s%zu cached items, %zu run-time items (%zu before)\n",
                   core_.GetCurScenePtr() ? "the current scene, " : "", CScene::ItemCache().size(),
                   core_.GetRuntimeItems().size(), runtimeItems_);
      std::abort();
    }
  }

 private:
  // ORVEX_FUZZ_TRACE=1 prints each call, to replay an input by hand.
  void Lua(const std::string& text) {
    static const bool trace = std::getenv("ORVEX_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "lua: %s\n", text.c_str());
    core_.GetScriptManager().DoString(text.c_str());
  }
  static std::string Quote(const std::string& text) { return "'" + text + "'"; }

  std::vector<std::string> AllItemNames() const {
    std::vector<std::string> names(kItemNames, kItemNames + kItemNameCount);
    names.insert(names.end(), kExtraNames, kExtraNames + 3);
    return names;
  }
  std::string ItemName(uint8_t b) const {
    const std::vector<std::string> names = AllItemNames();
    return names[b % names.size()];
  }
  // A scene of the level, the current one or an unknown one, as a Lua
  // expression.
  std::string SceneName(uint8_t b) const {
    const int pick = b % (kSceneNameCount + 2);
    if (pick == kSceneNameCount) return "(GetCurSceneName() or '')";
    if (pick == kSceneNameCount + 1) return "'Nowhere'";
    return Quote(kSceneNames[pick]);
  }
  // Enters a scene of the level (or, now and then, a scene or a decor it
  // does not have), loading the level first when asked.
  void Enter(bool load, uint8_t b) {
    const size_t decor = b % spec_.decors.size();
    const auto& scenes = spec_.decors[decor];
    const std::string scene = (b & 0xE0) == 0xE0 ? "Nowhere" : kSceneNames[scenes[(b >> 1) % scenes.size()].name];
    Lua(std::string(load ? "LoadLevel('lvl\\\\fuzz.lvl') " : "") + "SetStateLevel('" + kLevelName + "', " +
        Quote((b & 0xE0) == 0xC0 ? "Nowhere" : kDecorNames[decor]) + ", " + Quote(scene) + ", '')");
    core_.RunFrames(2);
  }

  void Step(Operation op) {
    switch (op) {
      case kEnter:
        return Enter(false, in_.Next());
      case kChangeDecor: {
        const uint8_t b = in_.Next();
        const auto& scenes = spec_.decors[b % spec_.decors.size()];
        Lua("SetStateDecor(" + Quote(kDecorNames[b % spec_.decors.size()]) + ", " +
            Quote(kSceneNames[scenes[(b >> 1) % scenes.size()].name]) + ", '')");
        return core_.RunFrames(2);
      }
      case kCache:
        return Lua("CacheScene(" + SceneName(in_.Next()) + ")");
      case kFlush:
        return Lua("FlushScene(" + SceneName(in_.Next()) + ")");
      case kIgnore:
        return Lua("AddIgnoredItem(" + Quote(ItemName(in_.Next())) + ")");
      case kShowAgain:
        return Lua("RemoveIgnoredItem(" + Quote(ItemName(in_.Next())) + ")");
      case kResetIgnored:
        return Lua("ResetIgnoredItemsList()");
      case kDrag:
        return Lua("SetDraggedItem(" + Quote(ItemName(in_.Next())) + ")");
      case kDrop:
        return Lua("RemDraggedItem('')");
      case kToInventory:
        return Lua("AddInventoryItem(" + Quote(ItemName(in_.Next())) + ")");
      case kFromInventory:
        return Lua("SupInventoryItem(" + Quote(ItemName(in_.Next())) + ")");
      case kToPage:
        return Lua("AddItemMenu(m, 'Main', " + Quote(ItemName(in_.Next())) + ")");
      case kShowMenu:
        return Lua(in_.Next() & 1 ? "ActivatePage(m, 'Main') DisplayMenu(1)" : "DisplayMenu(0)");
      case kCopySprite: {
        const std::string source = ItemName(in_.Next());
        return Lua("CreateSpwItemInstance(" + Quote(source) + ", " + Quote(ItemName(in_.Next())) + ")");
      }
      case kDestroyCopy:
        return Lua("DestroySpwItemInstance(" + Quote(ItemName(in_.Next())) + ")");
      case kFindItem: {
        // What scripts read of and do to an item of the scene, by name.
        const std::string name = Quote(ItemName(in_.Next()));
        static const char* const kUses[] = {"IsVisibleItem(%s)", "SetVisibleItem(%s, 0)", "SetVisibleItem(%s, 1)",
                                            "MoveItem(%s, 0.25, 0.5)", "IsSpwInScene(%s)",
                                            "SetItemLocDescr(%s, 1, 1)"};
        std::string use = kUses[in_.Next() % 6];
        use.replace(use.find("%s"), 2, name);
        return Lua("r_ = " + use);
      }
      case kDestroyItem:
        return Lua("DestroyItemByName(" + Quote(ItemName(in_.Next())) + ")");
      case kUnload: {
        const uint8_t b = in_.Next() % 3;
        Lua(b == 0 ? "DestroyAllLevel()" : b == 1 ? "DestroyLevel('Castle')" : "DestroyLevel('Nowhere')");
        return core_.RunFrames(2);
      }
      case kReload:
        return Enter(true, in_.Next());
      case kRebuild: {
        const uint8_t b = in_.Next();
        Lua("GfxEngineUpdate(" + std::to_string(b & 1) + ", 1, 1, " + std::to_string((b >> 1) % 2) + ", " +
            std::to_string((b >> 2) % 3) + ")");
        return core_.RunFrames(1);
      }
      case kFrames:
        return core_.RunFrames(1 + in_.Next() % 4);
      case kWarpState:
        return Lua(in_.Next() & 1 ? "SaveWarpState()" : "RestaureWarpStateSceneUnactivate()");
      case kPointer: {
        // In a space of 16 x 16 cells; no button, the left or the right one.
        const uint8_t at = in_.Next(), button = in_.Next() % 3;
        coretest::PointerAt(core_, at % 16, at / 16, 16, 16, button, true);
        core_.RunFrames(1);
        if (button) coretest::PointerAt(core_, at % 16, at / 16, 16, 16, button, false);
        return core_.RunFrames(1);
      }
      case kSceneHook: {
        static const char* const kHooks[] = {"onEnter", "onLeave", "onUpdate"};
        const std::string hook = kHooks[in_.Next() % 3];
        const uint8_t call = in_.Next();
        const std::string name = Quote(ItemName(in_.Next()));
        const std::string calls[] = {"CacheScene(GetCurSceneName() or '')",
                                     "FlushScene(GetCurSceneName() or '')",
                                     "AddIgnoredItem(" + name + ")",
                                     "RemoveIgnoredItem(" + name + ")",
                                     "SetDraggedItem(" + name + ")",
                                     "AddInventoryItem(" + name + ")",
                                     "CreateSpwItemInstance(" + name + ", 'Copy_0')",
                                     "DestroySpwItemInstance(" + name + ")",
                                     "DestroyAllLevel()",
                                     "nil"};
        const std::string text = calls[call % (sizeof calls / sizeof *calls)];
        // Set as a Lua string: the call is run by the scene's script.
        return Lua(hook + " = \"" + text + "\"");
      }
      case kOperations:
        break;
    }
  }

  coretest::CProbeCore& core_;
  const InputSpec& spec_;
  Reader& in_;
  const size_t runtimeItems_;
};

// ---- Seeds -------------------------------------------------------------------

std::vector<uint8_t> Op(Operation op, std::vector<uint8_t> args = {}) {
  args.insert(args.begin(), uint8_t(op));
  return args;
}
// Argument bytes of names.
uint8_t ItemArg(const std::string& name) {
  for (int i = 0; i < kItemNameCount + 3; ++i)
    if (name == (i < kItemNameCount ? kItemNames[i] : kExtraNames[i - kItemNameCount])) return uint8_t(i);
  return 0;
}
constexpr uint8_t kCurrentScene = kSceneNameCount;
constexpr uint8_t kUnknownScene = kSceneNameCount + 1;
int Name(const char* name) { return ItemArg(name); }

}  // namespace

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  // Two records of one name in one scene: cached while current, left, come
  // back to, flushed while current, left.
  {
    InputSpec s;
    s.decors = {{{false, 0, {{kPanorama, Name("pano")}, {kSprite, Name("Lamp")}, {kSprite, Name("Lamp")}}},
                 {false, 1, {{kPanorama, Name("pano")}, {kZone, Name("Gate")}}}}};
    s.operations = {Op(kCache, {kCurrentScene}), Op(kEnter, {2}), Op(kEnter, {0}), Op(kFlush, {kCurrentScene}),
                    Op(kEnter, {2}), Op(kFrames, {1})};
    AddSeed(seeds, Encode(s));
  }
  // Every kind in a panorama and a fixed-view scene, names repeated across
  // scenes; the items held elsewhere, then hidden, flushed, the level loaded
  // again.
  {
    InputSpec s;
    s.decors = {{{false, 0,
                  {{kPanorama, Name("pano")}, {kZone, Name("Gate")}, {kView, Name("Door")},
                   {kSprite, Name("Bird")}, {k3D, Name("Hero")}}},
                 {true, 2, {{kFixedView, Name("view")}, {k3D, Name("Hero")}, {kZone, Name("Gate")},
                            {kSprite, Name("Lamp")}}}}};
    s.operations = {Op(kDrag, {ItemArg("Bird")}),    Op(kToInventory, {ItemArg("Gate")}),
                    Op(kToPage, {ItemArg("Hero")}),  Op(kShowMenu, {1}),
                    Op(kFrames, {1}),                Op(kShowMenu, {0}),
                    Op(kCache, {0}),                 Op(kIgnore, {ItemArg("Hero")}),
                    Op(kFrames, {0}),                Op(kEnter, {2}),
                    Op(kDrag, {ItemArg("view")}),    Op(kIgnore, {ItemArg("view")}),
                    Op(kFrames, {1}),                Op(kShowAgain, {ItemArg("Hero")}),
                    Op(kFlush, {0}),                 Op(kReload, {0}),
                    Op(kFindItem, {ItemArg("Bird"), 3}), Op(kResetIgnored)};
    AddSeed(seeds, Encode(s));
  }
  // Sprite copies made and destroyed, items looked up and destroyed by name,
  // the decor changed, the place saved and restored, the display rebuilt.
  {
    InputSpec s;
    s.decors = {{{false, 0, {{kPanorama, Name("pano")}, {kSprite, Name("Bird")}, {kSprite, Name("Lamp")}}}},
                {{true, 3, {{kFixedView, Name("view")}, {kSprite, Name("Bird")}, {k3D, Name("Lamp")}}}}};
    s.ignoredAtLoad = 1 << Name("Lamp");
    s.operations = {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                    Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_1")}),
                    Op(kFindItem, {ItemArg("Copy_0"), 0}),
                    Op(kDestroyCopy, {ItemArg("Copy_1")}),
                    Op(kToInventory, {ItemArg("Copy_0")}),
                    Op(kFrames, {2}),
                    Op(kWarpState, {1}),
                    Op(kChangeDecor, {1}),
                    Op(kWarpState, {0}),
                    Op(kFrames, {1}),
                    Op(kDestroyItem, {ItemArg("Copy_0")}),
                    Op(kRebuild, {3}),
                    Op(kCache, {kUnknownScene}),
                    Op(kFlush, {kUnknownScene}),
                    Op(kShowAgain, {ItemArg("Lamp")}),
                    Op(kChangeDecor, {0}),
                    Op(kUnload),
                    Op(kReload, {1})};
    AddSeed(seeds, Encode(s));
  }
  // The same names in both decors, cached in one and flushed from the other.
  {
    InputSpec s;
    s.decors = {{{false, 0, {{kPanorama, Name("pano")}, {k3D, Name("Hero")}, {k3D, Name("Hero")}}},
                 {true, 2, {{kFixedView, Name("view")}, {kFixedView, Name("view")}, {k3D, Name("Hero")}}}},
                {{false, 0, {{kPanorama, Name("pano")}, {kView, Name("Hero")}}}}};
    s.operations = {Op(kCache, {0}),       Op(kCache, {2}),     Op(kEnter, {2}),         Op(kChangeDecor, {1}),
                    Op(kFlush, {0}),       Op(kChangeDecor, {0}), Op(kIgnore, {ItemArg("Hero")}),
                    Op(kEnter, {0}),       Op(kFrames, {3}),    Op(kUnload)};
    AddSeed(seeds, Encode(s));
  }
  // The scene's own script caching, flushing, hiding and holding items as
  // its scene comes and goes; a click on a zone that leads elsewhere; the
  // level unloaded by its name.
  {
    InputSpec s;
    s.decors = {{{false, 0, {{kPanorama, Name("pano")}, {kZone, Name("Gate")}, {kSprite, Name("Bird")}}},
                 {true, 1, {{kFixedView, Name("view")}, {kSprite, Name("Bird")}, {k3D, Name("Hero")}}}}};
    s.operations = {Op(kSceneHook, {1, 4, ItemArg("Bird")}),
                    Op(kSceneHook, {0, 0, 0}),
                    Op(kEnter, {2}),
                    Op(kSceneHook, {2, 1, 0}),
                    Op(kFrames, {1}),
                    Op(kSceneHook, {0, 2, ItemArg("Hero")}),
                    Op(kEnter, {0}),
                    Op(kPointer, {8 + 16 * 8, 1}),
                    Op(kPointer, {0, 0}),
                    Op(kSceneHook, {1, 8, 0}),
                    Op(kEnter, {2}),
                    Op(kReload, {0}),
                    Op(kUnload, {1})};
    AddSeed(seeds, Encode(s));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static coretest::CProbeCore* core = StartCore();
  Reader in{data, size};
  const InputSpec spec = Decode(in);
  PutData("lvl/fuzz.lvl", level_tool::Write(MakeLevel(spec)));
  Session(*core, spec, in).Run();
  return 0;
}
