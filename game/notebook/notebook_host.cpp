/*
 * Default host answers that reach the game through the core's active and root interfaces, plus the
 * notebook shortcuts, which all go through NotebookHost() so an installed host replaces every
 * answer. The default sends commands and reads dragged items through the active interface, and
 * looks up items and windows in the root interface. It only logs the sound, bonus, voice and video
 * calls it has no interface for.
 */
#include "game/notebook/notebook_host.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/script/script_manager.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"

namespace {

// g_host stays null until SetNotebookHost installs one, and g_defaultHost answers meanwhile.
CNotebookHost g_defaultHost;
CNotebookHost* g_host = nullptr;

CInterface* Active() {
  CCore* core = GetCoreInstance();
  return core ? core->GetActiveInterface() : nullptr;
}

// Depth-first search of the widget tree; only containers are descended into.
bool Contains(CWidget* tree, CWidget* widget) {
  if (tree == widget) return true;
  auto* container = dynamic_cast<CWidgetContainer*>(tree);
  if (!container) return false;
  for (CWidget* child : container->GetChildren())
    if (Contains(child, widget)) return true;
  return false;
}

}  // namespace

// Answers null both when there is no core or active interface and when the interface gives no
// answer.
const char* CNotebookHost::Command(const char* name, const char* argument) {
  CInterface* active = Active();
  return active ? active->Command(name, argument) : nullptr;
}

std::string CNotebookHost::GetDraggedItemName() {
  CInterface* active = Active();
  CItem* item = active ? active->GetDraggedItem() : nullptr;
  return item ? item->GetName() : std::string();
}

// The colour and vertical code are dropped; only the text is sent.
void CNotebookHost::DisplayText(const char* text, CColor32, int32_t) { Command("DisplayText2", text); }

void CNotebookHost::SoundEvent(const char* name, int32_t value) {
  LogMessage("Notebook: sound event %s %d without a game interface\n", name, value);
}

void CNotebookHost::Bonus(const char* name) { LogMessage("Notebook: bonus %s without a game interface\n", name); }

void CNotebookHost::StartVoixOffCharacter(int32_t textId, const char* speaker) {
  LogMessage("Notebook: voice line %d of %s without a game interface\n", textId, speaker);
}

void CNotebookHost::PlayBookVideo(const char* video, const char* subtitles) {
  LogMessage("Notebook: book video %s (%s) without a workshop\n", video, subtitles);
}

bool CNotebookHost::HoldsObject(const char* name) {
  CCore* core = GetCoreInstance();
  CInterface* root = core ? core->GetRootInterface() : nullptr;
  return root && root->FindItem(name) != nullptr;
}

CWidget* CNotebookHost::FindRootWindow(const char* name) {
  CCore* core = GetCoreInstance();
  CInterface* root = core ? core->GetRootInterface() : nullptr;
  // Null when the root interface's root object is not a widget.
  auto* tree = root ? dynamic_cast<CWidget*>(root->GetRoot()) : nullptr;
  return tree ? tree->FindByName(name) : nullptr;
}

void CNotebookHost::RunScript(const char* text) {
  if (CCore* core = GetCoreInstance()) core->GetScriptManager().DoString(text);
}

bool CNotebookHost::HasRetortBeenTold(const char* key) {
  CGameCore* core = GetGameCore();
  CGameDialogManager* dialogs = core ? core->GetDialogManager() : nullptr;
  return dialogs && dialogs->HasRetortBeenTold(key);
}

void CNotebookHost::GetMouse(float& x, float& y) {
  CCore* core = GetCoreInstance();
  // Falls back to 1024 x 768 when there is no core or a size is not positive, so the division
  // below never divides by zero. On a 1280-wide screen, x 640 becomes 640 * 1024 / 1280 = 512.
  const int32_t width = core && core->GetScreenWidth() > 0 ? core->GetScreenWidth() : 1024;
  const int32_t height = core && core->GetScreenHeight() > 0 ? core->GetScreenHeight() : 768;
  x = float(g_mouse.x) * 1024.0f / float(width);
  y = float(g_mouse.y) * 768.0f / float(height);
}

// Checks both the active and the root interface, since either may hold a hovered widget inside the
// tree.
void CNotebookHost::ForgetWindows(CWidget* tree) {
  CCore* core = GetCoreInstance();
  if (!core || !tree) return;
  for (CInterface* screen : {core->GetActiveInterface(), core->GetRootInterface()}) {
    auto* hovered = screen ? dynamic_cast<CWidget*>(screen->GetHoveredWidget()) : nullptr;
    if (hovered && Contains(tree, hovered)) screen->ClearHoveredWidget();
  }
}

bool CNotebookHost::IsLeftButtonHeld() { return (g_mouse.buttons & kMouseLeft) != 0; }

CNotebookHost& NotebookHost() { return g_host ? *g_host : g_defaultHost; }

void SetNotebookHost(CNotebookHost* host) { g_host = host; }

namespace notebook {

float ScriptVar(const char* name) {
  float value = 0.0f;
  // A failed lookup answers 0.
  if (!GetScriptVarFloat(name, &value)) return 0.0f;
  return value;
}

void SetScriptVar(const char* name, float value) { SetScriptVarFloat(name, value); }

const char* Text(int32_t number) {
  CCore* core = GetCoreInstance();
  // Negative numbers and missing strings both answer the empty string, never null.
  const char* text = core && number >= 0 ? core->GetStringManager().GetString(uint32_t(number)) : nullptr;
  return text ? text : "";
}

void SetCursor(const char* cursor) { NotebookHost().Command("SetCursor", cursor); }

int32_t CommandNumber(const char* name, const char* argument) {
  const char* answer = NotebookHost().Command(name, argument);
  // strtol reads only the leading digits: an answer of "12 rooms" gives 12, and a non-numeric
  // answer gives 0.
  return answer ? int32_t(std::strtol(answer, nullptr, 10)) : 0;
}

bool IsDragged(const char* object) { return NotebookHost().GetDraggedItemName() == object; }

void Remark(const char* text) { NotebookHost().DisplayText(text, CColor32(0xFFFFFFFFu), 2); }

void RemarkId(int32_t number) { Remark(Text(number)); }

// A null name on either side compares unequal.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

bool NameStarts(const char* name, const char* prefix) {
  // Only the first strlen(prefix) characters are compared, so an empty prefix matches any non-null
  // name.
  return name && prefix && strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace notebook
