// The script API run from real Lua snippets through the core's script
// manager, on a core started on a data folder written here: the effect of
// each family on the running services and the values the scripts receive,
// and every registered function refusing wrong arguments with its error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/text_item.h"
#include "engine/video/subtitles.h"
#include "engine/world/interface.h"
#include "engine/world/save_manager.h"
#include "lua40/lua.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/win32.h"
#include "tests/support/core_fixture.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tools/files/strtable_writer.h"

namespace {

using scriptapi_test::ScriptApi;

TEST_F(ScriptApi, EveryFunctionRefusesWrongArgumentsAndTheProgramGoesOn) {
  const std::vector<ScriptFunctionEntry>& functions = GetScriptFunctions();
  ASSERT_FALSE(functions.empty());
  // A table fits no argument kind; thirteen nils are one too many for every
  // function (nil passes only string checks, never the end check).
  const char* const kWrongCalls[] = {"({})", "(nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil)",
                                     "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)"};
  for (const ScriptFunctionEntry& entry : functions) {
    for (const char* arguments : kWrongCalls) {
      const std::string call = std::string(entry.name) + arguments;
      const std::string error = ErrorOf(call);
      EXPECT_NE(error.find(std::string("error in function '") + entry.name + "'."), std::string::npos)
          << call << "\n" << error;
    }
  }
  EXPECT_EQ(Number("And(6, 3)"), 2);
  EXPECT_TRUE(core_->IsCreated());
}

TEST_F(ScriptApi, GameControlTimeRandomnessMouseAndCursors) {
  // A seed whose first draw is the generator's maximum: the result stays
  // below n.
  unsigned seed = 0;
  for (;; ++seed) {
    win32::srand(seed);
    if (win32::rand() == 32767) break;
  }
  EXPECT_EQ(Number("SeedRandom(" + std::to_string(seed) + ")"), seed);
  EXPECT_EQ(Number("Random(10)"), 9);
  EXPECT_EQ(Number("SeedRandom(5)"), 5);
  const std::string first = Text("Random(1000) .. ',' .. Random(1000) .. ',' .. Random(1000)");
  Run("SeedRandom(5)");
  EXPECT_EQ(Text("Random(1000) .. ',' .. Random(1000) .. ',' .. Random(1000)"), first);
  Run("seen = {} for i = 1, 2000 do local r = Random(10) seen[r] = 1 if r < 0 or r > 9 then bad = r end end");
  EXPECT_EQ(Text("bad"), "<nil>");
  EXPECT_EQ(Number("getn(seen) + (seen[0] or 0)"), 10);
  EXPECT_EQ(Number("Random(0) + Random(1)"), 0);
  EXPECT_NE(Number("SeedRandom(-1)"), 4294967295.0);

  RunFrames(2);
  EXPECT_EQ(Number("GetTime() - GetTime()"), 0);
  EXPECT_EQ(Number("GetTime()"), uint32_t(core_->GetCurrentTime()));

  EXPECT_EQ(Number("SetMousePos(10, 20)"), 0);
  EXPECT_EQ(g_mouse.x, 10);
  EXPECT_EQ(g_mouse.y, 20);
  EXPECT_EQ(Number("CenterMouse()"), 0);
  EXPECT_EQ(g_mouse.x, 320);
  EXPECT_EQ(g_mouse.y, 240);
  EXPECT_EQ(Number("IsMouseCollision('Nothing')"), -1);

  // Loose files under the data root, and the players' folder beside it
  // (their saves: a named pipe is seen without being opened); names that
  // leave both are refused.
  EXPECT_EQ(Number("IsFileExist('CMN\\\\CMN\\\\Scp\\\\Global.scp')"), 1);
  EXPECT_EQ(Number("IsFileExist('CMN\\\\CMN\\\\Scp\\\\Missing.scp')"), 0);
  EXPECT_EQ(Number("IsFileExist('..\\\\home\\\\config.ini')"), 0);
  EXPECT_EQ(Number("IsFileExist(nil)"), 0);
  std::filesystem::create_directories(dir_.path() / "Users" / "Visitor");
  ASSERT_EQ(mkfifo((dir_.path() / "Users" / "Visitor" / "Save.000").c_str(), 0600), 0);
  EXPECT_EQ(Number("IsFileExist('..\\\\Users\\\\Visitor\\\\Save.000')"), 1);
  EXPECT_EQ(Number("IsFileExist('../Users/Visitor/Save.000')"), 1);
  EXPECT_EQ(Number("IsFileExist('..\\\\Users\\\\Visitor\\\\Save.001')"), 0);
  EXPECT_EQ(Number("IsFileExist('..\\\\Users\\\\..\\\\home\\\\config.ini')"), 0);
  EXPECT_EQ(Number("IsFileExist('..\\\\Users\\\\')"), 0);

  Captured().clear();
  Run("Log('100%s done %d')");
  EXPECT_NE(Captured().find("100%s done %d"), std::string::npos);

  // A run-time item named like the file serves as the cursor.
  auto* arrow = new CTxtItem();
  const CColor32 white(0xFFFFFFFFu);
  arrow->Create("Arrow", "+", 0, &white, 0.0f, 0.0f, 0, 0, 0.05f, 0.05f);
  core_->RegisterItem(arrow);
  EXPECT_EQ(Number("SetCursor(3, 'Arrow')"), 0);
  Captured().clear();
  EXPECT_EQ(Number("SetCursor(16, 'Arrow')"), -1);
  EXPECT_NE(Captured().find("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !"), std::string::npos);
  EXPECT_EQ(Number("SetCursor(4, '..\\\\Arrow')"), -1);
  // The change waits for the next frame, which also tells the root script.
  EXPECT_EQ(Number("ChangeCursor(3)"), 0);
  EXPECT_NE(core_->GetCurCursorIndex(), 3);
  RunFrames(2);
  EXPECT_EQ(core_->GetCurCursorIndex(), 3);
  EXPECT_EQ(Text("action"), "SetCursor/3");

  EXPECT_EQ(Number("ShowCursor(0)"), 0);
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  EXPECT_EQ(Number("ShowCursor(2)"), 0);
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  EXPECT_EQ(Number("GetCurScript()"), -1);  // no puzzle runs and no menu is built

  // Ending the game posts the quit message that ends the main loop.
  Run("ExitGame()");
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

// The music manager runs with the frames: a repeat after its delay, the
// ambient music back after an override, the scripts told when it ends.
TEST_F(ScriptApi, TheMusicManagerFollowsTheFrames) {
  CMusicManager* music = core_->GetMusicManager();
  ASSERT_NE(music, nullptr);
  Run("function CleanMusicManager() cleaned = (cleaned or 0) + 1 end");
  // Frames until the condition holds; false when it never does.
  auto until = [this](const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) return false;
      RunFrames(1);
    }
    return true;
  };
  constexpr int32_t kWaiting = 1, kPlaying = 2, kPaused = 4;
  music->SetLoopDelay(1);
  music->Playmusic("Wav\\Tone.wav", 100);
  EXPECT_TRUE(music->IsMusicPlaying()) << Captured();
  // The one-second music ends, waits its second of delay and plays again.
  ASSERT_TRUE(until([&] { return music->GetState() == kWaiting; }));
  EXPECT_FALSE(music->IsMusicPlaying());
  ASSERT_TRUE(until([&] { return music->GetState() == kPlaying; }));

