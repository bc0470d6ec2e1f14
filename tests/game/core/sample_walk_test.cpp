// A random walk over the script API in the real program: the sample's
// scripts, copied, carry a walker (sample_walker.lua) that each frame calls
// functions chosen from every function the program registers, with
// arguments that exist, that do not and that are of no use at all, and
// between them takes the paths of play (levels, decors, scenes, screens,
// the media viewer, message boxes, the workshop, the notebook, saves and
// loads, new games). The program runs headless to its frame limit: it must
// neither crash, nor stop presenting frames, nor leave a sanitizer report
// or a leak.
//
// Settings (the walk command scripts/walk.sh sets them):
//   ORVEX_WALK_SEEDS    seeds, "4" or "4,9" or "10-20" (default 1,2,3)
//   ORVEX_WALK_FRAMES   frames of each run (default 300)
//   ORVEX_WALK_CALLS    calls a frame (default 3)
//   ORVEX_WALK_EXCLUDE  functions or paths never taken, by name, separated
//                       by commas, besides those of kKnownFaults
//   ORVEX_WALK_ALL=1    takes the functions and paths of kKnownFaults too
//   ORVEX_WALK_KEEP     a folder that keeps the log and the error output of
//                       every failed run, as seed-<n>.log and seed-<n>.err
//   ORVEX_SWEEP_PLACES  places of the sweep of extreme numbers, 1 (the clock
//                       tower, the default) to 3 (also the music room and
//                       the hall)
#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "engine/scriptapi/script_api.h"
#include "tests/game/core/sample_fixture.h"
#include "tests/support/sprite_level.h"
#include "tools/audio/sound_files.h"
#include "tools/level/level_writer.h"
#include "tools/sample/room3d_scene.h"

namespace fs = std::filesystem;

