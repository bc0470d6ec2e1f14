// Message boxes, the mask, the screen transition, videos and puzzle
// screens. Videos and puzzles are queued: the core starts them at its next
// frame.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/interface.h"
#include "engine/world/screen.h"
#include "engine/world/world_host.h"

#include <algorithm>

namespace scriptapi {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Opens the active interface's message box for the script of `handle`:
// two buttons when both flags are set, else one. A background given (not
// nil) stays the box's picture from then on. -1 for the handle -1 or
// without an interface.
int OpenMessageBox(lua_State* L, bool byId) {
  CCore* core = Core();
  const int32_t handle = GetInt(L, 1);
  if (handle == -1 || !core) return PushNumber(L, -1);
  const char* background = GetString(L, 2);
  const int32_t kind = GetInt(L, 4) != 0 && GetInt(L, 5) != 0 ? 1 : 0;
  bool opened = false;
  if (byId) {
    opened = core->ShowMessageHBox(handle, background, GetInt(L, 3), kind);
  } else {
    const char* text = GetString(L, 3);
    opened = core->ShowMessageTBox(handle, background, text ? text : "", kind);
  }
  return PushResult(L, opened);
}

int ShowMessageHBox(lua_State* L) {
  SCRIPT_ARGS("ShowMessageHBox", N, S, N, N, N);
  return OpenMessageBox(L, true);
}

int ShowMessageTBox(lua_State* L) {
  SCRIPT_ARGS("ShowMessageTBox", N, S, S, N, N);
  return OpenMessageBox(L, false);
}

int CloseMessageBox(lua_State* L) {
  SCRIPT_ARGS("CloseMessageBox");
  CInterface* active = ActiveInterface();
  if (!active) return PushResult(L, false);
  active->CloseMessageBox();
  return PushResult(L, true);
}

int CreateMask(lua_State* L) {
  SCRIPT_ARGS("CreateMask", S);
  // The core logs a failure itself; the script gets no answer.
  const char* file = GetString(L, 1);
  CCore* core = Core();
  if (!core) return 0;
  if (IsContainedName(file))
    core->CreateMask(file);
  else
    LogMessage("Erreur( CCore \\ CreateMask ) : Erreur creation tga !\n");
  return 0;
}

int DestroyMask(lua_State* L) {
  SCRIPT_ARGS("DestroyMask");
  if (CCore* core = Core()) core->DestroyMask();
  return 0;
}

int CreateColorFilter(lua_State* L) {
  SCRIPT_ARGS("CreateColorFilter", N, N, N);
  return 0;
}

int DestroyColorFilter(lua_State* L) {
  SCRIPT_ARGS("DestroyColorFilter");
  return 0;
}

int SetStateTransition(lua_State* L) {
  SCRIPT_ARGS("SetStateTransition", N);
  if (CCore* core = Core()) core->SetStateTransition(GetInt(L, 1) == 1 ? 1 : 0);
  return PushNumber(L, 0);
}

// Queues a full-screen video; a file outside the data folder queues
// nothing (-1).
int QueueVideo(lua_State* L, uint32_t colour) {
  CCore* core = Core();
  const char* file = GetString(L, 1);
  const char* subtitles = GetString(L, 2);
  if (!core || !IsContainedName(file) || (subtitles && *subtitles && !IsContainedName(subtitles)))
    return PushNumber(L, -1);
  core->QueuePlayVideo(file, -1, -1, -1, -1, subtitles, colour);
  return PushNumber(L, 0);
}

int StartVideo(lua_State* L) {
  SCRIPT_ARGS("StartVideo", S, S);
  return QueueVideo(L, kOpaqueBlack);
}

int StartVideo2(lua_State* L) {
  SCRIPT_ARGS("StartVideo2", S, S, N, N, N);
  // A component above 255, or negative, is taken as 255.
  auto part = [L](int pos) {
    const int32_t value = GetInt(L, pos);
    return uint32_t(value < 0 || value > 255 ? 255 : value);
  };
  return QueueVideo(L, kOpaqueBlack + part(3) * 65536u + part(4) * 256u + part(5));
}

int StartPuzzle(lua_State* L) {
  SCRIPT_ARGS("StartPuzzle", S);
  CCore* core = Core();
  const char* name = GetString(L, 1);
  // The game's screen factory makes the screen of that name and queues it
  // for the next frame; a name it does not know starts nothing.
  if (core && name) core->CreateScreen(name);
  return PushNumber(L, 0);
}

int GetPuzzle(lua_State* L) {
  SCRIPT_ARGS("GetPuzzle");
  CCore* core = Core();
  CScreen* puzzle = core ? core->GetTopScreen() : nullptr;
  return PushText(L, puzzle ? puzzle->GetName().c_str() : "");
}

int StopPuzzle(lua_State* L) {
  SCRIPT_ARGS("StopPuzzle");
  if (CCore* core = Core()) core->CloseTopScreen();
  return PushNumber(L, 0);
}

int StopPuzzleIm(lua_State* L) {
  SCRIPT_ARGS("StopPuzzleIm");
  CCore* core = Core();
  if (core && core->GetTopScreen()) core->PopScreen();
  return PushNumber(L, 0);
}

int PausePuzzle(lua_State* L) {
  SCRIPT_ARGS("PausePuzzle");
  if (CCore* core = Core()) core->PauseTopScreen();
  return 0;
}

int ResumePuzzle(lua_State* L) {
  SCRIPT_ARGS("ResumePuzzle");
  if (CCore* core = Core()) core->ResumeTopScreen();
  return 0;
}

const ScriptFunctionEntry kScreenFunctions[] = {
    {"ShowMessageHBox", ShowMessageHBox},
    {"ShowMessageTBox", ShowMessageTBox},
    {"CloseMessageBox", CloseMessageBox},
    {"CreateMask", CreateMask},
    {"DestroyMask", DestroyMask},
    {"CreateColorFilter", CreateColorFilter},
    {"DestroyColorFilter", DestroyColorFilter},
    {"SetStateTransition", SetStateTransition},
    {"StartVideo", StartVideo},
    {"StartVideo2", StartVideo2},
    {"StartPuzzle", StartPuzzle},
    {"GetPuzzle", GetPuzzle},
    {"StopPuzzle", StopPuzzle},
    {"StopPuzzleIm", StopPuzzleIm},
    {"PausePuzzle", PausePuzzle},
    {"ResumePuzzle", ResumePuzzle},
};

}  // namespace

std::span<const ScriptFunctionEntry> ScreenFunctions() { return kScreenFunctions; }

}  // namespace scriptapi