  music->PlayOverride("Wav\\Tone.wav", 100, false);
  EXPECT_EQ(music->GetState(), kPaused);
  // Once the override has ended the ambient music fades in again.
  ASSERT_TRUE(until([&] { return music->GetState() == kPlaying; }));

  music->SetLoopDelay(-1);
  ASSERT_TRUE(until([&] { return Number("cleaned or 0") > 0; }));
  EXPECT_EQ(Number("cleaned"), 1);
  EXPECT_EQ(music->GetState(), 0);
  EXPECT_FALSE(music->IsMusicPlaying());
}

// Subtitle lines that name a string take its text from the core's tables.
TEST_F(ScriptApi, SubtitlesTakeTheirTextsFromTheStringTables) {
  PutData("Txt/Clip.srt", std::string("1\r\n00:00:01,000 --> 00:00:02,000\r\n@2\r\n\r\n"
                                      "2\r\n00:00:03,000 --> 00:00:04,000\r\nplain\r\n\r\n"));
  CSrtSubtitles subtitles;
  ASSERT_TRUE(subtitles.Read("Txt\\Clip.srt"));
  ASSERT_EQ(subtitles.GetEntries().size(), 2u);
  EXPECT_EQ(subtitles.GetEntries()[0].text, "Second\r\n");
  EXPECT_EQ(subtitles.GetEntries()[1].text, "plain");
}