namespace {

using sampletest::ReadText;
using sampletest::SamplePlay;

// Functions and paths the walk leaves alone by default: faults known and
// not yet mended, named here until they are; ORVEX_WALK_ALL=1 walks them
// too. The quit is no path of a game's scripts (the walker replaces it in
// the copy), so it is never called.
constexpr const char* kNeverCalled[] = {"ExitGame"};
struct KnownFault {
  const char* name;
  const char* fault;
};
// None is known today: the empty entry keeps the list a list.
constexpr KnownFault kKnownFaults[] = {{"", ""}};

// Notifications the seeded walks run from, by kind (the walker's counts).
// Zones' and sprite worlds' notifications come when the pointer meets them
// and an animation's part ends, which the machine's pace moves from one run
// to the next: their counts are printed, and the walk command's long runs
// show them; these come in every run of the default seeds.
constexpr const char* kWalkedNotifications[] = {"ActionNotify", "Initialize", "UnInitialize", "Update"};

// Registered by a card database while it lives, so walked but not looked
// for at the start.
constexpr const char* kDatabaseFunctions[] = {"SetCurChapter", "SetCurSubChapter", "GetCard"};

std::string Setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::vector<uint32_t> Seeds() {
  std::vector<uint32_t> seeds;
  for (const std::string& part : Split(Setting("ORVEX_WALK_SEEDS", "1,2,3"))) {
    const size_t dash = part.find('-');
    const uint32_t first = uint32_t(std::stoul(part.substr(0, dash)));
    const uint32_t last = dash == std::string::npos ? first : uint32_t(std::stoul(part.substr(dash + 1)));
    for (uint32_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
  }
  return seeds;
}

// Every function the program registers, once each, in the order of
// registration.
std::vector<std::string> RegisteredFunctions() {
  InstallScriptApi();
  std::vector<std::string> names;
  for (const ScriptFunctionEntry& entry : GetScriptFunctions())
    if (std::find(names.begin(), names.end(), entry.name) == names.end()) names.push_back(entry.name);
  return names;
}

std::set<std::string> Excluded() {
  std::set<std::string> excluded(std::begin(kNeverCalled), std::end(kNeverCalled));
  if (Setting("ORVEX_WALK_ALL", "0") != "1")
    for (const KnownFault& known : kKnownFaults) excluded.insert(known.name);
  for (const std::string& name : Split(Setting("ORVEX_WALK_EXCLUDE", ""))) excluded.insert(name);
  return excluded;
}

std::string LuaList(const std::vector<std::string>& names) {
  std::string list = "{";
  for (const std::string& name : names) list += " \"" + name + "\",";
  return list + " }";
}

// The table a script file defines: its name without the folder and the
// extension, in capitals.
std::string TableOf(const fs::path& file) {
  std::string name = file.stem().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return name;
}

// Lines of the text holding `mark`, the last `count` of them.
std::string LastLines(const std::string& text, const std::string& mark, size_t count) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(mark) != std::string::npos) lines.push_back(line);
  std::string out;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// A run's error output: the sanitizers' first lines, then the last lines.
std::string ErrorOutput(const fs::path& errors) {
  const std::string text = ReadText(errors);
  return LastLines(text, "runtime error", 3) + LastLines(text, "ERROR: ", 3) + "...\n" + LastLines(text, "", 60);
}

// The walk's copy of the levels is livelier than the sample's, so that the
// walk runs from inside every kind of notification often in the short
// visits it pays to each place:
// - the tower's sprite worlds, and its swallow and lantern put in the hall
//   and the study as well, hear the mouse, loop in a few frames and tell
//   their scene as each state starts, loops and ends; at each of the
//   swallow's passes its tic flares the lantern up; a patch large enough
//   for the pointer to find stands low on the first face of all three
//   rooms, looping, or blinking twice and ending its state;
// - every state has a short sound of its own: the lantern's glow and flare
//   and the patch's loop until their state ends (the tic pauses the glow,
//   the flare's end pauses the flare, the blink ends by itself), so each is
//   stopped from inside the sprite and its scene told at once; the
//   swallow's plays every second and the key's once as its state starts,
//   their ends told as they come;
// - the music box's automaton goes from one state to the other by itself,
//   ten times as fast as the sample's pace (the copy's Room3D.scp), and each
//   state has a sound that loops until the state ends;
// - the music room's scene has a trigger around the music box's place on
//   the table: the box stands in it, and the walk moves it out and back.
struct WalkFile {
  std::string name;  // as the install table names it
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<WalkFile> WalkLevels() {
  using sprite_level::LoopState;
  using sprite_level::SoundEntity;
  const SoundEntity bird{{"wav\\WalkBird.wav"}, 1}, glow{{"wav\\WalkGlow.wav"}, 0};
  const SoundEntity flare{{"wav\\WalkFlare.wav"}, 0}, key{{"wav\\WalkKey.wav"}, -1};
  const SoundEntity patch{{"wav\\WalkPatch.wav"}, 0}, blink{{"wav\\WalkBlink.wav"}, 0};
  const SoundEntity lid{{"wav\\WalkLid.wav"}, 0, 100, 0, 100, 1000, 5000};
  const SoundEntity tune{{"wav\\MusicBox.wav"}, 0, 100, 0, 100, 1000, 5000};
  const level_tool::Item sprites[] = {
      sprite_level::SpriteWorld("Bird", "Spr\\TWaB.spw",
                                {LoopState{"Loop", 0, 3, -1, true, {{"C_Flare", 100, 0}}, false, bird, true, true}},
                                "Loop", 16),
      sprite_level::SpriteWorld("Lantern", "Spr\\TWaC.spw",
                                {LoopState{"Flare", 4, 5, -1, false, {}, true, flare, false, true},
                                 LoopState{"Loop", 0, 3, -1, true, {}, false, glow, true, true}},
                                "Loop", 16),
      sprite_level::SpriteWorld("Key", "Spr\\TWaK.spw",
                                {LoopState{"Hang", 0, 1, -1, true, {}, false, key, true, true}}, "Hang", 16),
      sprite_level::SpriteWorld("Patch", "Spr\\TWaP.spw",
                                {LoopState{"Blink", 0, 1, 2, false, {}, false, blink, true, true},
                                 LoopState{"Loop", 0, 1, -1, true, {}, false, patch, true, true}},
                                "Loop", 16)};
  const level_tool::Item musicBox =
      sprite_level::Item3D("MusicBox", "Db3D\\MusicBox.db", "NoGravity", {{"Closed", lid}, {"Open", tune}});
  std::vector<WalkFile> files;
  for (const char* name : {"Tower", "House"}) {
    level_tool::Level level;
    std::string error;
    EXPECT_TRUE(level_tool::Parse(ReadText(fs::path(ORVEX_SAMPLE_SOURCES) / "Lvl" / (std::string(name) + ".txt")),
                                  level, error))
        << error;
    for (level_tool::Decor& decor : level.decors)
      for (level_tool::Scene& scene : decor.scenes) {
        for (level_tool::Item& item : scene.items) {
          for (const level_tool::Item& sprite : sprites)
            if (item.name == sprite.name) item = sprite;
          if (item.name == musicBox.name) item = musicBox;
        }
        if (scene.name == "Hall" || scene.name == "Study")
          scene.items.insert(scene.items.end(), sprites, sprites + 2);
        if (scene.type == 0) scene.items.push_back(sprites[3]);
      }
    files.push_back({"Lvl\\" + std::string(name) + ".lvl", level_tool::Write(level)});
  }
  const C3DVector& box = sample::room3d::kMusicBoxPlace;
  const sample::room3d::Box around{box - C3DVector(25.0f, 40.0f, 25.0f), box + C3DVector(25.0f, 10.0f, 25.0f)};
  files.push_back({"Db3D\\Room3D.db", sample::Room3DDatabase({{"#TriggerTable", around}})});
  files.push_back(
      {"Db3D\\MusicBox.au2", Bytes("Closed BoxClosed.db { default Open }\nOpen BoxOpen.db { default Closed }\nend\n")});
  files.push_back({"Spr\\TWaP.spw", sprite_level::SquareWorld({sprite_level::Square{0, 206, 400, 100, 0xFF30A0F0u},
                                                                sprite_level::Square{0, 206, 400, 100, 0xFFF0A030u}})});
  // Tones of 50 milliseconds, each of its own pitch.
  double period = 20.0;
  for (const SoundEntity* sound : {&bird, &glow, &flare, &key, &patch, &blink, &lid})
    files.push_back(
        {sound->sounds[0], tools::WavFile(tools::Pcm16(tools::Sine(1100, 1, 6000.0, period += 4.0)), 22050, 16, 1)});
  return files;
}

// What the copy's scripts add, by table.
const std::map<std::string, std::string> kWalkScripts = {
    {"ROOM3D",
     "ROOM3D.walkInitialize = ROOM3D.Initialize\n"
     "function ROOM3D:Initialize()\n"
     "  local r = ROOM3D.walkInitialize(self)\n"
     "  SetAnimSpeed3D(\"MusicBox\", 10)\n"
     "  return r\n"
     "end\n"}};

class SampleWalk : public SamplePlay {
 protected:
  // The copy's scripts, loose beside the archive, their lines of the
  // install table made to say so: each ends by hooking its table into the
  // walk, and the global script carries the walker.
  void AddWalker(uint32_t seed, int calls, const std::vector<std::string>& functions,
                 const std::set<std::string>& excluded, const std::string& more = "") {
    const fs::path data = dir_.path() / "sample" / "Datas";
    const fs::path sources = fs::path(ORVEX_SAMPLE_SOURCES) / "Scp";
    // The loose files by their names in lower case.
    std::map<std::string, std::string> loose;
    const auto put = [&](std::string name, const std::string& text) {
      std::string path = name;
      std::replace(path.begin(), path.end(), '\\', '/');
      std::replace(name.begin(), name.end(), '/', '\\');
      const fs::path file = data / "CMN" / "CMN" / path;
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
      loose[Lower(name)] = name;
    };
    std::string header = "WALKER_SEED = " + std::to_string(seed) + "\nWALKER_CALLS = " + std::to_string(calls) +
                         "\nWALKER_FUNCTIONS = " + LuaList(functions) + "\nWALKER_LATER = " +
                         LuaList({std::begin(kDatabaseFunctions), std::end(kDatabaseFunctions)}) +
                         "\nWALKER_BOX_PLACE = " + BoxPlace() + "\nWALKER_EXCLUDED = {";
    for (const std::string& name : excluded) header += " [\"" + name + "\"] = 1,";
    header += " }\n" + more;
    for (const WalkFile& file : WalkLevels()) put(file.name, std::string(file.bytes.begin(), file.bytes.end()));
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".scp") continue;
      const fs::path relative = fs::relative(entry.path(), sources);
      const std::string table = TableOf(relative);
      std::string text = ReadText(entry.path());
      if (kWalkScripts.count(table)) text += "\n" + kWalkScripts.at(table);
      if (table == "GLOBAL")
        text += "\n" + header + ReadText(ORVEX_WALKER_SCRIPT);
      else
        text += "\nif WalkerHook then WalkerHook(\"" + table + "\") end\n";
      put("Scp\\" + relative.string(), text);
    }
    // Their lines of the install table say they are loose; a file the
    // table does not list gets a line.
    const fs::path table = data / "CMN" / "CMN" / "INS" / "Install.ins";
    std::istringstream in(ReadText(table));
    std::string lines;
    for (std::string line; std::getline(in, line);) {
      const size_t open = line.find("AddFile(\""), close = line.find('"', open + 9);
      if (open == 0 && close != std::string::npos && loose.erase(Lower(line.substr(9, close - 9))))
        line = line.substr(0, close + 1) + ",255,0)\r";
      lines += line + "\n";
    }
    for (const auto& [lower, name] : loose) lines += "AddFile(\"" + name + "\",255,0)\r\n";
    std::ofstream(table, std::ios::binary | std::ios::trunc) << lines;
  }
  // The music box's place in the music room, as a list of Lua.
  static std::string BoxPlace() {
    const C3DVector& place = sample::room3d::kMusicBoxPlace;
    std::ostringstream out;
    out << "{ " << place.x << ", " << place.y << ", " << place.z << " }";
    return out.str();
  }
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
  }
};

