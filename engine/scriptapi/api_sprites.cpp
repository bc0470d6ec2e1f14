// Sprite animations: the automaton states of sprite-world items (start,
// loop and end sequences, pauses, the shared and per-item frame rates, the
// anchor frames) and the frames of plain sprite items.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/items/spw_automata.h"
#include "engine/items/spw_item.h"
#include "engine/script/script.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/sprite_item.h"

namespace scriptapi {
namespace {

// The offset of a state's frames in its sprite: the first frame of the one
// sequence the state plays; -1 for a state that does not exist, that plays
// no sequence, or that claims more than one.
int32_t AnimStartIndex(CSpwItem& item, const char* state) {
  const CSpwStateTable* table = item.GetStateTable();
  if (!table || !state) return -1;
  auto found = table->find(state);
  if (found == table->end()) return -1;
  const CSpwStateRecord& r = found->second;
  if ((r.hasStartPart != 0) + (r.hasLoopPart != 0) + (r.hasEndPart != 0) > 1) {
    LogMessage("Problème dans GetAnimStartIndex() anim : plusieurs sequence actives sur %s", state);
    return -1;
  }
  if (r.hasStartPart) return r.startFirst;
  if (r.hasLoopPart) return r.loopFirst;
  if (r.hasEndPart) return r.endFirst;
  return -1;
}

// The sprite-world item of a call whose arguments start with the script
// object and the item's name; null (the call answers -1) when either is
// nil or no sprite-world item has the name.
CSpwItem* ScriptSprite(lua_State* L) {
  if (lua_isnil(L, 1)) return nullptr;
  return LookupItemAs<CSpwItem>(GetString(L, 2));
}

// The state left stops its sounds, whose script may destroy the sprite: the
// calls that change the state answer then as for a missing sprite.
int PlayAnim(lua_State* L, bool resetTime) {
  CSpwItem* item = ScriptSprite(L);
  const char* state = GetString(L, 3);
  if (!item || !state) return PushNumber(L, -1);
  int32_t frame = GetInt(L, 4);
  // The sum wraps in 32 bits, as the engine's integers always did.
  if (frame != -1) frame = int32_t(uint32_t(frame) + uint32_t(AnimStartIndex(*item, state)));
  const CWatch<CItem> lives(item);
  if (resetTime)
    item->PlayAnim(state, frame, true);
  else
    item->PlayAnimNoTimeReset(state, frame, true);
  return PushNumber(L, lives ? 0 : -1);
}

int PlayAnimSprite(lua_State* L) {
  SCRIPT_ARGS("PlayAnimSprite", "CScript", S, S, N);
  return PlayAnim(L, true);
}

int PlayAnimSpriteNoTimeReset(lua_State* L) {
  SCRIPT_ARGS("PlayAnimSpriteNoTimeReset", "CScript", S, S, N);
  return PlayAnim(L, false);
}

// Plays one sequence of the state: 1 start, 2 loop, 3 end.
int PlayPart(lua_State* L, int32_t part) {
  CSpwItem* item = ScriptSprite(L);
  const char* state = GetString(L, 3);
  if (!item || !state) return PushNumber(L, -1);
  item->SetStatePlayType(state, part);
  const CWatch<CItem> lives(item);
  item->PlayAnim(state, -1, true);
  return PushNumber(L, lives ? 0 : -1);
}

int PlayAnimStart(lua_State* L) {
  SCRIPT_ARGS("PlayAnimStart", "CScript", S, S);
  return PlayPart(L, 1);
}

int PlayAnimLoop(lua_State* L) {
  SCRIPT_ARGS("PlayAnimLoop", "CScript", S, S);
  return PlayPart(L, 2);
}

int PlayAnimEnd(lua_State* L) {
  SCRIPT_ARGS("PlayAnimEnd", "CScript", S, S);
  return PlayPart(L, 3);
}

int ContinueAnimSprite(lua_State* L) {
  SCRIPT_ARGS("ContinueAnimSprite", "CScript", S, S);
  CSpwItem* item = ScriptSprite(L);
  const char* state = GetString(L, 3);
  if (!item || !state) return PushNumber(L, -1);
  const CWatch<CItem> lives(item);
  item->ContinueAnim(state);
  return PushNumber(L, lives ? 0 : -1);
}

int StopAnimSprite(lua_State* L) {
  SCRIPT_ARGS("StopAnimSprite", "CScript", S);
  CSpwItem* item = ScriptSprite(L);
  return PushNumber(L, item ? item->StopAnim() : -1);
}

int PauseAnimSprite(lua_State* L) {
  SCRIPT_ARGS("PauseAnimSprite", "CScript", S, N);
  if (lua_isnil(L, 1) || !GetString(L, 2)) return PushNumber(L, -1);
  CSpwItem* item = ScriptSprite(L);
  if (!item) return PushNumber(L, 0);
  item->SetPaused(GetInt(L, 3) != 0);
  return PushNumber(L, 1);
}

int GetEntityCurrentAnim(lua_State* L) {
  SCRIPT_ARGS("GetEntityCurrentAnim", S);
  if (!CurrentScene()) {
    LogMessage("Erreur ( CScriptFunction \\ GetEntityCurrentAnim ) : la scene est invalide !");
    return PushText(L, "failed");
  }
  auto* item = LookupItemAs<CSpwItem>(GetString(L, 1));
  if (!item || !item->HasState()) return PushText(L, "failed");
  return PushText(L, item->GetCurrentStateName().c_str());
}

int GetEntityCurrentAnimFrame(lua_State* L) {
  SCRIPT_ARGS("GetEntityCurrentAnimFrame", S);
  auto* item = CurrentScene() ? LookupItemAs<CSpwItem>(GetString(L, 1)) : nullptr;
  return PushNumber(L, item ? item->GetCurrentFrame() : -1);
}

int SetDummyFrameSprite(lua_State* L) {
  SCRIPT_ARGS("SetDummyFrameSprite", S, S);
  auto* item = LookupItemAs<CSpwItem>(GetString(L, 1));
  return PushResult(L, item && item->SetDummyFrame(GetString(L, 2)));
}

int SetFakeFrameSprite(lua_State* L) {
  SCRIPT_ARGS("SetFakeFrameSprite", S, N);
  auto* item = LookupItemAs<CSpwItem>(GetString(L, 1));
  return PushResult(L, item && item->SetFakeFrame(GetInt(L, 2)));
}

// Only the low 8 bits of a rate count.
int8_t LowByte(int32_t value) { return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)); }

