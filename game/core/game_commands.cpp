// The game's text commands: profiles and options, view and speed settings,
// the full-screen filters, the told retorts, the game's screens, the
// gallery's list, a forced click and the inclusion of script files. Every
// command the game does not answer itself goes on to the engine's.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/world/interface.h"
#include "engine/items/zone_item.h"
#include "engine/script/script_callers.h"
#include "engine/world/screen.h"
#include "engine/world/world_host.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "lua40/lua.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/text_mark.h"

namespace {

// This compares whole names without regard to case. "GetProfile" below uses strcmp, so it answers
// only that exact spelling.
bool Is(const char* name, const char* command) { return strcasecmp(name, command) == 0; }

// The answer of "GetProfileVar" is at most this long.
constexpr size_t kMaxProfileAnswer = 31;

// A value outside 0..255 becomes 255 rather than the nearer end, so -5 and 300 both give 255.
int32_t Component(int32_t value) { return value < 0 || value > 255 ? 255 : value; }

}  // namespace

// sscanf fills fields up to the first one the text does not match, and the rest stay 0. The result
// packs alpha, red, green and blue from the top byte down: "R=255 G=0 B=0 A=128" gives 0x80FF0000,
// and "R=10 G=20" gives 0x000A1400.
uint32_t CGameCore::ParseFilterColour(const char* arguments) {
  int red = 0, green = 0, blue = 0, alpha = 0;
  std::sscanf(arguments, "R=%d G=%d B=%d A=%d", &red, &green, &blue, &alpha);
  return uint32_t(Component(alpha)) << 24 | uint32_t(Component(red)) << 16 | uint32_t(Component(green)) << 8 |
         uint32_t(Component(blue));
}

// The answer is null or a string for the caller to read. "GetProfile" and "GetProfileVar" hand
// back the c_str of a member, which holds until that member changes. Every branch that does not
// return passes the original name and arguments on to CCore::SendCommand.
const char* CGameCore::SendCommand(const char* name, const char* arguments) {
  if (!name) return nullptr;
  // "" stands in for null arguments, so argument[0] reads '\0' and every test against '1' comes
  // out off.
  const char* argument = arguments ? arguments : "";

  if (Is(name, "include")) {
    // Only a failed include stops here; a successful one falls through to the engine's handler as
    // well.
    if (!IncludeScript(argument)) return nullptr;
  } else if (Is(name, "SetProfile")) {
    SetProfile(argument);
    return nullptr;
  } else if (std::strcmp(name, "GetProfile") == 0) {
    return m_profileName.c_str();
  } else if (Is(name, "SetProfileVar")) {
    // The key ends at the first blank; the value is the first word after.
    const char* blank = std::strchr(argument, ' ');
    // Without a blank there is no value, and nothing is set.
    if (!blank) return nullptr;
    char value[32] = "";
    // %31s skips the blanks after the key and takes one word of up to 31 characters, so "volume
    // 80 high" sets "volume" to "80". A key followed only by blanks sets nothing.
    if (std::sscanf(blank, "%31s", value) != 1) return nullptr;
    SetProfileVar(m_profileName.c_str(), std::string(argument, blank).c_str(), value);
    return nullptr;
  } else if (Is(name, "GetProfileVar")) {
    m_profileVarAnswer.clear();
    GetProfileVar(m_profileName.c_str(), argument, m_profileVarAnswer);
    // The answer is kept in a member so that the returned pointer outlives this call; a longer
    // answer is cut to 31 characters.
    if (m_profileVarAnswer.size() > kMaxProfileAnswer) m_profileVarAnswer.resize(kMaxProfileAnswer);
    return m_profileVarAnswer.c_str();
  } else if (Is(name, "SetSpeed")) {
    ApplySpeedStep(argument[0]);
  } else if (Is(name, "ShowSubtitles")) {
    m_showSubtitles = argument[0] == '1';
  } else if (Is(name, "SetCenterView")) {
    // The setting goes to the active interface, when there is one, and to the core.
    if (CInterface* active = GetActiveInterface()) active->SetCenterView(argument[0] == '1');
    CenterView(argument[0] == '1');
  } else if (Is(name, "RestaureCam")) {
    RestoreCameraAtNextChange();
  } else if (Is(name, "SetHandleIsolatedZone")) {
    CZoneItem::SetTargetCursorMode(argument[0] == '1' ? 1 : 0);
  } else if (Is(name, "SetGlobalCollision")) {
    const bool on = argument[0] == '1';
    GetWorldHost()->EnableSprites(on);
    GetWorldHost()->EnableZones(on);
  } else if (Is(name, "SetRetortTold")) {
    // Without a dialog manager the answer is "0".
    return m_dialogManager && m_dialogManager->SetRetortTold(argument) ? "1" : "0";
  } else if (Is(name, "HasRetortBeenTold")) {
    return m_dialogManager && m_dialogManager->HasRetortBeenTold(argument) ? "1" : "0";
  } else if (Is(name, "IsColorFilterEnabled")) {
    return m_colorFilterEnabled ? "1" : "0";
  } else if (Is(name, "EnableColorFilter")) {
    m_colorFilterEnabled = true;
  } else if (Is(name, "DisableColorFilter")) {
    m_colorFilterEnabled = false;
  } else if (Is(name, "SetColorFilter")) {
    m_colorFilterColour = ParseFilterColour(argument);
    // The colour is kept packed for later reads and also passed to the filter.
    m_colorFilter.SetColor(CColor32(m_colorFilterColour));
  } else if (Is(name, "IsFadeFilterEnabled")) {
    return m_fadeFilterEnabled ? "1" : "0";
  } else if (Is(name, "EnableFadeFilter")) {
    m_fadeFilterEnabled = true;
  } else if (Is(name, "DisableFadeFilter")) {
    m_fadeFilterEnabled = false;
  } else if (Is(name, "SetFadeFilter")) {
    m_fadeFilterColour = ParseFilterColour(argument);
    m_fadeFilter.SetColor(CColor32(m_fadeFilterColour));
  } else if (Is(name, "PlayComics")) {
    // ConfigureScreen passes over a screen that is not a CGameScreenSetup, including a null one.
    ConfigureScreen(CreateScreen("Comics"), name, argument);
  } else if (strncasecmp(name, "SetComics", 9) == 0) {
    // The strip being set up is the current screen while its script runs.
    ConfigureScreen(GetTopScreen(), name, argument);
  } else if (Is(name, "MsgBox")) {
    ConfigureScreen(CreateScreen("MsgBox"), name, argument);
    // MsgBox, GalleryAdd and SendLeftClick answer "1" and are not passed on to the engine.
    return "1";
  } else if (Is(name, "GalleryAdd")) {
    AddGalleryLine(argument);
    return "1";
  } else if (Is(name, "SendLeftClick")) {
    SendLeftClick();
    return "1";
  }
  return CCore::SendCommand(name, arguments);
}

