// CNotebookHost: what the notebook's pages ask of the game around them. The
// pages talk to the active interface with text commands and read the game's
// state (script variables, told dialogue lines, held objects); the root
// interface of play and the workshop add the hover remarks, sound events,
// bonuses, voice lines, book videos and the object in hand. They install a
// host that answers with their own operations (SetNotebookHost); until one
// is installed the default answers from the core alone.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/color.h"

class CWidget;

class CNotebookHost {
 public:
  virtual ~CNotebookHost() = default;

  // A text command to the active interface; null when there is no answer.
  virtual const char* Command(const char* name, const char* argument);
  // The name of the object in hand; empty when nothing is dragged. The
  // default reads the active interface's dragged item.
  virtual std::string GetDraggedItemName();
  // A remark in the root interface's dialogue area. The default sends the
  // text command "DisplayText2" with the text.
  virtual void DisplayText(const char* text, CColor32 colour, int32_t verticalCode);
  // The root interface's sound events, bonuses and player's voice lines,
  // and the workshop's book videos. The default only logs them.
  virtual void SoundEvent(const char* name, int32_t value);
  virtual void Bonus(const char* name);
  virtual void StartVoixOffCharacter(int32_t textId, const char* speaker);
  virtual void PlayBookVideo(const char* video, const char* subtitles);
  // Whether the player holds the object (the root interface's items).
  virtual bool HoldsObject(const char* name);
  // A window of the root interface's tree (the tool box's tools); null
  // when there is none.
  virtual CWidget* FindRootWindow(const char* name);
  // Runs a line of script in the core's script state.
  virtual void RunScript(const char* text);
  // Whether the dialogue line or key was told in this game.
  virtual bool HasRetortBeenTold(const char* key);
  // The pointer in pixels of the 1024 x 768 reference screen, and whether
  // the left button is held.
  virtual void GetMouse(float& x, float& y);
  // A page's windows are about to be destroyed: the interfaces must not
  // keep pointing at any window of the tree (the hovered widget).
  virtual void ForgetWindows(CWidget* tree);
  virtual bool IsLeftButtonHeld();
};

// The installed host, or the default one.
CNotebookHost& NotebookHost();
// Installs a host (not owned); null puts the default back.
void SetNotebookHost(CNotebookHost* host);

// Shortcuts the pages use.
namespace notebook {

// Script variables as numbers: a missing or non-numeric one reads 0.
float ScriptVar(const char* name);
void SetScriptVar(const char* name, float value);
// A flag counts as set only when it equals 1 exactly.
inline bool ScriptFlag(const char* name) { return ScriptVar(name) == 1.0f; }
// The text of a string-table number; "" when there is none.
const char* Text(int32_t number);
// The "SetCursor" command.
void SetCursor(const char* cursor);
// The answer of a command read as a decimal number (0 without one).
int32_t CommandNumber(const char* name, const char* argument);
// Whether that object (exact name) is dragged.
bool IsDragged(const char* object);
// A remark in opaque white in the dialogue area (vertical code 2).
void Remark(const char* text);
void RemarkId(int32_t number);
// Case-insensitive comparisons of window names.
bool SameName(const char* a, const char* b);
bool NameStarts(const char* name, const char* prefix);

}  // namespace notebook