TEST_F(ScriptApi, SoundsAndVolumes) {
  CSoundManagerEx* sounds = core_->GetSoundManager();
  ASSERT_NE(sounds, nullptr);
  struct Case {
    const char* call;
    double result;
  } const cases[] = {
      {"CreateSnd('tone', 'Wav\\\\Tone.wav', 2, 0)", -1},  // autoDestroy is 0 or 1
      {"CreateSnd('tone', '..\\\\Tone.wav', 0, 0)", -1},
      {"CreateStream('music', 'Wav\\\\Tone.wav', 0, 3)", -1},
      {"CreateSnd('tone', 'Wav\\\\Tone.wav', 0, 0)", 0},
      {"PlaySnd('tone', -2)", -1},
      {"PlaySnd(nil, 0)", -1},
      {"PlaySnd('tone', 0)", 0},
      {"IsSndPlaying('tone')", 1},
      {"SetVolumeSnd('tone', 101)", -1},
      {"SetVolumeSnd('tone', 50)", 0},
      {"GetVolumeSnd('tone')", 50},
      {"SetFrequencySnd('tone', 0)", -1},
      {"SetFrequencySnd('tone', 44101)", -1},
      {"SetFrequencySnd('tone', 44100)", 0},
      {"SetPanSnd('tone', -5)", -1},
      {"GetVolumeSnd('nothing')", -1},
      {"GetPanSnd('nothing')", 0},
      {"GetPanSnd(nil)", -1},
      {"FadeOutSnd('tone', 100, 20, 80)", -1},  // refused by the sound manager
      {"StopSnd('tone')", 0},
      {"IsSndPlaying('tone')", 0},
      {"FadeInSnd('tone', 100, 80, 20, 0)", -1},
      {"FadeInSnd('tone', 100, 50, 50, 0)", 0},
      {"PauseSound('tone')", 0},
      {"ResumeSnd('tone')", 0},
      {"PlaySnd3dEntity('tone', 0, 'Nobody', 'Idle')", -1},  // no scene holds the item
      {"DestroySnd('tone')", 0},
      {"DestroySnd('tone')", -1},
      {"SetVolumeVoice(-5)", -1},
      {"SetVolumeVoice(60)", 0},
      {"SetVolumeSfx(101)", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Number(c.call), c.result) << c.call << Captured();
  EXPECT_FALSE(sounds->HasSound("tone"));
  EXPECT_NEAR(Number("GetVolumeVoice()"), 60.0, 1e-4);
  EXPECT_NEAR(CSoundManagerEx::GetVoiceVolume(), 60.0f, 1e-4);
  Run("SetVolumeAmbient(25) SetVolumeSfx3d(75) SetVolumeSfx(10)");
  EXPECT_NEAR(Number("GetVolumeAmbient()"), 25.0, 1e-4);
  EXPECT_NEAR(Number("GetVolumeSfx3d()"), 75.0, 1e-4);
  EXPECT_NEAR(Number("GetVolumeSfx()"), 10.0, 1e-4);
}

TEST_F(ScriptApi, CardDatabaseStringsAndDialogues) {
  EXPECT_EQ(Text("GetString(1)"), "First text");
  EXPECT_EQ(Text("GetString(0)"), "");
  EXPECT_EQ(Text("GetString(999)"), "");

  EXPECT_EQ(Number("AddSubChapter(7, 1, 10)"), -1);
  Run("AddChapter(1, 10) AddSubChapter(1, 2, 11)");
  EXPECT_EQ(Number("AddCard(1, 2, 100, 1, 2, 'Pic\\\\a.jpg', 3, 4)"), 0);
  EXPECT_EQ(Number("AddCard(1, 2, 101, 1, 2, nil, 3, 4)"), 0);
  EXPECT_EQ(Number("AddCard(9, 9, 102, 1, 2, nil, 3, 4)"), -1);
  const CCard* card = core_->GetDataBase().GetCardByHandle(100);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->linked, 1);
  EXPECT_EQ(card->secondText, 4);
  EXPECT_EQ(card->picture, "Pic\\a.jpg");
  EXPECT_EQ(Number("GetNextCard()"), 4294967295.0);
  EXPECT_EQ(Number("SetCard(100)"), 0);
  EXPECT_EQ(Number("GetNextCard()"), 101);
  EXPECT_EQ(Number("GetPrevCard()"), 101);  // the order wraps round
  EXPECT_EQ(Number("SetCard(555)"), -1);
  // The card database's own functions are in the core's script state.
  Run("ok, text, title, picture = GetCard(100)");
  EXPECT_EQ(Number("ok"), 0);
  EXPECT_EQ(Text("picture"), "Pic\\a.jpg");
  EXPECT_EQ(Number("GetCard(555)"), -1);
  EXPECT_EQ(Number("SetCurChapter(0)"), 1);  // the first chapter's handle
  EXPECT_EQ(Number("DestroyDatabase()"), 0);
  EXPECT_EQ(core_->GetDataBase().GetCardByHandle(100), nullptr);

  CInterface* active = core_->GetActiveInterface();
  EXPECT_EQ(Number("ShowBaseDoc('card', 100)"), -1);
  EXPECT_FALSE(active->IsDocumentShown());
  EXPECT_EQ(Number("ShowBaseDoc('CARD', 100)"), 0);
  EXPECT_TRUE(active->IsDocumentShown());
  EXPECT_EQ(Number("CloseBaseDoc()"), 0);

  // No line: the sound manager's script hears the number.
  EXPECT_EQ(Number("PlayDialog('Talk', 0, -1, 255, 255, 255)"), 0);
  EXPECT_EQ(Text("heard"), "-1");
  // A line: its text's sound plays on the interface's sound manager.
  EXPECT_EQ(Number("PlayDialog('Talk', 0, 2, 300, -1, 0)"), 0) << Captured();
  EXPECT_TRUE(active->IsDialogPlaying());
  EXPECT_TRUE(active->GetSoundManager()->IsSndPlaying("2"));
  EXPECT_EQ(Number("PlayDialog('Talk', 0, 77, 0, 0, 0)"), -1);  // no such line
  EXPECT_EQ(Number("StopDialog()"), 0);
  EXPECT_FALSE(active->IsDialogPlaying());
  EXPECT_EQ(Number("PlayMultipleChoiceDialog('Ask', 1, 2, 3, 4, 5, 0, 0, 0, 255, 255, 255)"), 0);
}