TEST_F(SampleWalk, RandomCallsOfEveryScriptFunctionNeverBreakTheProgram) {
  const std::vector<std::string> functions = RegisteredFunctions();
  ASSERT_GT(functions.size(), 300u);
  const std::set<std::string> excluded = Excluded();
  const int frames = std::stoi(Setting("ORVEX_WALK_FRAMES", "300"));
  const int calls = std::stoi(Setting("ORVEX_WALK_CALLS", "3"));
  const std::string keep = Setting("ORVEX_WALK_KEEP", "");
  const fs::path frameLog = dir_.path() / "frames.txt", errors = dir_.path() / "errors.txt";
  setenv("ORVEX_FRAME_LOG", frameLog.c_str(), 1);
  setenv("ORVEX_PRINT_DIR", (dir_.path() / "prints").c_str(), 1);
  errorsTo_ = errors;
  stallSeconds_ = 120;
  int rounds = 0;
  std::map<std::string, int> walked;
  for (const uint32_t seed : Seeds()) {
    // Each seed plays a fresh installation.
    fs::remove_all(dir_.path() / "sample");
    fs::remove(frameLog);
    sample::CopyInstallation(ORVEX_SAMPLE_DIR, dir_.path() / "sample");
    AddWalker(seed, calls, functions, excluded);
    const int code = Play("", frames);
    const std::string report = Report(), mark = "Walk " + std::to_string(seed) + " ";
    std::ifstream log(frameLog);
    int presented = 0;
    for (std::string line; std::getline(log, line);) ++presented;
    const bool clean = code == 0 && presented == frames;
    if (!clean && !keep.empty()) {
      std::error_code missing;  // a program that did not start left no log
      fs::create_directories(keep);
      fs::copy_file(Home() / "report.log", fs::path(keep) / ("seed-" + std::to_string(seed) + ".log"),
                    fs::copy_options::overwrite_existing, missing);
      fs::copy_file(errors, fs::path(keep) / ("seed-" + std::to_string(seed) + ".err"),
                    fs::copy_options::overwrite_existing, missing);
    }
    EXPECT_TRUE(clean) << "seed " << seed << ": exit " << code << ", " << presented << " of " << frames
                       << " frames presented. Replay: ORVEX_WALK_SEEDS=" << seed << " ORVEX_WALK_FRAMES=" << frames
                       << " ORVEX_WALK_CALLS=" << calls << " ORVEX_WALK_ALL=" << Setting("ORVEX_WALK_ALL", "0")
                       << " ORVEX_WALK_EXCLUDE='" << Setting("ORVEX_WALK_EXCLUDE", "") << "'"
                       << " test_game_sample_walk --gtest_filter='*RandomCalls*'\nThe last calls:\n"
                       << LastLines(report, mark, 40) << "Error output:\n"
                       << ErrorOutput(errors);
    EXPECT_NE(report.find("Walker: seed " + std::to_string(seed) + ", " + std::to_string(functions.size()) +
                          " functions registered, missing: none"),
              std::string::npos)
        << "seed " << seed;
    // A walk that went through the list once called every function of it.
    std::set<std::string> called;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(mark), colon = line.find(": ", at), open = line.find('(', colon);
      if (at == std::string::npos || colon == std::string::npos || open == std::string::npos) continue;
      const std::string name = line.substr(colon + 2, open - colon - 2);
      if (std::find(functions.begin(), functions.end(), name) != functions.end()) called.insert(name);
    }
    // The notifications the walk reached and ran from, by kind.
    const std::string counts = LastLines(report, "Walker: notifications", 1);
    std::cout << "seed " << seed << ": " << counts;
    for (const std::string& kind : Split(counts.substr(std::min(counts.find(": ", 10) + 2, counts.size())))) {
      const size_t space = kind.rfind(' '), slash = kind.rfind('/');
      if (space == std::string::npos || slash == std::string::npos || slash < space) continue;
      const std::string name = kind.substr(kind.find_first_not_of(' '), space - kind.find_first_not_of(' '));
      walked[name] += std::stoi(kind.substr(slash + 1));
    }
    if (called.size() + excluded.size() < functions.size()) continue;
    ++rounds;
    for (const std::string& name : functions)
      EXPECT_TRUE(called.count(name) || excluded.count(name)) << "seed " << seed << " never called " << name;
  }
  unsetenv("ORVEX_FRAME_LOG");
  unsetenv("ORVEX_PRINT_DIR");
  if (Setting("ORVEX_WALK_SEEDS", "").empty()) {
    EXPECT_GT(rounds, 0) << "no walk went through every function";
    // The seeded walks ran from inside the notifications of actions and of
    // scenes' enter, leave and update.
    for (const char* kind : kWalkedNotifications)
      EXPECT_GT(walked[kind], 0) << "no walk ran from inside " << kind;
  }
}

