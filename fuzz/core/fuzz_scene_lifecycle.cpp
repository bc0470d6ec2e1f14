// The life of the scene items of levels on a whole core, driven as scripts
// drive it. The input describes one or two small levels (decors of panorama
// and fixed-view scenes whose records of every scene-item kind take their
// names from a small pool, so that names repeat within a scene, across
// scenes and across levels; sprites and 3D items with sound entities; zones
// that lead into either level), which the level tool writes, then a sequence
// of operations run as Lua calls through the core's script manager: levels
// loaded, entered and unloaded, places and decors changed, scenes cached and
// flushed, items hidden and shown again, dragged, put in the inventory and on
// a menu page, sprite copies made and destroyed, items looked up and tested
// by name, the place saved and restored, the display rebuilt, the screen
// clicked, frames run (each a game's 40 milliseconds). A change of place
// asks for it: its frames run when the input says, so that other operations
// may come between. The scenes' own script runs any of these operations
// (one or two, set by the input) as its scene is entered, left or updated,
// and from inside the notifications its items send it: a zone's click
// (answering 1 or 0, as the input says), hover and leave; a sprite's click,
// hover and leave; a sprite state's start, loop and end; a 3D item's update
// and animation; a sound's loop, end or stop (which comes at once, from
// inside the item whose state let its sounds go); an action (a tic's start).
// The hooks nest at most twice and run at most 16 times an input. A scene may
// be lively: its sprites' states tell the script of each part, and its
// sprites, large enough for the mouse to find, hear it; the input moves the
// mouse and clicks over zones and sprites. A scene may have states: its
// sprites have three, which tics and automata change by themselves, and its
// 3D items' automata go from one state to the other; every state has the
// record's sounds, which start and stop with it. The input plays, stops,
// pauses and resumes states by name.
//
// Each input ends with frames that update and draw everything the last
// operations left: the place (after the change asked last and its
// transition), the interface with its drag, the menu's page, and the
// inventory read through. Then every level is unloaded, so that every item
// it made is deleted, and nothing may be left. The sanitizers are the
// oracle (an item read after it is freed, freed twice, or left behind).
//
// The core is started once per process on a data folder written here, and
// kept; what an input changes of it (display settings, hidden names, the
// inventory, the drag, the menu, the scripts' globals, the mouse) is set
// back at the start of the next one.
//
// The seeds include the faults of the scene cache found by hand, those of
// items whose notifications end their scene or destroy or add items (E1 to
// E5), one each, and those of items whose state's sounds stop inside them
// while the script told of the stop ends the scene or destroys the item.
// ORVEX_FUZZ_SEED=<name>[,<name>...] keeps only those seeds (with -runs=0,
// the plain driver then runs just them); ORVEX_FUZZ_TRACE=1 prints the
// script calls of each input and the frames run, with the place they lead to
// and the engine's log, to replay it by hand.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/world/interface.h"
#include "engine/world/menu.h"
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
#include "tools/audio/sound_files.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace {

// The names records, scenes, decors and levels take.
const char* const kItemNames[] = {"Lamp", "Gate", "Hero", "view", "pano", "Bird", "Door"};
constexpr int kItemNameCount = int(sizeof kItemNames / sizeof *kItemNames);
// Names the operations use besides: sprite copies and a name no item has.
const char* const kExtraNames[] = {"Copy_0", "Copy_1", "Nowhere"};
constexpr int kExtraNameCount = int(sizeof kExtraNames / sizeof *kExtraNames);
const char* const kSceneNames[] = {"Warp_1", "Warp_2", "Hall", "Yard"};
constexpr int kSceneNameCount = 4;
const char* const kDecorNames[] = {"Keep", "Quay"};
constexpr int kMaxDecors = 2;
constexpr int kMaxScenes = 3;
constexpr int kMaxRecords = 6;
constexpr int kMaxOperations = 64;
// The levels: their names and files (as scripts name them, and on disk).
const char* const kLevelNames[] = {"Castle", "Tower"};
const char* const kLevelFiles[] = {"lvl\\fuzz.lvl", "lvl\\tower.lvl"};
const char* const kLevelPaths[] = {"lvl/fuzz.lvl", "lvl/tower.lvl"};
constexpr int kMaxLevels = 2;
// How deep the scene's script may run operations from operations it runs
// (a hook set by a hook), as the input describes them and as they run; and
// how many times in all its hooks run in one input (a hook that changes the
// place when its scene is entered or left would change it at every frame).
constexpr int kMaxHookDepth = 2;
constexpr int kHookRuns = 16;
// The hooks of the scenes' script, as a hook operation's byte names them (a
// null clears them all): the scene's own entry points, then the items'
// notifications (a zone's click, hover and leave; a sprite's click, hover
// and leave; a sprite state's start, loop and end; a 3D item's update and
// animation), then a sound's notification and an action's. The first two
// run at each activation or deactivation, the others once, at the next call.
const char* const kHooks[] = {"onEnter",     "onLeave",       "onUpdate",    nullptr,      "onZoneClick",
                              "onZoneHover", "onZoneOut",     "onSpriteClick", "onSpriteHover", "onSpriteOut",
                              "onAnimStart", "onAnimLoop",    "onAnimEnd",   "on3DUpdate", "on3DAnim",
                              nullptr,       "onSound",       "onAction"};
constexpr int kHookCount = int(sizeof kHooks / sizeof *kHooks);
// A hook operation's byte names the hook with its four low bits and bit 6.
constexpr int HookIndex(uint8_t b) { return ((b & 15) | (b >> 6 & 1) << 4) % kHookCount; }
// The states the input names: those of the sprites of a scene of states
// (see Record), those of the 3D items' automata, and one no item has.
const char* const kStateNames[] = {"Idle", "Walk", "Flare", "walk", "Nowhere"};
constexpr int kStateNameCount = int(sizeof kStateNames / sizeof *kStateNames);
// The frames the end of an input waits at most for the change asked last
// and its transition.
constexpr int kSettleFrames = 24;
// The game time a frame takes besides the clock's own steps, in
// milliseconds: the sprites' states step, loop and end within a few frames,
// as at a game's pace.
constexpr int kFrameMs = 40;

// The kinds of records.
enum RecordKind { kPanorama, kZone, kView, kSprite, kFixedView, k3D, kRecordKinds };
// A record's byte: its kind, its name and what else it has (a sprite's or 3D
// item's sound, a zone's destination).
constexpr int kRecordVariants = kRecordKinds * kItemNameCount;

// The operations.
enum Operation {
  kEnter,          // a place, and whether to load its level's file first and run the frames now
  kChangeDecor,    // a place of the current level, and whether to run the frames now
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
  kMenu,           // shown or not, its page activated again
  kCopySprite,     // source and copy names
  kDestroyCopy,    // an item name
  kFindItem,       // an item name and what to do with it
  kDestroyItem,    // an item name
  kLoad,           // a level's file, loaded without entering it
  kUnload,         // every level, one by its name or an unknown one, and whether to run the frames now
  kRebuild,        // display settings, and whether to run the frame now
  kFrames,         // how many
  kWarpState,      // save the place, restore it, restore it leaving the scene first
  kPointer,        // a point of the screen and a button clicked there
  kSceneHook,      // operations the scenes' script runs at each activation or deactivation, or at the next update
  kAnimate,        // an item name, the call and a state name
  kOperations
};

// A readable input: the levels' decors and scenes, the names hidden before
// the first level loads and the operations. Seeds are written from it; the
// fuzzer's inputs are decoded into it.
struct RecordSpec {
  int kind = kPanorama;
  int name = 0;
  int extra = 0;  // 0 to 5 (see SoundOf and DestinationOf)
};
struct SceneSpec {
  bool fixed = false;
  int name = 0;
  std::vector<RecordSpec> records;
  // Its sprites' states tell the scene's script as they start, loop and
  // end, and the sprites hear the mouse (see Record).
  bool lively = false;
  // Its sprites have three states, with tics or an automaton, and its 3D
  // items' automata change state by themselves (see Record).
  bool stateful = false;
};
struct DecorSpec {
  std::vector<SceneSpec> scenes;
  // Two scenes of one name make the level fail to load: the decoder gives a
  // scene a name of its own unless this is set.
  bool sameNames = false;
};
using LevelSpec = std::vector<DecorSpec>;
struct InputSpec {
  std::vector<LevelSpec> levels;
  uint8_t ignoredAtLoad = 0;  // a bit per item name
  std::vector<std::vector<uint8_t>> operations;  // the operation, then its arguments
};