TEST_F(ScriptApi, SavedGamesAndTheSaveArrayRoundTrip) {
  std::filesystem::create_directories(SaveFolder());  // the game makes the profile's folder
  EXPECT_EQ(Number("UpdateTextSav('Player')"), 0);
  Run("score = 12 title = 'knight' f = function() end "
      "bag = {1.5, 'abc', '', {deep = 16777217, list = {3, 'x'}}; [7] = -2.25}");
  EXPECT_EQ(Number("AddVariableSav('score')"), 0);
  EXPECT_EQ(Number("AddVariableSav('title')"), 0);
  EXPECT_EQ(Number("AddVariableSav('bag')"), 0);
  EXPECT_EQ(Number("AddVariableSav('Inventory')"), 0);  // no such global needed
  Captured().clear();
  EXPECT_EQ(Number("AddVariableSav('score')"), -1);
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ AddVariableSav ) : Erreur add variable !"), std::string::npos);
  EXPECT_EQ(Number("AddVariableSav('f')"), -1);
  EXPECT_EQ(Number("AddVariableSav('nothing')"), -1);
  EXPECT_EQ(Number("AddVariableSav(nil)"), -1);

  EXPECT_EQ(Number("SaveGameSav(1, 'First save')"), 0) << Captured();
  ASSERT_TRUE(std::filesystem::exists(SaveFolder() + "/Save.001"));
  Run("score = 0 title = 'none' bag = nil");
  EXPECT_EQ(Number("UpdateTextSav('Player')"), 0);
  EXPECT_EQ(Text("GetTextSav(1)"), "First save");
  EXPECT_EQ(Text("GetTextSav(2)"), "<nil>");
  EXPECT_EQ(Number("IsEmptySav(1)"), 0);
  EXPECT_EQ(Number("IsEmptySav(5)"), 1);
  // The engine's manager keeps no user value (the game's does).
  Captured().clear();
  EXPECT_EQ(Number("GetUserdataSav(1)"), -1);
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ GetUserdataSav ) : erreur de récupération data !"),
            std::string::npos)
      << Captured();
  EXPECT_EQ(Number("SelectGameSav(1)"), 0);

  EXPECT_EQ(Number("RestaureGameSav(1)"), 0) << Captured();
  EXPECT_EQ(Number("score"), 12);
  EXPECT_EQ(Text("title"), "knight");
  // Every kind of value comes back; numbers pass through single precision.
  EXPECT_EQ(Number("bag[1]"), 1.5);
  EXPECT_EQ(Text("bag[2]"), "abc");
  EXPECT_EQ(Text("bag[3]"), "");
  EXPECT_EQ(Number("bag[4].deep"), 16777216);
  EXPECT_EQ(Number("bag[4].list[1]"), 3);
  EXPECT_EQ(Text("bag[4].list[2]"), "x");
  EXPECT_EQ(Number("bag[7]"), -2.25);
  EXPECT_EQ(Number("RestaureGameSav(9)"), -1);
}

