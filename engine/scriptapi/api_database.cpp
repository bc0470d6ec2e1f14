// The card database, the string tables and the dialogue lines of the active
// interface.
#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/files/database.h"
#include "engine/render/color.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/interface.h"
#include "engine/world/scene.h"

#include <cstring>
#include <string>

namespace scriptapi {
namespace {

// Null while there is no core. The database calls below hand this pointer straight to PushOutcome,
// or test it themselves.
CDataBase* DataBase() {
  CCore* core = Core();
  return core ? &core->GetDataBase() : nullptr;
}

int CreateDatabase(lua_State* L) {
  SCRIPT_ARGS("CreateDatabase", S);
  const char* file = GetString(L, 1);
  // A file name that fails IsContainedName answers -1 before the database is touched. Otherwise
  // the outcome of Create decides the answer.
  if (!IsContainedName(file)) return PushNumber(L, -1);
  return PushOutcome(L, DataBase(), [&](CDataBase& base) { return base.Create(file); });
}

int DestroyDatabase(lua_State* L) {
  SCRIPT_ARGS("DestroyDatabase");
  // The lambda always returns true after Clear. Any other answer comes from PushOutcome itself.
  return PushOutcome(L, DataBase(), [](CDataBase& base) {
    base.Clear();
    return true;
  });
}

int AddChapter(lua_State* L) {
  SCRIPT_ARGS("AddChapter", N, N);
  return PushOutcome(L, DataBase(), [&](CDataBase& base) {
    // Argument 1 is read as an unsigned chapter key, so a negative number wraps (-1 becomes
    // 4294967295). Argument 2 passes as a signed int. AddChapter's own result is not checked, so
    // the lambda reports true.
    base.AddChapter(static_cast<uint32_t>(GetInt(L, 1)), GetInt(L, 2));
    return true;
  });
}

int AddSubChapter(lua_State* L) {
  SCRIPT_ARGS("AddSubChapter", N, N, N);
  return PushOutcome(L, DataBase(), [&](CDataBase& base) {
    // Arguments 1 and 2 are unsigned keys and 3 is signed. Unlike AddChapter, the database's own
    // boolean result is passed on.
    return base.AddSubChapter(static_cast<uint32_t>(GetInt(L, 1)), static_cast<uint32_t>(GetInt(L, 2)), GetInt(L, 3));
  });
}

int AddCard(lua_State* L) {
  SCRIPT_ARGS("AddCard", N, N, N, N, N, S, N, N);
  // The arguments map as 1 chapter, 2 subchapter, 3 the key given to AddCard, 4 title, 5 text, 6
  // picture, 7 second title and 8 second text. The card lives on the stack for this call only and
  // is handed to AddCard by address.
  CCard card;
  card.linked = 1;
  card.chapter = static_cast<uint32_t>(GetInt(L, 1));
  card.subChapter = static_cast<uint32_t>(GetInt(L, 2));
  card.title = GetInt(L, 4);
  card.text = GetInt(L, 5);
  card.secondTitle = GetInt(L, 7);
  card.secondText = GetInt(L, 8);
  // A nil picture leaves card.picture at its default instead of assigning a null pointer.
  if (const char* picture = GetString(L, 6)) card.picture = picture;
  return PushOutcome(L, DataBase(),
                     [&](CDataBase& base) { return base.AddCard(static_cast<uint32_t>(GetInt(L, 3)), &card); });
}

int SetCard(lua_State* L) {
  SCRIPT_ARGS("SetCard", N);
  // The card is chosen by argument 1 read as an unsigned handle. Success is whatever
  // SetCurCardByHandle reports.
  return PushOutcome(L, DataBase(),
                     [&](CDataBase& base) { return base.SetCurCardByHandle(static_cast<uint32_t>(GetInt(L, 1))); });
}

int GetNextCard(lua_State* L) {
  SCRIPT_ARGS("GetNextCard");
  CDataBase* base = DataBase();
  // The -1 for a missing core is pushed as a signed number, apart from the handles, which are
  // pushed unsigned.
  return base ? PushUnsigned(L, base->GetNextCardByHandle()) : PushNumber(L, -1);
}

int GetPrevCard(lua_State* L) {
  SCRIPT_ARGS("GetPrevCard");
  CDataBase* base = DataBase();
  return base ? PushUnsigned(L, base->GetPrevCardByHandle()) : PushNumber(L, -1);
}

int ShowBaseDoc(lua_State* L) {
  SCRIPT_ARGS("ShowBaseDoc", S, N);
  // The index of the matching name is the kind passed to ShowBaseDoc: INDEX 0, CHAPTER 1,
  // SUBCHAPTER 2, CARD 3. Matching is case-sensitive, and an unknown name falls through to -1.
  static const char* const kKinds[] = {"INDEX", "CHAPTER", "SUBCHAPTER", "CARD"};
  const char* kind = GetString(L, 1);
  CInterface* active = ActiveInterface();
  if (!active || !kind) return PushNumber(L, -1);
  for (int32_t k = 0; k < 4; ++k)
    if (std::strcmp(kind, kKinds[k]) == 0) return PushResult(L, active->ShowBaseDoc(k, GetInt(L, 2)));
  return PushNumber(L, -1);
}

int CloseBaseDoc(lua_State* L) {
  SCRIPT_ARGS("CloseBaseDoc");
  CInterface* active = ActiveInterface();
  // With no active interface the call still answers, as a failure, without touching anything.
  return PushResult(L, active && active->CloseBaseDoc());
}

int GetStringText(lua_State* L) {
  SCRIPT_ARGS("GetString", N);
  CCore* core = Core();
  // A missing core, or an id for which GetString returns null, gives the empty string, not nil.
  const char* text = core ? core->GetStringManager().GetString(static_cast<uint32_t>(GetInt(L, 1))) : nullptr;
  return PushText(L, text ? text : "");
}

// An opaque colour from three components, each taken modulo 256.
CColor32 Opaque(lua_State* L, int first) {
  // For example, components 300, 128 and 0 keep 300 & 0xFF = 44 (0x2C), so the colour is
  // 0xFF2C8000.
  const uint32_t red = static_cast<uint32_t>(GetInt(L, first)) & 0xFF;
  const uint32_t green = static_cast<uint32_t>(GetInt(L, first + 1)) & 0xFF;
  const uint32_t blue = static_cast<uint32_t>(GetInt(L, first + 2)) & 0xFF;
  return CColor32(0xFF000000u | red << 16 | green << 8 | blue);
}

// The sound manager that plays a dialogue line: the current scene's while
// the scene is active and no puzzle screen runs (or the running one is
// closing), so that the scene's script hears the line end; otherwise the
// active interface's. Null when neither has one.
CSoundManagerEx* DialogSoundManager() {
  CCore* core = Core();
  if (!core) return nullptr;
  // The top screen counts as the running puzzle screen. One that has asked to close no longer
  // keeps the line from the scene.
  const CScreen* puzzle = core->GetTopScreen();
  // A scene without its own sound manager falls through to the interface's.
  if (CScene* scene = CurrentScene(); scene && scene->IsActive() && (!puzzle || puzzle->IsCloseRequested()))
    if (CSoundManagerEx* sounds = scene->GetSceneSoundManager()) return sounds;
  CInterface* active = core->GetActiveInterface();
  return active ? active->GetSoundManager() : nullptr;
}

int PlayDialog(lua_State* L) {
  SCRIPT_ARGS("PlayDialog", S, N, N, N, N, N);
  CCore* core = Core();
  CInterface* active = ActiveInterface();
  CSoundManagerEx* sounds = DialogSoundManager();
  // The negative case below also needs the sounds, because it notifies their script.
  if (!core || !sounds) return PushNumber(L, -1);
  const int32_t line = GetInt(L, 3);
  if (line < 0) {
    // No line: the scripts hear the number as the end of a sound.
    const std::string text = std::to_string(line);
    CScriptManager& scripts = core->GetScriptManager();
    // The first script told may end the scene or the interface, with the
    // sounds: the interface is told while it is there.
    const int32_t soundsScript = sounds->GetScript();
    const CWatch<CInterface> told(active);
    // A script handle of -1 means the sounds have no script, and that notification is skipped.
    if (soundsScript != -1) scripts.SoundNotifyScript(soundsScript, text.c_str(), false, true, 1);
    // Each script is told at most once. When the interface's handle equals the sounds' handle
    // (both 7, say), only one notification goes out.
    if (told && told->GetScriptHandle() != soundsScript)
      scripts.SoundNotifyScript(told->GetScriptHandle(), text.c_str(), false, true, 1);
    // Answers 0 without playing anything, even when no script was told.
    return PushNumber(L, 0);
  }
  // Only a real line needs the active interface; the negative case above works without one.
  if (!active) return PushNumber(L, -1);
  // Arguments 4 to 6 are the red, green and blue of the line's colour.
  const CColor32 colour = Opaque(L, 4);
  return PushResult(L, active->PlayDialog(GetString(L, 1), GetInt(L, 2), line, &colour, sounds));
}

int PlayMultipleChoiceDialog(lua_State* L) {
  SCRIPT_ARGS("PlayMultipleChoiceDialog", S, N, N, N, N, N, N, N, N, N, N, N);
  CInterface* active = ActiveInterface();
  if (!active) return PushNumber(L, -1);
  // Arguments 7 to 9 and 10 to 12 give the two colours. Arguments 2 to 6 pass through as ints.
  const CColor32 first = Opaque(L, 7);
  const CColor32 second = Opaque(L, 10);
  return PushResult(L, active->PlayMultipleChoiceDialog(GetString(L, 1), GetInt(L, 2), GetInt(L, 3), GetInt(L, 4),
                                                        GetInt(L, 5), GetInt(L, 6), &first, &second));
}

int StopDialog(lua_State* L) {
  SCRIPT_ARGS("StopDialog");
  CInterface* active = ActiveInterface();
  if (!active) return PushNumber(L, -1);
  // Answers 0 whenever an active interface exists, because StopDialog gives no result to pass on.
  active->StopDialog();
  return PushNumber(L, 0);
}

// Each entry pairs the name scripts call with its handler. The script name can differ from the C++
// one: GetString is bound to GetStringText.
const ScriptFunctionEntry kDatabaseFunctions[] = {
    {"CreateDatabase", CreateDatabase},
    {"DestroyDatabase", DestroyDatabase},
    {"AddChapter", AddChapter},
    {"AddSubChapter", AddSubChapter},
    {"AddCard", AddCard},
    {"SetCard", SetCard},
    {"GetNextCard", GetNextCard},
    {"GetPrevCard", GetPrevCard},
    {"ShowBaseDoc", ShowBaseDoc},
    {"CloseBaseDoc", CloseBaseDoc},
    {"GetString", GetStringText},
    {"PlayDialog", PlayDialog},
    {"PlayMultipleChoiceDialog", PlayMultipleChoiceDialog},
    {"StopDialog", StopDialog},
};

}  // namespace

// A view over a static array, so it stays valid for the whole program.
std::span<const ScriptFunctionEntry> DatabaseFunctions() { return kDatabaseFunctions; }

}  // namespace scriptapi