// The bytes of an input.
std::vector<uint8_t> Encode(const InputSpec& spec) {
  std::vector<uint8_t> out;
  const size_t second = spec.levels.size() > 1 ? spec.levels[1].size() - 1 : 0;
  out.push_back(uint8_t((spec.levels[0].size() - 1) | (spec.levels.size() - 1) << 1 | second << 2));
  for (const LevelSpec& level : spec.levels)
    for (const DecorSpec& decor : level) {
      out.push_back(uint8_t((decor.scenes.size() - 1) | (decor.sameNames ? 0xE0 : 0)));
      for (const SceneSpec& scene : decor.scenes) {
        const size_t shape =
            scene.records.size() + (kMaxRecords + 1) * ((scene.lively ? 1 : 0) + (scene.stateful ? 2 : 0));
        out.push_back(uint8_t((scene.fixed ? 1 : 0) | scene.name << 1 | shape << 3));
        for (const RecordSpec& r : scene.records)
          out.push_back(uint8_t(r.kind + kRecordKinds * r.name + kRecordVariants * r.extra));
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
  const uint8_t shape = in.Next();
  spec.levels.resize(1 + (shape >> 1) % kMaxLevels);
  for (size_t l = 0; l < spec.levels.size(); ++l) {
    spec.levels[l].resize(1 + (shape >> (l == 0 ? 0 : 2)) % kMaxDecors);
    for (DecorSpec& decor : spec.levels[l]) {
      const uint8_t d = in.Next();
      decor.scenes.resize(1 + (d & 0x1F) % kMaxScenes);
      decor.sameNames = (d & 0xE0) == 0xE0;
      bool used[kSceneNameCount] = {};
      for (SceneSpec& scene : decor.scenes) {
        const uint8_t b = in.Next();
        scene.fixed = b & 1;
        scene.name = (b >> 1) % kSceneNameCount;
        // With at most three scenes, a name of its own is always left.
        while (!decor.sameNames && used[scene.name]) scene.name = (scene.name + 1) % kSceneNameCount;
        used[scene.name] = true;
        scene.records.resize((b >> 3) % (kMaxRecords + 1));
        scene.lively = (b >> 3) / (kMaxRecords + 1) % 2;
        scene.stateful = (b >> 3) / (kMaxRecords + 1) / 2 % 2;
        for (RecordSpec& r : scene.records) {
          const uint8_t v = in.Next();
          r.kind = v % kRecordKinds;
          r.name = (v / kRecordKinds) % kItemNameCount;
          r.extra = v / kRecordVariants;
        }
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

std::filesystem::path DataPath(const std::string& name) { return Home() / "CMN" / "CMN" / name; }

void PutData(const std::string& name, const std::vector<uint8_t>& bytes) {
  coretest::WriteFile(DataPath(name), std::string(bytes.begin(), bytes.end()));
}
void PutData(const std::string& name, const std::string& bytes) { coretest::WriteFile(DataPath(name), bytes); }

// A short tone, as the sound entities play it.
std::vector<uint8_t> Tone(double step) {
  std::vector<int16_t> samples(2205);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(6000 * std::sin(double(i) * step));
  return tools::WavFile(tools::Pcm16(samples), 22050, 16, 1);
}

// Everything the records refer to: the panorama's faces, a fixed view's
// picture and database (a camera per scene name), two models with their
// animations and automata, sprite-world and sprite files and the automaton
// of some, the sounds, the scenes' script and the menu page's.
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
  // Two short states that follow each other: the 3D items' automatons
  // change state (and tell the scene's script) every few frames.
  PutData("Models/idle.db", scene_test::StillAnimation(3));
  PutData("Models/hero.au2", "idle idle.db { default idle go walk }\nwalk idle.db { default idle }\nend\n");
  // The 3D items of a scene of states: the same model, whose automaton goes
  // from one state to the other by itself.
  PutData("Models/pacer.db", scene_test::PictureSquareModel("green.tga"));
  PutData("Models/pacer.au2", "Idle idle.db { default Walk }\nWalk idle.db { default Idle }\nend\n");
  const std::vector<uint8_t> world = sprite_level::SquareWorld(
      {sprite_level::Square{0, 40, 40, 16, 0xFF10F010u}, sprite_level::Square{0, 60, 40, 16, 0xFFF01010u}});
  const std::vector<uint8_t> sprite = tools::BuildSprite(
      std::vector<tools::SpriteFrame>(2, tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, 0xFFFF0000u)}}));
  // The pictures of the sprites of a lively scene, large enough that the
  // mouse finds them: half of the panorama's first face, the screen's top
  // left quarter (see Record).
  const std::vector<uint8_t> largeWorld = sprite_level::SquareWorld(
      {sprite_level::Square{0, 0, 128, 256, 0xFF10F010u}, sprite_level::Square{0, 0, 128, 256, 0xFFF01010u}});
  const std::vector<uint8_t> largeSprite = tools::BuildSprite(std::vector<tools::SpriteFrame>(
      2, tools::SpriteFrame{{320, 240, std::vector<uint32_t>(320 * 240, 0xFFFF0000u)}}));
  PutData("Spr/KLaA01.spw", world);
  PutData("Spr/Patch.spr", sprite);
  PutData("Spr/KLaB01.spw", largeWorld);
  PutData("Spr/Wide.spr", largeSprite);
  // The same pictures for the sprites of a scene of states, whose files
  // name their members (see SpriteFile), and the automaton of member C.
  for (const char* member : {"C", "D", "E"}) {
    PutData(std::string("Spr/KLa") + member + "01.spw", world);
    PutData(std::string("Spr/KLa") + member + "01.spr", sprite);
    PutData(std::string("Spr/KLb") + member + "01.spw", largeWorld);
    PutData(std::string("Spr/KLb") + member + "01.spr", largeSprite);
  }
  const std::string automaton =
      "Idle \"1 2\" \"loop 2\" default notifyloop { default Walk }\n"
      "Walk \"1 2\" \"loop 1\" { default Flare }\n"
      "Flare \"2 2\" notifyend { default Idle }\nend\n";
  PutData("Spr/KLaC.au2", automaton);
  PutData("Spr/KLbC.au2", automaton);
  PutData("hum.wav", Tone(0.1));
  PutData("bell.wav", Tone(0.3));
  // The scenes' script runs the calls an input gives it, as a scene's own
  // script would, while its scene changes and from inside the
  // notifications of its items (kHooks); a zone's notification answers as
  // the input says. Calls that make their scene change again nest at most
  // twice, and the input's budget of runs ends a cycle of changes.
  PutData("Scp/Room.scp",
          "ROOM = {}\n"
          "depth_ = depth_ or 0\n"
          "hooks_ = hooks_ or 0\n"
          "zoneAnswer_ = zoneAnswer_ or 1\n"
          "function RunHook_(text)\n"
          "  if text and depth_ < " + std::to_string(kMaxHookDepth) + " and hooks_ > 0 then\n"
          "    hooks_ = hooks_ - 1 depth_ = depth_ + 1 dostring(text) depth_ = depth_ - 1\n"
          "  end\n"
          "end\n"
          "function Fire_(hook) local text = getglobal(hook) setglobal(hook, nil) RunHook_(text) end\n"
          "function ROOM:Initialize() RunHook_(onEnter) return 1 end\n"
          "function ROOM:UnInitialize() RunHook_(onLeave) return 1 end\n"
          "function ROOM.Update(t) Fire_('onUpdate') return 1 end\n"
          "function ROOM.ZoneClicNotify(zone, over, click)\n"
          "  if click == 1 then Fire_('onZoneClick') elseif over == 1 then Fire_('onZoneHover')\n"
          "  else Fire_('onZoneOut') end\n"
          "  return zoneAnswer_\n"
          "end\n"
          "function ROOM.SpriteNotify(sprite, over, click)\n"
          "  if click == 1 then Fire_('onSpriteClick') elseif over == 1 then Fire_('onSpriteHover')\n"
          "  else Fire_('onSpriteOut') end\n"
          "end\n"
          "function ROOM.SpriteAnimNotify(sprite, state, start, loop, last)\n"
          "  if start == 1 then Fire_('onAnimStart') elseif loop == 1 then Fire_('onAnimLoop')\n"
          "  else Fire_('onAnimEnd') end\n"
          "end\n"
          "function ROOM.PostUpdate(item) Fire_('on3DUpdate') return 1 end\n"
          "function ROOM.Anim3DNotify(item, what, state) Fire_('on3DAnim') return 1 end\n"
          "function ROOM.SoundNotify(sound, looped, ended, category) Fire_('onSound') return 1 end\n"
          "function ROOM.ActionNotify(name, event, data, value) Fire_('onAction') return 1 end\n");
  PutData("Scp/Extra.scp", "EXTRA = {}\nfunction EXTRA:Initialize() return 1 end\n");
  PutData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() return 1 end\n");
}

// The sound entity of a sprite state or a 3D item's state: none, one of the
// two sounds for ever (stopped as the state ends) or once, both every
// second, or one again as soon as it ends.
sprite_level::SoundEntity SoundOf(int extra) {
  switch (extra) {
    case 1: return {{"hum.wav"}, 0};
    case 2: return {{"bell.wav"}, 0};
    case 3: return {{"hum.wav"}, -1};
    case 4: return {{"hum.wav", "bell.wav"}, 1};
    case 5: return {{"bell.wav"}, -1};
    case 6: return {{"bell.wav"}, -2};
    default: return {};
  }
}

// Where a zone of a level leads: a scene name of the first decor of its
// own level or of the other one (which is never loaded beside it: a level
// loaded unloads the others).
struct Destination {
  int level;
  int scene;
};
Destination DestinationOf(int extra, int level) {
  return {(level + extra % kMaxLevels) % kMaxLevels, extra / kMaxLevels % kSceneNameCount};
}

// The sprite of a record of a scene of states: a world on a panorama, a
// sprite in a fixed view, large in a lively scene; its file names its member
// (the fourth letter), which its name gives: E for plain states, D for a
// tic, C for an automaton.
char MemberOf(const RecordSpec& r) { return "EDC"[r.name % 3]; }
std::string SpriteFile(const RecordSpec& r, const SceneSpec& scene) {
  return std::string("Spr\\KL") + (scene.lively ? "b" : "a") + MemberOf(r) + "01." + (scene.fixed ? "spr" : "spw");
}

// A sprite of a scene of states has three, each with the record's sound set:
// "Idle", the default, loops for ever; "Flare" plays once; "Walk" loops twice
// and then ends the state. One of member D lets each pass of "Idle" start its
// tic, which plays "Flare" on the first sprite of member D (itself, or
// another) and gives that one its state back as "Flare" ends; one of member
// C runs its automaton (Spr\KLaC.au2, see WriteData) over the same states:
// "Idle" twice, "Walk" once, "Flare", and again. In a lively scene the loops
// have a start and an end part, the states tell the scene's script of each
// part and the sprite hears the mouse.
level_tool::Item StatefulSprite(const RecordSpec& r, const SceneSpec& scene) {
  const sprite_level::SoundEntity sound = SoundOf(r.extra);
  const bool lively = scene.lively;
  std::vector<sprite_level::Tic> tics;
  if (MemberOf(r) == 'D') tics.push_back({"D_Flare", 100, 0});
  const std::vector<sprite_level::LoopState> states = {
      {"Idle", 0, 1, -1, true, tics, false, sound, lively, lively},
      {"Flare", 0, 1, -1, false, {}, true, sound, false, lively},
      {"Walk", 0, 1, 2, false, {}, false, sound, lively, lively, true}};
  return sprite_level::SpriteWorld(kItemNames[r.name], SpriteFile(r, scene), states, "Idle", lively ? 4 : 0);
}

// The record of a kind, named `name`; its data as the level tool writes it.
level_tool::Item Record(const RecordSpec& r, const SceneSpec& scene, int level) {
  const std::string name = kItemNames[r.name];
  switch (r.kind) {
    case kPanorama:
      return panorama_level::Panorama(name, "Warp\\Skyft_000.tga");
    case kZone: {
      const Destination to = DestinationOf(r.extra, level);
      return panorama_level::Zone(name, kLevelNames[to.level], kDecorNames[0], kSceneNames[to.scene]);
    }
    case kView:
      return panorama_level::View(name, {0.0f, 0.0f, 0.0f, 1.0f}, 1.2f);
    case kSprite: {
      // A sprite world paints a panorama's faces; a fixed view shows a
      // sprite. In a lively scene the picture is large, the state has a
      // start and an end part around its loop (played twice for an odd
      // `extra`, else for ever) and tells the scene's script of each, and
      // the sprite hears the mouse (a click acts).
      if (scene.stateful) return StatefulSprite(r, scene);
      sprite_level::LoopState state{"Idle", 0, 1, -1, true, {}, false, SoundOf(r.extra)};
      if (!scene.lively)
        return sprite_level::SpriteWorld(name, scene.fixed ? "Spr\\Patch.spr" : "Spr\\KLaA01.spw", {state}, "Idle");
      state.framed = state.notify = true;
      if (r.extra % 2) state.count = 2;
      return sprite_level::SpriteWorld(name, scene.fixed ? "Spr\\Wide.spr" : "Spr\\KLaB01.spw", {state}, "Idle", 4);
    }
    case kFixedView: {
      level_tool::Item item{name, "CFixedViewItem", {}, {}};
      for (const std::string& text : {name, std::string("Pic\\hall.jpg"), std::string("Models\\hall.db")})
        level_tool::PutText(item.data, text);
      return item;
    }
    default: {
      // In a scene of states the model's automaton goes from one state to
      // the other by itself, and both states have the sounds.
      const sprite_level::SoundEntity sound = SoundOf(r.extra);
      std::vector<std::pair<std::string, sprite_level::SoundEntity>> sounds;
      const std::vector<const char*> states = scene.stateful ? std::vector<const char*>{"Idle", "Walk"}
                                                             : std::vector<const char*>{"idle"};
      if (!sound.sounds.empty())
        for (const char* state : states) sounds.emplace_back(state, sound);
      return sprite_level::Item3D(name, scene.stateful ? "Models\\pacer.db" : "Models\\hero.db", "NoGravity", sounds);
    }
  }
}

level_tool::Level MakeLevel(const LevelSpec& spec, int index) {
  level_tool::Level level;
  level.name = kLevelNames[index];
  for (size_t d = 0; d < spec.size(); ++d) {
    level_tool::Decor decor;
    decor.name = kDecorNames[d];
    decor.database = "KP";
    for (const SceneSpec& s : spec[d].scenes) {
      level_tool::Scene scene;
      scene.name = kSceneNames[s.name];
      scene.type = s.fixed ? 2 : 0;
      scene.script = "Scp\\Room.scp";
      for (const RecordSpec& r : s.records) scene.items.push_back(Record(r, s, index));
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
  // Traced, the engine's log goes along with the calls.
  if (std::getenv("ORVEX_FUZZ_TRACE"))
    win32::SetDebugOutputSink([](const char* text) { std::fprintf(stderr, "log: %s", text); });
  else
    win32::SetDebugOutputSink([](const char*) {});
  StartLog().clear();
  core->GetScriptManager().DoString(
      "m = GetMenuPtr()\nCreatePageMenu(m, 'Main', 'Pic\\\\hall.jpg', 'Scp\\\\Extra.scp', '')\n");
  core->RunFrames(1);
  return core;
}

// A text as a Lua string: the calls a hook runs are set as one.
std::string LuaString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The call that clears every hook of the scenes' script.
std::string ClearHooks() {
  std::string calls;
  for (const char* hook : kHooks)
    if (hook) calls += std::string(hook) + " = nil ";
  return calls;
}

// What an operation does: the script calls it makes, then, when it runs
// from the input rather than from a hook, a click and frames.
struct Action {
  std::string calls;
  int pointer = -1;  // the cell clicked, in a space of 16 x 16
  int button = 0;    // none, left, right
  int frames = 0;
};

// Runs the operations of one input on the core.
class Session {
 public:
  Session(coretest::CProbeCore& core, const InputSpec& spec, Reader& in)
      : core_(core), spec_(spec), in_(in), runtimeItems_(core.GetRuntimeItems().size()) {}

  void Run() {
    Reset();
    std::string hide;
    for (int i = 0; i < kItemNameCount; ++i)
      if (spec_.ignoredAtLoad >> i & 1) hide += "AddIgnoredItem('" + std::string(kItemNames[i]) + "') ";
    Lua(hide + EnterCalls(0, true));
    Frames(2);
    for (int n = 0; n < kMaxOperations && !in_.Done(); ++n) Perform(Read(0));
    ReadEverything();
    TearDown();
  }

 private:
  // ORVEX_FUZZ_TRACE=1 prints each call, to replay an input by hand.
  void Lua(const std::string& text) {
    static const bool trace = std::getenv("ORVEX_FUZZ_TRACE") != nullptr;
    if (text.empty()) return;
    if (trace) std::fprintf(stderr, "lua: %s\n", text.c_str());
    core_.GetScriptManager().DoString(text.c_str());
  }
  // Traced with the place they lead to.
  void Frames(int count) {
    if (count <= 0) return;
    for (int n = 0; n < count; ++n) {
      coretest::CHandClock::Advance(kFrameMs);
      core_.RunFrames(1);
    }
    static const bool trace = std::getenv("ORVEX_FUZZ_TRACE") != nullptr;
    if (!trace) return;
    std::string decor, shortcut, scene;
    core_.GetCurrentPlace(decor, shortcut, scene);
    CLevel* level = core_.GetCurLevel();
    std::fprintf(stderr, "frames: %d, at %s/%s/%s, %zu levels\n", count, level ? core_.GetCurLevelName() : "-",
                 decor.c_str(), scene.c_str(), core_.GetLevels().size());
  }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }

  // What the previous input changed of the core and of the scripts' globals
  // is set back: the display settings, the hidden names, the drag, the
  // inventory, the menu and its page, the scenes' hooks, the saved place,
  // the mouse.
  void Reset() {
    std::string calls =
        ClearHooks() + "zoneAnswer_ = 1 depth_ = 0 hooks_ = " + std::to_string(kHookRuns) +
        " r_ = nil n_ = nil "
        "CurLevelFile = nil CurLevel = nil CurDecor = nil CurScene = nil CurViewFOV = nil "
        "CurViewQuaternion0 = nil CurViewQuaternion1 = nil CurViewQuaternion2 = nil CurViewQuaternion3 = nil "
        "CurViewTranslation0 = nil CurViewTranslation1 = nil CurViewTranslation2 = nil "
        "ResetIgnoredItemsList() RemDraggedItem('') DisplayMenu(0) GfxEngineUpdate(1, 1, 1, 0, 0)";
    // The page is activated again (which empties it) only when it holds
    // items or was never activated: the activation starts a transition.
    CMenu* menu = core_.GetMenu();
    CPage* page = menu ? menu->FindPagePtr("Main") : nullptr;
    if (page && (!page->IsActivated() || !page->GetItems().empty())) calls += " ActivatePage(m, 'Main')";
    Lua(calls);
    if (CInterface* root = core_.GetRootInterface())
      while (const char* held = root->GetNextItemName(true)) {
        const std::string name = held;
        if (!root->RemoveItem(name.c_str())) break;
      }
    coretest::PointerAt(core_, 0, 0, 1, 1, 0, false);
    Frames(1);
    Settle();
  }

  // The frames that read what the last operations left: the change asked
  // last (and the scene's hooks it runs) and its transition play out, then
  // the place is updated and drawn with the interface and its drag, the
  // menu with its page, and the inventory is read through.
  void ReadEverything() {
    Lua("DisplayMenu(0)");
    Settle();
    Frames(2);
    Lua("DisplayMenu(1)");
    Frames(2);
    Lua("DisplayMenu(0) r_ = IsItemInInventory('Nowhere')");
  }

  // Frames until the change asked for (a zone's included, which takes a few
  // steps) and its transition are over, a bounded number.
  void Settle() {
    for (int n = 0; n < kSettleFrames && (core_.IsLevelChangePending() || core_.IsSceneChangeRunning() ||
                                          core_.IsTransitionRunning());
         ++n)
      Frames(1);
  }

  // Everything the levels made is deleted: nothing holds their items any
  // longer, the hidden names are forgotten. The scene's script still runs
  // its calls as its scene leaves (it may ask for a level again: then that
  // goes too); then nothing it did stays for the next input.
  void TearDown() {
    std::string end = "RemDraggedItem('') DisplayMenu(0) ResetIgnoredItemsList()";
    for (const std::string& name : AllItemNames()) end += " SupInventoryItem('" + name + "')";
    Lua(end + " DestroyAllLevel()");
    Frames(2);
    for (int n = 0; n < 3 && !core_.GetLevels().empty(); ++n) {
      Lua(ClearHooks() + "DestroyAllLevel()");
      Frames(2);
    }
    Lua(ClearHooks() + end);
    coretest::PointerAt(core_, 0, 0, 1, 1, 0, false);
    Frames(1);
    // A zone's change still under way would go on into the next input.
    Settle();
    // The sprite copies belong to the core and outlive their scene: the
    // script destroys them, so that none reaches the next input. Copies may
    // share a name; each call destroys one.
    std::string destroy;
    for (const std::string& name : AllItemNames())
      destroy += "n_ = 0 while n_ < 64 and DestroyItemByName('" + name + "') == 0 do n_ = n_ + 1 end ";
    Lua(destroy);
    Frames(1);
    // No level left, no scene, nothing cached, no copy.
    if (!core_.GetLevels().empty() || core_.GetCurScenePtr() || !CScene::ItemCache().empty() ||
        core_.GetRuntimeItems().size() != runtimeItems_) {
      std::fprintf(stderr,
                   "left after the levels were unloaded: %zu levels, %s%zu cached items, %zu run-time items (%zu "
                   "before)\n",
                   core_.GetLevels().size(), core_.GetCurScenePtr() ? "the current scene, " : "",
                   CScene::ItemCache().size(), core_.GetRuntimeItems().size(), runtimeItems_);
      std::abort();
    }
  }

  void Perform(const Action& action) {
    Lua(action.calls);
    if (action.pointer >= 0) {
      const int x = action.pointer % 16, y = action.pointer / 16;
      coretest::PointerAt(core_, x, y, 16, 16, action.button, true);
      Frames(1);
      if (action.button) coretest::PointerAt(core_, x, y, 16, 16, action.button, false);
      Frames(1);
    }
    Frames(action.frames);
  }

  std::vector<std::string> AllItemNames() const {
    std::vector<std::string> names(kItemNames, kItemNames + kItemNameCount);
    names.insert(names.end(), kExtraNames, kExtraNames + kExtraNameCount);
    return names;
  }
  std::string ItemName(uint8_t b) const {
    const std::vector<std::string> names = AllItemNames();
    return Quote(names[b % names.size()]);
  }
  // A scene of the levels, the current one or an unknown one, as a Lua
  // expression.
  std::string SceneName(uint8_t b) const {
    const int pick = b % (kSceneNameCount + 2);
    if (pick == kSceneNameCount) return "(GetCurSceneName() or '')";
    if (pick == kSceneNameCount + 1) return "'Nowhere'";
    return Quote(kSceneNames[pick]);
  }
  // A place of a level of the input, or now and then a scene or a decor it
  // does not have: the level, its decor and scene names. Bit 0 picks the
  // decor, bits 1 and 2 the scene, bit 3 the level; 6 or 7 in the top three
  // bits an unknown decor or scene.
  struct Place {
    int level;
    std::string decor;
    std::string scene;
  };
  Place PlaceOf(uint8_t b) const {
    const int level = (b >> 3) % int(spec_.levels.size());
    const size_t decor = b % spec_.levels[level].size();
    const auto& scenes = spec_.levels[level][decor].scenes;
    return {level, (b & 0xE0) == 0xC0 ? "Nowhere" : kDecorNames[decor],
            (b & 0xE0) == 0xE0 ? "Nowhere" : kSceneNames[scenes[(b >> 1 & 3) % scenes.size()].name]};
  }
  std::string EnterCalls(uint8_t b, bool load) const {
    const Place place = PlaceOf(b);
    return std::string(load ? "LoadLevel(" + Quote(kLevelFiles[place.level]) + ") " : "") + "SetStateLevel(" +
           Quote(kLevelNames[place.level]) + ", " + Quote(place.decor) + ", " + Quote(place.scene) + ", '')";
  }

  // Reads one operation and its arguments; `depth` counts the hooks it is
  // set in.
  Action Read(int depth) {
    const Operation op = Operation(in_.Next() % kOperations);
    switch (op) {
      case kEnter: {
        const uint8_t place = in_.Next(), how = in_.Next();
        return {EnterCalls(place, how & 1), -1, 0, how & 2 ? 2 : 0};
      }
      case kChangeDecor: {
        const Place place = PlaceOf(in_.Next());
        const uint8_t how = in_.Next();
        return {"SetStateDecor(" + Quote(place.decor) + ", " + Quote(place.scene) + ", '')", -1, 0, how & 2 ? 2 : 0};
      }
      case kCache:
        return {"CacheScene(" + SceneName(in_.Next()) + ")"};
      case kFlush:
        return {"FlushScene(" + SceneName(in_.Next()) + ")"};
      case kIgnore:
        return {"AddIgnoredItem(" + ItemName(in_.Next()) + ")"};
      case kShowAgain:
        return {"RemoveIgnoredItem(" + ItemName(in_.Next()) + ")"};
      case kResetIgnored:
        return {"ResetIgnoredItemsList()"};
      case kDrag:
        return {"SetDraggedItem(" + ItemName(in_.Next()) + ")"};
      case kDrop:
        return {"RemDraggedItem('')"};
      case kToInventory:
        return {"AddInventoryItem(" + ItemName(in_.Next()) + ")"};
      case kFromInventory:
        return {"SupInventoryItem(" + ItemName(in_.Next()) + ")"};
      case kToPage:
        return {"AddItemMenu(m, 'Main', " + ItemName(in_.Next()) + ")"};
      case kMenu: {
        // Activating the page again hands its items back (a sprite copy is
        // destroyed).
        static const char* const kCalls[] = {"DisplayMenu(0)", "DisplayMenu(1)", "ActivatePage(m, 'Main')",
                                             "ActivatePage(m, 'Main') DisplayMenu(1)"};
        return {kCalls[in_.Next() % 4]};
      }
      case kCopySprite: {
        const std::string source = ItemName(in_.Next());
        return {"CreateSpwItemInstance(" + source + ", " + ItemName(in_.Next()) + ")"};
      }
      case kDestroyCopy:
        return {"DestroySpwItemInstance(" + ItemName(in_.Next()) + ")"};
      case kFindItem: {
        // What scripts read of and do to an item of the scene, by name.
        const std::string name = ItemName(in_.Next());
        static const char* const kUses[] = {"IsVisibleItem(%s)",        "SetVisibleItem(%s, 0)",
                                            "SetVisibleItem(%s, 1)",    "MoveItem(%s, 0.25, 0.5)",
                                            "IsSpwInScene(%s)",         "SetItemLocDescr(%s, 1, 1)",
                                            "IsMouseCollision(%s)"};
        std::string use = kUses[in_.Next() % (sizeof kUses / sizeof *kUses)];
        use.replace(use.find("%s"), 2, name);
        return {"r_ = " + use};
      }
      case kDestroyItem:
        return {"DestroyItemByName(" + ItemName(in_.Next()) + ")"};
      case kLoad:
        return {"LoadLevel(" + Quote(kLevelFiles[in_.Next() % kMaxLevels]) + ")"};
      case kUnload: {
        const uint8_t b = in_.Next();
        const std::string name = b % 4 == 3 ? "Nowhere" : b % 4 ? kLevelNames[b % 4 - 1] : "";
        return {name.empty() ? "DestroyAllLevel()" : "DestroyLevel(" + Quote(name) + ")", -1, 0, b & 4 ? 2 : 0};
      }
      case kRebuild: {
        const uint8_t b = in_.Next();
        return {"GfxEngineUpdate(" + std::to_string(b & 1) + ", 1, 1, " + std::to_string((b >> 1) % 2) + ", " +
                    std::to_string((b >> 2) % 3) + ")",
                -1, 0, b & 8 ? 1 : 0};
      }
      case kFrames:
        return {"", -1, 0, 1 + in_.Next() % 4};
      case kWarpState: {
        static const char* const kCalls[] = {"SaveWarpState()", "RestaureWarpState()",
                                             "RestaureWarpStateSceneUnactivate()"};
        return {kCalls[in_.Next() % 3]};
      }
      case kPointer: {
        // In a space of 16 x 16 cells; no button, the left or the right one.
        // A hook only moves the mouse there.
        const uint8_t at = in_.Next(), button = in_.Next() % 3;
        return {"SetMousePos(" + std::to_string(at % 16 * 40) + ", " + std::to_string(at / 16 * 30) + ")", at, button};
      }
      case kSceneHook: {
        // One or two operations (bit 4), set as a Lua string that the
        // scenes' script runs at the hook the low four bits and bit 6 name;
        // or the hooks cleared. A zone's hook also sets what the zone's
        // notification answers: 1, or 0 with bit 5.
        const uint8_t b = in_.Next();
        const char* hook = kHooks[HookIndex(b)];
        if (!hook || depth >= kMaxHookDepth) return {ClearHooks()};
        std::string calls;
        for (int n = 1 + (b >> 4) % 2; n > 0; --n) calls += Read(depth + 1).calls + " ";
        std::string set = std::string(hook) + " = " + LuaString(calls);
        if (std::string(hook).rfind("onZone", 0) == 0) set += " zoneAnswer_ = " + std::to_string(1 - (b >> 5) % 2);
        return {set};
      }
      case kAnimate: {
        // A sprite's state played (with or without its time reset, or on
        // from where it is), the sprite stopped, paused or resumed, its
        // automaton sent an event; a 3D item's state played. The low three
        // bits name the call, the others the state. The sprites' calls take
        // the script object of the scene entered last.
        const std::string name = ItemName(in_.Next());
        const uint8_t b = in_.Next();
        const std::string state = Quote(kStateNames[(b >> 3) % kStateNameCount]);
        static const char* const kCalls[] = {"r_ = ROOM.this and PlayAnimSprite(ROOM.this, %n, %s, -1)",
                                             "r_ = ROOM.this and PlayAnimSpriteNoTimeReset(ROOM.this, %n, %s, -1)",
                                             "r_ = ROOM.this and StopAnimSprite(ROOM.this, %n)",
                                             "r_ = ROOM.this and PauseAnimSprite(ROOM.this, %n, 1)",
                                             "r_ = ROOM.this and PauseAnimSprite(ROOM.this, %n, 0)",
                                             "r_ = ROOM.this and ContinueAnimSprite(ROOM.this, %n, %s)",
                                             "SetAnimEvent(%n, 'go')",
                                             "PlayAnim3D(%n, %s, 0)"};
        std::string call = kCalls[b % 8];
        call.replace(call.find("%n"), 2, name);
        if (const size_t at = call.find("%s"); at != std::string::npos) call.replace(at, 2, state);
        return {call};
      }
      case kOperations:
        break;
    }
    return {};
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
// A hook's operations: its byte (the hook, one or two operations, a zone's
// answer), then theirs. The hooks in the order of kHooks.
enum Hook : uint8_t {
  kOnEnter, kOnLeave, kOnUpdate, kClearHooks,
  kOnZoneClick, kOnZoneHover, kOnZoneOut,
  kOnSpriteClick, kOnSpriteHover, kOnSpriteOut,
  kOnAnimStart, kOnAnimLoop, kOnAnimEnd,
  kOn3DUpdate, kOn3DAnim, kNoHook,
  kOnSound, kOnAction
};
std::vector<uint8_t> HookOp(Hook hook, std::vector<std::vector<uint8_t>> operations, int zoneAnswer = 1) {
  std::vector<uint8_t> out = {uint8_t(kSceneHook), uint8_t((hook & 15) | (hook >> 4) << 6 |
                                                           (operations.size() > 1 ? 16 : 0) | (zoneAnswer ? 0 : 32))};
  for (const auto& operation : operations) out.insert(out.end(), operation.begin(), operation.end());
  return out;
}
// Argument bytes of names.
uint8_t ItemArg(const std::string& name) {
  for (int i = 0; i < kItemNameCount + kExtraNameCount; ++i)
    if (name == (i < kItemNameCount ? kItemNames[i] : kExtraNames[i - kItemNameCount])) return uint8_t(i);
  return 0;
}
int Name(const char* name) { return ItemArg(name); }
constexpr uint8_t kCurrentScene = kSceneNameCount;
constexpr uint8_t kUnknownScene = kSceneNameCount + 1;
// A place's byte: the level, the decor and the scene's rank in it.
uint8_t PlaceArg(int level, int decor, int scene) { return uint8_t(level << 3 | scene << 1 | decor); }
// How a change runs: its level's file loaded first, its frames run now.
constexpr uint8_t kLoadFirst = 1, kFramesNow = 2;
// Records.
RecordSpec R(RecordKind kind, const char* name, int extra = 0) { return {kind, Name(name), extra}; }
SceneSpec Panorama(int name, std::vector<RecordSpec> records) { return {false, name, std::move(records)}; }
SceneSpec Fixed(int name, std::vector<RecordSpec> records) { return {true, name, std::move(records)}; }
SceneSpec Lively(SceneSpec scene) {
  scene.lively = true;
  return scene;
}
SceneSpec Stateful(SceneSpec scene) {
  scene.stateful = true;
  return scene;
}
// An animation's call and its state, in the order of the calls and of
// kStateNames.
enum AnimCall : uint8_t { kPlay, kPlayNoTimeReset, kStop, kPause, kResume, kContinue, kEvent, kPlay3D };
enum StateName : uint8_t { kIdle, kWalk, kFlare, kWalk3D, kNoState };
std::vector<uint8_t> Animate(const char* name, AnimCall call, StateName state = kIdle) {
  return Op(kAnimate, {ItemArg(name), uint8_t(call | state << 3)});
}
constexpr int kWarp1 = 0, kWarp2 = 1, kHall = 2, kYard = 3;

struct NamedSeed {
  const char* name;
  InputSpec spec;
};

std::vector<NamedSeed> Seeds() {
  std::vector<NamedSeed> seeds;
  // Two records of one name in one scene: cached while current, left, come
  // back to, flushed while current, left.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Lamp"), R(kSprite, "Lamp")}),
                   Panorama(kWarp2, {R(kPanorama, "pano"), R(kZone, "Gate")})}}}};
    s.operations = {Op(kCache, {kCurrentScene}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kEnter, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kFlush, {kCurrentScene}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kFrames, {1})};
    seeds.push_back({"same_names", s});
  }
  // Every kind in a panorama and a fixed-view scene, names repeated across
  // scenes, sounds on the sprites and 3D items; the items held elsewhere,
  // then hidden, flushed, the level loaded again.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kZone, "Gate"), R(kView, "Door"),
                                     R(kSprite, "Bird", 1), R(k3D, "Hero", 4)}),
                   Fixed(kHall, {R(kFixedView, "view"), R(k3D, "Hero", 3), R(kZone, "Gate"),
                                 R(kSprite, "Lamp", 2)})}}}};
    s.operations = {Op(kDrag, {ItemArg("Bird")}),     Op(kToInventory, {ItemArg("Gate")}),
                    Op(kToPage, {ItemArg("Hero")}),   Op(kMenu, {1}),
                    Op(kFrames, {1}),                 Op(kMenu, {0}),
                    Op(kCache, {kWarp1}),             Op(kIgnore, {ItemArg("Hero")}),
                    Op(kFrames, {0}),                 Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kDrag, {ItemArg("view")}),     Op(kIgnore, {ItemArg("view")}),
                    Op(kFrames, {1}),                 Op(kShowAgain, {ItemArg("Hero")}),
                    Op(kFlush, {kWarp1}),             Op(kEnter, {PlaceArg(0, 0, 0), kLoadFirst | kFramesNow}),
                    Op(kFindItem, {ItemArg("Bird"), 3}), Op(kResetIgnored)};
    seeds.push_back({"every_kind", s});
  }
  // Sprite copies made and destroyed, items looked up and destroyed by name,
  // the decor changed, the place saved and restored, the display rebuilt.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird", 5), R(kSprite, "Lamp")})}},
                 {{Fixed(kYard, {R(kFixedView, "view"), R(kSprite, "Bird"), R(k3D, "Lamp", 1)})}}}};
    s.ignoredAtLoad = 1 << Name("Lamp");
    s.operations = {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                    Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_1")}),
                    Op(kFindItem, {ItemArg("Copy_0"), 0}),
                    Op(kDestroyCopy, {ItemArg("Copy_1")}),
                    Op(kToInventory, {ItemArg("Copy_0")}),
                    Op(kFrames, {2}),
                    Op(kWarpState, {0}),
                    Op(kChangeDecor, {PlaceArg(0, 1, 0), kFramesNow}),
                    Op(kWarpState, {2}),
                    Op(kFrames, {1}),
                    Op(kDestroyItem, {ItemArg("Copy_0")}),
                    Op(kRebuild, {3 | 8}),
                    Op(kCache, {kUnknownScene}),
                    Op(kFlush, {kUnknownScene}),
                    Op(kShowAgain, {ItemArg("Lamp")}),
                    Op(kChangeDecor, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kUnload, {0 | 4}),
                    Op(kEnter, {PlaceArg(0, 1, 0), kLoadFirst | kFramesNow})};
    seeds.push_back({"copies_and_decors", s});
  }
  // The same names in both decors, cached in one and flushed from the other.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(k3D, "Hero"), R(k3D, "Hero")}),
                   Fixed(kHall, {R(kFixedView, "view"), R(kFixedView, "view"), R(k3D, "Hero")})}},
                 {{Panorama(kWarp1, {R(kPanorama, "pano"), R(kView, "Hero")})}}}};
    s.operations = {Op(kCache, {kWarp1}),
                    Op(kCache, {kHall}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kChangeDecor, {PlaceArg(0, 1, 0), kFramesNow}),
                    Op(kFlush, {kWarp1}),
                    Op(kChangeDecor, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kIgnore, {ItemArg("Hero")}),
                    Op(kEnter, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kFrames, {3}),
                    Op(kUnload, {0 | 4})};
    seeds.push_back({"two_decors", s});
  }
  // The scene's own script caching, flushing, hiding and holding items as
  // its scene comes and goes; a click on a zone that leads elsewhere; the
  // level unloaded by its name.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kZone, "Gate"), R(kSprite, "Bird")}),
                   Fixed(kWarp2, {R(kFixedView, "view"), R(kSprite, "Bird"), R(k3D, "Hero")})}}}};
    s.operations = {HookOp(kOnLeave, {Op(kDrag, {ItemArg("Bird")})}),
                    HookOp(kOnEnter, {Op(kCache, {kCurrentScene})}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    HookOp(kOnUpdate, {Op(kFlush, {kCurrentScene})}),
                    Op(kFrames, {1}),
                    HookOp(kOnEnter, {Op(kIgnore, {ItemArg("Hero")})}),
                    Op(kEnter, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kPointer, {8 + 16 * 8, 1}),
                    Op(kPointer, {0, 0}),
                    HookOp(kOnLeave, {Op(kUnload, {0})}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kEnter, {PlaceArg(0, 0, 0), kLoadFirst | kFramesNow}),
                    Op(kUnload, {1 | 4})};
    seeds.push_back({"scene_hooks", s});
  }
  // Two levels: the second loaded (which unloads the first) with
  // operations before the change's frames, the first loaded and entered
  // again by the scene's own update, which also rebuilds the display; a zone that leads into its own
  // level; the current level unloaded by its name, the place saved and
  // restored into an unloaded level.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kZone, "Gate", 1), R(kSprite, "Bird", 4)}),
                   Fixed(kHall, {R(kFixedView, "view"), R(k3D, "Hero", 1)})}}},
                {{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird", 3), R(kZone, "Door")}),
                   Panorama(kYard, {R(kPanorama, "pano"), R(k3D, "Hero", 2)})}}}};
    s.operations = {Op(kCache, {kCurrentScene}),
                    Op(kDrag, {ItemArg("Bird")}),
                    Op(kEnter, {PlaceArg(1, 0, 1), kLoadFirst}),
                    Op(kFlush, {kCurrentScene}),
                    Op(kToInventory, {ItemArg("Bird")}),
                    Op(kFrames, {3}),
                    HookOp(kOnUpdate, {Op(kRebuild, {1}), Op(kEnter, {PlaceArg(0, 0, 1), kLoadFirst})}),
                    Op(kEnter, {PlaceArg(1, 0, 0), kFramesNow}),
                    Op(kFrames, {3}),
                    HookOp(kClearHooks, {}),
                    Op(kToPage, {ItemArg("Hero")}),
                    Op(kEnter, {PlaceArg(1, 0, 0), kLoadFirst | kFramesNow}),
                    Op(kPointer, {8 + 16 * 8, 1}),
                    Op(kFrames, {3}),
                    Op(kWarpState, {0}),
                    Op(kUnload, {2 | 4}),
                    Op(kWarpState, {1}),
                    Op(kFrames, {2})};
    seeds.push_back({"two_levels", s});
  }

  // The faults of the scene cache found by hand; the end of the input reads
  // what they leave.
  //
  // A cached fixed view hidden, a frame (the view is the cache's: the items
  // that hold it keep it), then the scene flushed while it is current.
  {
    InputSpec s;
    s.levels = {{{{Fixed(kHall, {R(kFixedView, "view"), R(k3D, "Hero"), R(kZone, "Gate")}),
                   Panorama(kWarp1, {R(kPanorama, "pano")})}}}};
    s.operations = {Op(kCache, {kCurrentScene}), Op(kIgnore, {ItemArg("view")}), Op(kFrames, {0}),
                    Op(kFlush, {kCurrentScene})};
    seeds.push_back({"fault_a_flush_current", s});
  }
  // The same, the zone listed first, the flush made by the scene's own
  // update.
  {
    InputSpec s;
    s.levels = {{{{Fixed(kHall, {R(kZone, "Gate"), R(kFixedView, "view"), R(k3D, "Hero")})}}}};
    s.operations = {Op(kCache, {kCurrentScene}), Op(kIgnore, {ItemArg("view")}), Op(kFrames, {0}),
                    HookOp(kOnUpdate, {Op(kFlush, {kCurrentScene})})};
    seeds.push_back({"fault_a_flush_by_update", s});
  }
  // A cached panorama scene's sprite-world record held by the inventory, a
  // menu page and the drag, taken out of the sprites by its own name; the
  // scene left.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird")}),
                   Panorama(kWarp2, {R(kPanorama, "pano")})}}}};
    s.operations = {Op(kCache, {kCurrentScene}),   Op(kToInventory, {ItemArg("Bird")}),
                    Op(kToPage, {ItemArg("Bird")}), Op(kDrag, {ItemArg("Bird")}),
                    Op(kDestroyCopy, {ItemArg("Bird")}), Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow})};
    seeds.push_back({"fault_b_sprite_out_of_list", s});
  }
  // A zone hidden, shown again and, with no frame between, built for the
  // cache of its current scene (it keeps the live panorama, in no list);
  // the panorama hidden.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kZone, "Gate")})}}}};
    s.operations = {Op(kIgnore, {ItemArg("Gate")}),    Op(kFrames, {0}),
                    Op(kShowAgain, {ItemArg("Gate")}), Op(kCache, {kCurrentScene}),
                    Op(kIgnore, {ItemArg("pano")}),    Op(kFrames, {0}),
                    Op(kFindItem, {ItemArg("Gate"), 6})};
    seeds.push_back({"fault_c_cached_while_shown", s});
  }
  // A zone listed before its panorama: hidden and shown (the rebuild hands
  // it the panorama), cached, hidden, the scene left (the panorama goes), the
  // zone shown, the scene entered again: the zone comes from the cache
  // before the new panorama exists.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kZone, "Gate"), R(kPanorama, "pano")}),
                   Panorama(kWarp2, {R(kPanorama, "pano")})}}}};
    s.operations = {Op(kIgnore, {ItemArg("Gate")}),
                    Op(kFrames, {0}),
                    Op(kShowAgain, {ItemArg("Gate")}),
                    Op(kFrames, {0}),
                    Op(kCache, {kCurrentScene}),
                    Op(kIgnore, {ItemArg("Gate")}),
                    Op(kFrames, {0}),
                    Op(kEnter, {PlaceArg(0, 0, 1), kFramesNow}),
                    Op(kShowAgain, {ItemArg("Gate")}),
                    Op(kEnter, {PlaceArg(0, 0, 0), kFramesNow}),
                    Op(kFindItem, {ItemArg("Gate"), 6})};
    seeds.push_back({"fault_c_zone_before_panorama", s});
  }

  // The items' notifications: a zone clicked and left, a sprite hovered,
  // clicked and left, the sprites' states starting, looping and ending, the
  // 3D items updated, each running operations; sprite copies made from a
  // notification.
  {
    InputSpec s;
    s.levels = {{{{Lively(Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird", 1), R(kZone, "Gate"),
                                            R(k3D, "Hero"), R(kSprite, "Lamp")})),
                   Lively(Fixed(kHall, {R(kFixedView, "view"), R(kSprite, "Bird", 3), R(kZone, "Door"),
                                        R(k3D, "Hero", 4)}))}}}};
    s.operations = {HookOp(kOnAnimLoop, {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                                         Op(kCopySprite, {ItemArg("Lamp"), ItemArg("Copy_1")})}),
                    HookOp(kOnAnimStart, {Op(kFindItem, {ItemArg("Bird"), 4})}),
                    Op(kFrames, {3}),
                    HookOp(kOnSpriteHover, {Op(kIgnore, {ItemArg("Lamp")}), Op(kDrag, {ItemArg("Copy_0")})}),
                    HookOp(kOnSpriteClick, {Op(kDestroyCopy, {ItemArg("Copy_1")})}),
                    HookOp(kOnSpriteOut, {Op(kFindItem, {ItemArg("Bird"), 1})}),
                    Op(kPointer, {2 + 16 * 8, 1}),
                    HookOp(kOnZoneHover, {Op(kToInventory, {ItemArg("Gate")})}),
                    HookOp(kOnZoneOut, {Op(kCache, {kCurrentScene})}),
                    Op(kPointer, {14 + 16 * 8, 0}),
                    Op(kPointer, {2 + 16 * 8, 0}),
                    HookOp(kOn3DUpdate, {Op(kShowAgain, {ItemArg("Lamp")})}),
                    HookOp(kOnZoneClick, {Op(kEnter, {PlaceArg(0, 0, 1), 0})}, 0),
                    Op(kPointer, {14 + 16 * 8, 1}),
                    Op(kFrames, {3}),
                    HookOp(kOn3DAnim, {Op(kFlush, {kWarp1})}),
                    HookOp(kOnAnimEnd, {Op(kMenu, {1}), Op(kDestroyItem, {ItemArg("Copy_0")})}),
                    Op(kPointer, {2 + 16 * 2, 1}),
                    Op(kFrames, {4})};
    seeds.push_back({"item_notifications", s});
  }
  // Eight copies of a sprite made by its own state's notifications (two a
  // hook, the hook set again by the hooks it runs).
  {
    InputSpec s;
    s.levels = {{{{Lively(Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird")}))}}}};
    const auto copies = HookOp(kOnAnimLoop, {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                                             Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_1")})});
    s.operations = {copies, Op(kFrames, {2}), copies, Op(kFrames, {2}), copies, Op(kFrames, {2}), copies,
                    Op(kFrames, {4})};
    seeds.push_back({"copies_from_notification", s});
  }

  // The faults of items whose notifications change the scene, one each.
  //
  // E1: a zone's click ends its scene (go back to the saved place); the
  // zone goes on reading itself, in a panorama with the answer 1, in a
  // fixed view with the answer 0.
  {
    InputSpec s;
    s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kZone, "Gate")})}}}};
    s.operations = {HookOp(kOnZoneClick, {Op(kWarpState, {2})}, 1), Op(kPointer, {8 + 16 * 8, 1})};
    seeds.push_back({"fault_e1_zone_click_panorama", s});
  }
  {
    InputSpec s;
    s.levels = {{{{Fixed(kHall, {R(kFixedView, "view"), R(kZone, "Gate")})}}}};
    s.operations = {HookOp(kOnZoneClick, {Op(kWarpState, {2})}, 0), Op(kPointer, {8 + 16 * 8, 1})};
    seeds.push_back({"fault_e1_zone_click_fixed_view", s});
  }
  // E2: a sprite state's loop notification ends its scene.
  {
    InputSpec s;
    s.levels = {{{{Lively(Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird")}))}}}};
    s.operations = {HookOp(kOnAnimLoop, {Op(kWarpState, {2})}), Op(kFrames, {3})};
    seeds.push_back({"fault_e2_sprite_loop_ends_scene", s});
  }
  // E3: a sprite's hover notification ends its scene while the scene walks
  // its sprites.
  {
    InputSpec s;
    s.levels = {{{{Lively(Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird"), R(kSprite, "Lamp")}))}}}};
    s.operations = {HookOp(kOnSpriteHover, {Op(kWarpState, {2})}), Op(kPointer, {2 + 16 * 8, 0})};
    seeds.push_back({"fault_e3_sprite_hover_ends_scene", s});
  }
  // E4: three copies of a sprite; the sprite's notification destroys the
  // last one while the scene walks its sprites.
  {
    InputSpec s;
    s.levels = {{{{Lively(Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird")}))}}}};
    s.operations = {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                    Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_1")}),
                    Op(kCopySprite, {ItemArg("Bird"), ItemArg("Nowhere")}),
                    HookOp(kOnAnimLoop, {Op(kDestroyCopy, {ItemArg("Nowhere")})}),
                    Op(kFrames, {3})};
    seeds.push_back({"fault_e4_notification_destroys_copy", s});
  }
  // E5: a scene's leave script destroys its sprite copy while the level
  // goes: unloaded by its name; left for another loaded level; every level
  // unloaded in the frame of that change; another level loaded while the
  // name of an earlier unload is still the pending one. A level loaded
  // unloads every other one unless an unload by name came first: the
  // level unloaded by its name and loaded again lets the second level stay
  // loaded beside it.
  {
    const std::vector<std::vector<uint8_t>> again = {Op(kUnload, {1 | 4}),
                                                     Op(kEnter, {PlaceArg(0, 0, 0), kLoadFirst | kFramesNow})};
    const std::vector<std::vector<uint8_t>> both = {Op(kUnload, {1 | 4}), Op(kLoad, {1}),
                                                    Op(kEnter, {PlaceArg(0, 0, 0), kLoadFirst | kFramesNow})};
    const std::vector<std::vector<uint8_t>> copy = {Op(kCopySprite, {ItemArg("Bird"), ItemArg("Copy_0")}),
                                                    HookOp(kOnLeave, {Op(kDestroyItem, {ItemArg("Copy_0")})})};
    struct Unload {
      const char* name;
      std::vector<std::vector<uint8_t>> before, after;
    };
    const Unload unloads[] = {
        {"fault_e5_leave_destroys_copy_unload", {}, {Op(kUnload, {1 | 4})}},
        {"fault_e5_leave_destroys_copy_switch", both, {Op(kEnter, {PlaceArg(1, 0, 0), kFramesNow})}},
        {"fault_e5_leave_destroys_copy_unload_all", both,
         {Op(kEnter, {PlaceArg(1, 0, 0), 0}), Op(kUnload, {0 | 4})}},
        {"fault_e5_leave_destroys_copy_load", again, {Op(kLoad, {1}), Op(kFrames, {2})}}};
    for (const Unload& unload : unloads) {
      InputSpec s;
      s.levels = {{{{Panorama(kWarp1, {R(kPanorama, "pano"), R(kSprite, "Bird")})}}}};
      if (unload.name != unloads[0].name) s.levels.push_back({{{Panorama(kYard, {R(kPanorama, "pano")})}}});
      for (const auto* part : {&unload.before, &copy, &unload.after})
        s.operations.insert(s.operations.end(), part->begin(), part->end());
      seeds.push_back({unload.name, s});
    }
  }

  // Every way a state's sounds stop inside its item, each with the script
  // told of the stop ending the scene (or destroying the item), in a scene
  // of states whose sounds loop: Lamp's states are plain, Gate's "Idle"
  // starts its tic, Bird runs its automaton, Hero is a 3D item.
  {
    const std::vector<uint8_t> endScene = HookOp(kOnSound, {Op(kWarpState, {2})});
    struct Stop {
      const char* name;
      const char* item;
      std::vector<std::vector<uint8_t>> operations;
    };
    const Stop stops[] = {
        // A state played on a sprite whose state's sound loops: from the
        // input's own call, from the scene's update.
        {"fault_sound_play_anim", "Lamp", {endScene, Animate("Lamp", kPlay, kWalk), Op(kFrames, {0})}},
        {"fault_sound_play_anim_from_update",
         "Lamp",
         {endScene, HookOp(kOnUpdate, {Animate("Lamp", kPlay, kWalk)}), Op(kFrames, {0})}},
        // The sprite stopped; hidden.
        {"fault_sound_stop_anim", "Lamp", {endScene, Animate("Lamp", kStop), Op(kFrames, {0})}},
        {"fault_sound_hidden", "Lamp", {endScene, Op(kFindItem, {ItemArg("Lamp"), 1}), Op(kFrames, {0})}},
        // A state that loops twice ends by itself: the sound stops in the
        // sprite's update.
        {"fault_sound_counted_state_ends",
         "Lamp",
         {Animate("Lamp", kPlay, kWalk), endScene, Op(kFrames, {3}), Op(kFrames, {3}), Op(kFrames, {3})}},
        // The tic pauses its partner as it starts, and as its state ends
        // (the script told of the stop at the start only sets the hook).
        {"fault_sound_tic_start", "Gate", {endScene, Op(kFrames, {3}), Op(kFrames, {3})}},
        {"fault_sound_tic_end",
         "Gate",
         {HookOp(kOnSound, {endScene}), Op(kFrames, {3}), Op(kFrames, {3}), Op(kFrames, {3})}},
        // The automaton leaves a state.
        {"fault_sound_automaton", "Bird", {endScene, Op(kFrames, {3}), Op(kFrames, {3}), Op(kFrames, {3})}},
        // The script destroys the copy whose state's sound stopped.
        {"fault_sound_notification_destroys_copy",
         "Lamp",
         {Op(kCopySprite, {ItemArg("Lamp"), ItemArg("Copy_0")}), Op(kFrames, {0}),
          HookOp(kOnSound, {Op(kDestroyCopy, {ItemArg("Copy_0")})}), Animate("Copy_0", kPlay, kWalk),
          Op(kFrames, {0})}},
        // A 3D item's automaton changes state while its scene is cached:
        // the script ends the scene and flushes it.
        {"fault_sound_3d_automaton_flush",
         "Hero",
         {Op(kCache, {kCurrentScene}), HookOp(kOnSound, {Op(kWarpState, {2}), Op(kFlush, {kWarp1})}),
          Op(kFrames, {3}), Op(kFrames, {3})}},
    };
    for (const Stop& stop : stops) {
      InputSpec s;
      const RecordKind kind = std::string(stop.item) == "Hero" ? k3D : kSprite;
      s.levels = {{{{Stateful(Panorama(kWarp1, {R(kPanorama, "pano"), R(kind, stop.item, 1)}))}}}};
      s.operations = stop.operations;
      seeds.push_back({stop.name, s});
    }
  }
  return seeds;
}

// The names ORVEX_FUZZ_SEED keeps, or none to keep all.
bool SeedWanted(const char* name) {
  const char* wanted = std::getenv("ORVEX_FUZZ_SEED");
  if (!wanted || !*wanted) return true;
  const std::string list = std::string(",") + wanted + ",";
  return list.find("," + std::string(name) + ",") != std::string::npos;
}

}  // namespace

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  for (const NamedSeed& seed : Seeds())
    if (SeedWanted(seed.name)) AddSeed(seeds, Encode(seed.spec));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static coretest::CProbeCore* core = StartCore();
  Reader in{data, size};
  const InputSpec spec = Decode(in);
  // A level the input does not have has no file: loading it fails.
  for (int l = 0; l < kMaxLevels; ++l) {
    if (l < int(spec.levels.size()))
      PutData(kLevelPaths[l], level_tool::Write(MakeLevel(spec.levels[l], l)));
    else
      std::filesystem::remove(DataPath(kLevelPaths[l]));
  }
  Session(*core, spec, in).Run();
  return 0;
}