// A script array's save runs the save script, which may add a saved
// variable or start a new game, which clears them: the save goes on with
// the variables there are, from the array's name on.
TEST_F(ScriptApi, ASaveArraysScriptMayAddOrClearTheSavedVariables) {
  std::filesystem::create_directories(SaveFolder());
  ASSERT_EQ(Number("UpdateTextSav('Player')"), 0);
  struct Case {
    const char* what;
    const char* during;    // run as the array "bag" is saved
    const char* restored;  // score, bag[2] and zeta after the save is restored
  } const cases[] = {
      {"a variable added", "AddVariableSav('zeta')", "12/b/5"},
      {"a new game", "ReInitGame()", "0/b/0"},
  };
  Run("function SaveGlobalArray(f, name)\n"
      "  if during then local g = during during = nil g() end\n"
      "  SaveValue(f, name) SaveValue(f, getglobal(name))\n"
      "end\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core_->GetSaveManager()->ClearVariables();
    Run("score = 12 bag = {'a', 'b'} zeta = 5 AddVariableSav('bag') AddVariableSav('score') during = function() " +
        std::string(c.during) + " end");
    EXPECT_EQ(Number("SaveGameSav(1, 'Saved')"), 0) << Captured();
    EXPECT_EQ(Text("during"), "<nil>");
    Run("score = 0 bag = nil zeta = 0 UpdateTextSav('Player')");
    EXPECT_EQ(Number("RestaureGameSav(1)"), 0) << Captured();
    EXPECT_EQ(Text("score .. '/' .. bag[2] .. '/' .. zeta"), c.restored);
  }
}