void CGameCore::ConfigureScreen(CScreen* screen, const char* command, const char* argument) {
  if (auto* setup = dynamic_cast<CGameScreenSetup*>(screen)) setup->Configure(command, argument);
}

void CGameCore::AddGalleryLine(const char* line) const {
  // Without a valid profile name nothing is read or written.
  if (!IsValidProfileName(m_profileName.c_str())) return;
  const std::string path = GetProfileMediaFile(m_profileName.c_str());
  // "a+" creates the file when it is missing and allows reading; the fseek starts the read at the
  // beginning.
  win32::FILE* file = win32::fopen(path.c_str(), "a+");
  if (!file) return;
  win32::fseek(file, 0, SEEK_SET);
  char buffer[256];
  bool found = false;
  // The loop stops at the first line equal to the given text, or at the end of the file. fgets
  // takes at most 254 characters per call.
  for (bool first = true; !found && win32::fgets(buffer, 255, file); first = false) {
    // The newline is cut so that a whole line compares equal to text that has none.
    if (char* end = std::strchr(buffer, '\n')) *end = '\0';
    // An editor's mark before the first line is no part of it.
    found = std::strcmp(buffer + (first ? win32::Utf8MarkLength(buffer) : 0), line) == 0;
  }
  win32::fclose(file);
  // A line already present is not written a second time.
  if (found) return;
  if (win32::FILE* append = win32::fopen(path.c_str(), "a")) {
    win32::fputs(line, append);
    win32::fputs("\n", append);
    win32::fclose(append);
  }
}

bool CGameCore::IncludeScript(const char* file) {
  std::vector<char> text;
  // In dev mode the script is read straight from the CMN\CMN folder under the root; otherwise it
  // is read through the file manager's Open and ReadFileData.
  if (IsDevMode()) {
    const std::string path = m_fileManager.GetRootFolder() + "CMN\\CMN\\" + file;
    win32::FILE* stream = win32::fopen(path.c_str(), "rb");
    if (!stream) return false;
    char chunk[4096];
    // The file is read in 4096-byte chunks until fread gives 0, and each chunk is appended to
    // text.
    for (size_t n; (n = win32::fread(chunk, 1, sizeof(chunk), stream)) > 0;) text.insert(text.end(), chunk, chunk + n);
    win32::fclose(stream);
  } else {
    int32_t handle = 0;
    if (!m_fileManager.Open(&handle, file, "rb")) {
      // Close is called even when Open has failed.
      m_fileManager.Close(handle);
      return false;
    }
    char chunk[4096];
    for (int32_t n; (n = m_fileManager.ReadFileData(handle, chunk, sizeof(chunk))) > 0;)
      text.insert(text.end(), chunk, chunk + n);
    m_fileManager.Close(handle);
  }
  // Script errors are reported by the script host.
  if (lua_State* state = m_scriptManager.GetLuaState()) {
    // NoteScriptEntry runs just before the buffer does. The file name is the chunk name handed to
    // the script host, and the result of lua_dobuffer is not looked at.
    NoteScriptEntry();
    lua_dobuffer(state, text.data(), text.size(), file);
  }
  // The answer is true whenever the file was read, even when there is no Lua state and nothing
  // ran.
  return true;
}