// Every registered function, in the clock tower (its panorama, zones, views
// and sprite worlds) and with ORVEX_SWEEP_PLACES=3 also in the music room
// (a fixed view with a 3D scene) and the hall, with the extremes of a number in each
// numeric argument: +-2^31, +-2^31 +- 1, +-1e300, +-infinity and NaN, the
// other arguments names that exist there. Whatever the function makes of
// such a number, no sanitizer report, crash or stop.
TEST_F(SampleWalk, ExtremeNumbersInEveryNumericArgumentNeverBreakTheProgram) {
  const std::vector<std::string> functions = RegisteredFunctions();
  const std::set<std::string> excluded = Excluded();
  const fs::path frameLog = dir_.path() / "frames.txt", errors = dir_.path() / "errors.txt";
  setenv("ORVEX_FRAME_LOG", frameLog.c_str(), 1);
  setenv("ORVEX_PRINT_DIR", (dir_.path() / "prints").c_str(), 1);
  errorsTo_ = errors;
  stallSeconds_ = 120;
  const std::string places = Setting("ORVEX_SWEEP_PLACES", "1");
  AddWalker(0, 0, functions, excluded, "WALKER_SWEEP = " + places + "\n");
  // The walker ends the run once it is done.
  const int frames = 1000 * std::stoi(places);
  // The pointer moves each frame: a scripted run's step starts from where
  // the scripts put the pointer.
  sampletest::Input moves;
  for (int frame = 1; frame < frames; ++frame) moves.Move(frame, 320 + frame % 7, 240);
  const int code = Play(moves.text, frames);
  unsetenv("ORVEX_FRAME_LOG");
  unsetenv("ORVEX_PRINT_DIR");
  const std::string report = Report();
  EXPECT_EQ(code, 0) << "The last calls:\n" << LastLines(report, "Walk 0 ", 20) << "Error output:\n"
                     << ErrorOutput(errors);
  EXPECT_NE(report.find("Walker: sweep done"), std::string::npos) << LastLines(report, "Walk 0 ", 5);
  std::cout << LastLines(report, "Walker: sweep done", 1);
}

}  // namespace