// The date of a save follows the player's locale: day first under the
// French ones, else month first.
TEST_F(ScriptApi, SaveTimesFollowThePlayersLocale) {
  struct Case {
    const char* locale;
    bool dayFirst;
  } const cases[] = {{"fr_FR.UTF-8", true}, {"fr_BE@euro", true}, {"fr_CH", true}, {"fr_LU", true},
                     {"fr_MC", true},       {"fr_CA.UTF-8", false}, {"en_GB.UTF-8", false}, {"C", false}};
  unsetenv("ORVEX_KEYBOARD_LANGUAGE");
  const char* previous = std::getenv("LC_ALL");
  const std::string kept = previous ? previous : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("LC_ALL", c.locale, 1);
    std::string text;
    std::tm local{};
    // Read again when the minute turned meanwhile.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t now = std::time(nullptr);
      localtime_r(&now, &local);
      text = Text("GetSaveTime()");
      const std::time_t after = std::time(nullptr);
      std::tm later{};
      localtime_r(&after, &later);
      if (later.tm_min == local.tm_min) break;
    }
    const int first = c.dayFirst ? local.tm_mday : local.tm_mon + 1;
    const int second = c.dayFirst ? local.tm_mon + 1 : local.tm_mday;
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%02d/%02d/%04d %02d:%02d", first, second, local.tm_year + 1900,
                  local.tm_hour, local.tm_min);
    EXPECT_EQ(text, expected);
  }
  if (previous)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(ScriptApi, SaveArrayBytesAndDamagedArrays) {
  const std::string path = (dir_.path() / "array.bin").string();
  // Runs the save call with a SaveGlobalArray of the test's and answers the
  // bytes written.
  auto written = [&](const std::string& body) {
    Run("function SaveGlobalArray(f, name) " + body + " end");
    win32::FILE* file = win32::fopen(path.c_str(), "wb");
    EXPECT_TRUE(CallSaveGlobalArray(file, "unused"));
    win32::fclose(file);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto load = [&](const std::string& body) {
    Run("function LoadGlobalArray(f) " + body + " end");
    win32::FILE* file = win32::fopen(path.c_str(), "rb");
    EXPECT_TRUE(CallLoadGlobalArray(file));
    win32::fclose(file);
  };
  EXPECT_EQ(written("WriteNumber(f, 1.5) WriteString(f, 'abc') WriteString(f, '') WriteTableHeader(f)"),
            (std::vector<uint8_t>{0x6E, 0, 0, 0xC0, 0x3F, 0x73, 3, 0, 0, 0, 'a', 'b', 'c', 0x73, 0, 0, 0, 0, 0x74}));
  load("t1 = ReadType(f) n = ReadNumber(f) t2 = ReadType(f) s = ReadString(f)");
  EXPECT_EQ(Text("t1 .. n .. t2 .. s"), "n1.5sabc");

  // A stored text longer than the reader's buffer is cut, and the reads
  // after it start inside it.
  written("WriteString(f, strrep('a', 5000))");
  load("t = ReadType(f) s = ReadString(f) rest = ReadType(f)");
  EXPECT_EQ(Number("strlen(s)"), 4095);
  EXPECT_EQ(Text("rest"), "a");

  // Damaged arrays: a length past the end, a negative length, nothing left.
  std::ofstream(path, std::ios::binary).write("s\xff\xff\xff\x7fxyz", 8);
  load("t = ReadType(f) s = ReadString(f) t2 = ReadType(f) n = ReadNumber(f)");
  EXPECT_EQ(Text("t .. '|' .. s .. '|' .. t2 .. '|' .. n"), "s|xyz||0");
  std::ofstream(path, std::ios::binary).write("s\xfe\xff\xff\xff", 5);
  load("t = ReadType(f) s = ReadString(f)");
  EXPECT_EQ(Text("s"), "");

  // Pointers other than the lent file reach nothing, even a live object.
  EXPECT_EQ(written("local v = Vector3D:new() WriteNumber(v, 1) WriteString(v, 'x') v:delete() WriteTableHeader(f)"),
            std::vector<uint8_t>{0x74});
  Run("WriteNumber(saved_f, 2)");  // nil, outside any save call
  Run("function SaveGlobalArray(f, name) saved_f = f end");
  win32::FILE* file = win32::fopen(path.c_str(), "wb");
  CallSaveGlobalArray(file, "unused");
  win32::fclose(file);
  Run("WriteNumber(saved_f, 2) x = ReadType(saved_f)");  // a file of an earlier call
  EXPECT_EQ(Text("x"), "");
}

TEST_F(ScriptApi, MemoVariablesStayInTheConfigurationFile) {
  EXPECT_EQ(Number("SetMemoVar('sSeen', 1)"), 0);
  EXPECT_EQ(Text("GetMemoVar('sSeen')"), "1");
  // A configuration read afresh, as after a restart, holds it.
  CCoreConfig fresh;
  std::string value;
  ASSERT_TRUE(fresh.GetOption("sSeen", value));
  EXPECT_EQ(value, "1");

  Captured().clear();
  Run("SetMemoVar('sEmpty', '')");
  EXPECT_EQ(Text("GetMemoVar('sEmpty')"), "<nil>");
  EXPECT_NE(Captured().find("\nsEmpty\n"), std::string::npos);
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ GetMemoVar ) : Erreur lecture variable mémo !"),
            std::string::npos);

  EXPECT_EQ(Number("SetSectionMemoVar('GAME', 'chapter', 'three')"), 0);
  EXPECT_EQ(Text("GetSectionMemoVar('game', 'CHAPTER')"), "three");
  Run("SetSectionMemoVar('GAME', 'chapter', nil)");  // removes the key
  EXPECT_EQ(Text("GetSectionMemoVar('GAME', 'chapter')"), "<nil>");
  Run("SetMemoVar('long', strrep('v', 300))");
  EXPECT_EQ(Number("strlen(GetMemoVar('long'))"), 259);

  // A nil section or key never reaches the profile writer, which would take
  // it for a whole section and remove the engine's options.
  Run("SetMemoVar(nil, 'x') SetSectionMemoVar('OPTION', nil, 'x') SetSectionMemoVar(nil, nil, nil)");
  EXPECT_EQ(Text("GetMemoVar('DEVMODE')"), "1");
  EXPECT_EQ(Text("GetSectionMemoVar(nil, nil)"), "<nil>");
}