int SetSpwFPS(lua_State* L) {
  SCRIPT_ARGS("SetSpwFPS", N);
  CSpwItem::SetFPS(LowByte(GetInt(L, 1)));
  return 0;
}

int SetFPS(lua_State* L) {
  SCRIPT_ARGS("SetFPS", "CScript", S, N);
  auto* script = static_cast<CScript*>(tolua_getusertype(L, 1, nullptr));
  CCore* core = Core();
  // A script object that is not a live script is never followed.
  if (!script || !core || !core->GetScriptManager().IsLoadedScript(script) || !script->GetOwner())
    return PushNumber(L, -1);
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 2))) {
    // A rate of 128 and more reads as negative: no period. A zero rate
    // has none either.
    const int8_t fps = LowByte(GetInt(L, 3));
    item->SetFramePeriod(fps > 0 ? 1000 / fps : 0);
  }
  return PushNumber(L, 0);
}

int AnimSprite(lua_State* L) {
  SCRIPT_ARGS("AnimSprite", S, N);
  auto* item = LookupItemAs<CSprItem>(GetString(L, 1));
  if (!item) return PushNumber(L, -1);
  item->Animate(GetInt(L, 2) != 0);
  return PushNumber(L, 0);
}

int AnimPos(lua_State* L) {
  SCRIPT_ARGS("AnimPos", S, N);
  auto* item = LookupItemAs<CSprItem>(GetString(L, 1));
  if (!item) return PushNumber(L, -1);
  const int32_t frame = GetInt(L, 2);
  if (frame >= 0 && frame < item->GetFrameCount()) item->SetFrame(frame);
  return PushNumber(L, 0);
}

int GetAnimPos(lua_State* L) {
  SCRIPT_ARGS("GetAnimPos", S);
  auto* item = LookupItemAs<CSprItem>(GetString(L, 1));
  return PushNumber(L, item ? item->GetFrame() : -1);
}

int GetAnimNbFrames(lua_State* L) {
  SCRIPT_ARGS("GetAnimNbFrames", S);
  auto* item = LookupItemAs<CSprItem>(GetString(L, 1));
  return PushNumber(L, item ? item->GetFrameCount() : -1);
}

const ScriptFunctionEntry kSpriteFunctions[] = {
    {"PlayAnimSprite", PlayAnimSprite},
    {"PlayAnimSpriteNoTimeReset", PlayAnimSpriteNoTimeReset},
    {"PlayAnimStart", PlayAnimStart},
    {"PlayAnimLoop", PlayAnimLoop},
    {"PlayAnimEnd", PlayAnimEnd},
    {"ContinueAnimSprite", ContinueAnimSprite},
    {"StopAnimSprite", StopAnimSprite},
    {"PauseAnimSprite", PauseAnimSprite},
    {"GetEntityCurrentAnim", GetEntityCurrentAnim},
    {"GetEntityCurrentAnimFrame", GetEntityCurrentAnimFrame},
    {"SetDummyFrameSprite", SetDummyFrameSprite},
    {"SetFakeFrameSprite", SetFakeFrameSprite},
    {"SetSpwFPS", SetSpwFPS},
    {"SetFPS", SetFPS},
    {"AnimSprite", AnimSprite},
    {"AnimPos", AnimPos},
    {"GetAnimPos", GetAnimPos},
    {"GetAnimNbFrames", GetAnimNbFrames},
};

}  // namespace

std::span<const ScriptFunctionEntry> SpriteFunctions() { return kSpriteFunctions; }

}  // namespace scriptapi