TEST_F(ScriptApi, CommandsScriptsInputAndDisplaySettings) {
  EXPECT_EQ(Text("SendCommand('Anything', 'x')"), "<nil>");
  EXPECT_EQ(Text("SendCommandInterface('Anything', nil)"), "<nil>");

  const size_t scripts = core_->GetScriptManager().GetScriptCount();
  EXPECT_EQ(Number("ExecuteScript('Scp\\\\Extra.scp') + ExecuteScript('Scp\\\\Extra.scp')"), 0);
  EXPECT_EQ(core_->GetScriptManager().GetScriptCount(), scripts + 2);
  EXPECT_EQ(Number("extras"), 2);
  EXPECT_EQ(Number("ExecuteScript('Scp\\\\Missing.scp')"), -1);
  EXPECT_EQ(Number("ExecuteScript('..\\\\..\\\\config.ini')"), -1);
  EXPECT_EQ(core_->GetScriptManager().GetScriptCount(), scripts + 2);

  EXPECT_EQ(Text("BuildCmnPath('Txt\\\\Help.txt')"), core_->GetFileManager().GetRootFolder() + "CMN\\CMN\\Txt\\Help.txt");
  Run("SetGameVersion(1, 2, 10)");
  EXPECT_EQ(Text("GetGameVersion()"), "1.2.10");
  EXPECT_EQ(Text("IsDevMode() .. IsDemoMode() .. IsPreviewMode() .. IsRenderHardware()"), "1001");

  // The mouse buttons as a sum; clearing the click leaves the states.
  g_mouse.buttons = kMouseLeft;
  EXPECT_EQ(Number("GetInputEvent()"), 4);
  Run("ClearInputEvent()");
  EXPECT_FALSE(core_->GetHost()->IsButtonDown(0, false));
  EXPECT_EQ(Number("GetInputEvent()"), 4);
  g_mouse.buttons = kMouseRight | kMouseMiddle;
  EXPECT_EQ(Number("GetInputEvent()"), 3);
  g_mouse.buttons = 0;

  // The space key answers once per press.
  uint8_t& space = g_keyboard.keyDown[g_keyboard.keyMap[57]];
  space = 1;
  EXPECT_EQ(Text("IsSpacePressed() .. IsSpacePressed() .. IsSpacePressed()"), "100");
  space = 0;
  EXPECT_EQ(Number("IsSpacePressed()"), 0);
  space = 1;
  EXPECT_EQ(Number("IsSpacePressed()"), 1);
  space = 0;

  Run("SkipFlips(2) ResetFocus()");
  EXPECT_EQ(core_->GetFramesToSkip(), 2);
  EXPECT_TRUE(core_->IsResetFocusRequested());
  EXPECT_EQ(Text("DisplayMouseLinkWhenNoCursor(5) .. DisplayMouseLinkWhenNoCursor(0)"), "01");

  // Display settings: written and rebuilt once per change of the compared
  // values; the 32-bit screen flag alone changes nothing.
  auto rebuilds = [&] {
    int n = 0;
    for (const CDeferredCommand& c : core_->GetDeferredCommands()) n += c.m_kind == CDeferredCommand::kRestoreDevice;
    return n;
  };
  EXPECT_EQ(Number("GfxEngineUpdate(1, 1, 0, 2, 0)"), 1);
  EXPECT_EQ(rebuilds(), 1);
  std::string value;
  ASSERT_TRUE(core_->GetOption("bScreenResolution", value));
  EXPECT_EQ(value, "2");
  EXPECT_EQ(Number("GfxEngineUpdate(1, 1, 1, 2, 0)"), 1);
  EXPECT_EQ(rebuilds(), 1);
  EXPECT_EQ(Number("GfxEngineUpdate(1, 1, 1, 2, 5)"), 1);
  EXPECT_EQ(rebuilds(), 2);
  ASSERT_TRUE(core_->GetOption("bUse32BitsScreen", value));
  EXPECT_EQ(value, "1");

  // The game logic starts again from the root script; the saved variables
  // are forgotten.
  Run("UpdateTextSav('Player') score = 1 AddVariableSav('score')");
  EXPECT_EQ(Number("ReInitGame()"), 0) << Captured();
  EXPECT_EQ(Number("started"), 2);
  EXPECT_TRUE(core_->GetSaveManager()->GetVariables().empty());
}

TEST_F(ScriptApi, LogicFunctionsAndTheEnginesConversions) {
  struct Case {
    const char* expression;
    const char* result;
  } const cases[] = {
      {"Not(0)", "-1"},          {"And(6, 3)", "2"},          {"Or(6, 3)", "7"},
      {"And(7.9, 3)", "3"},      {"And(-1, 255)", "255"},     {"tonumber('abc')", "0"},
      {"tonumber('3.9')", "3"},  {"tonumber('-3.9')", "-3"},  {"tonumber('12abc')", "12"},
      {"tonumber(' 1e2x')", "100"}, {"tonumber('0x10')", "0"}, {"tonumber(nil)", "0"},
      {"tonumber(1e12)", "-2147483648"},  // the processor's indefinite integer
      {"tostring(2.9)", "2"},    {"tostring(-2.9)", "-2"},    {"tostring('7')", "7"},
      {"tostring(16777217)", "16777216"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.expression), c.result) << c.expression;
  // The engine's tostring takes numbers only.
  EXPECT_NE(ErrorOf("x = tostring({})").find("error in function 'tostring'."), std::string::npos);
}

}  // namespace
