// The text commands of the root interface: the scripts' vocabulary for the
// heads-up display, the inventory, the cursor link, the tools, the
// scrolling text, the notebook queries, free text windows and a kept score.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/sound.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/script/script_manager.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/core/combi_manager.h"
#include "game/core/game_core.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "game/interface/interface_space.h"
#include "game/interface/workshop_link.h"

// Negative ids, a missing core and an id the string manager has no text for all give an empty
// string, so callers can pass -1 to mean no text.
std::string StringOf(int32_t id) {
  CCore* core = GetCore();
  const char* text = core && id >= 0 ? core->GetStringManager().GetString(uint32_t(id)) : nullptr;
  return text ? text : "";
}

namespace {

// Longest info text that DisplayMultipleInfo keeps; longer text is cut to this many bytes.
constexpr size_t kInfoRoom = 259;
// Longest text ComposeSpecialText returns, in bytes.
constexpr size_t kSpecialRoom = 1023;
// String id put between consecutive non-negative ids in ComposeSpecialText.
constexpr int32_t kSpecialSeparator = 1093;
// DisplayTakeInfo with this id shows nothing.
constexpr int32_t kNoTakeInfo = 1000;

// Up to `count` blank-separated decimal fields read in order into values;
// a field that is missing or not a number ends the reading, and the values
// not read keep what they held.
int ReadNumbers(const char* text, int32_t* values, int count) {
  const char* p = text ? text : "";
  int read = 0;
  for (; read < count; ++read) {
    char* end = nullptr;
    // strtol skips leading blanks itself, so p can stay at the end of the previous field; for "12
    // x 5" the first call reads 12, the second stops at "x", and the result is 1.
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    values[read] = int32_t(value);
    p = end;
  }
  return read;
}

// Red, green, blue and alpha; a component outside 0 to 255 counts as 255.
uint32_t ColourOf(const int32_t* rgba) {
  auto part = [](int32_t v) { return uint32_t(v) > 255u ? 255u : uint32_t(v); };
  // Packed as alpha, red, green, blue from the high byte down, so {10, 20, 30, 255} gives
  // 0xFF0A141E.
  return part(rgba[3]) << 24 | part(rgba[0]) << 16 | part(rgba[1]) << 8 | part(rgba[2]);
}

// A text id and a colour, white without alpha by default.
struct IdAndColour {
  // Without a duration the layout is id, red, green, blue, alpha, and only the fields the argument
  // gives are overwritten.
  int32_t v[6] = {-1, 255, 255, 255, 0, 0};
  // With a duration: id, duration (3 ms), colour.
  IdAndColour(const char* argument, bool withDuration) {
    if (withDuration) {
      // The layout becomes id, duration, red, green, blue, alpha, so the colour starts at v[2]; "7
      // 5000" gives text 7 for 5000, white with alpha 0.
      v[1] = 3;
      v[2] = v[3] = v[4] = 255;
      v[5] = 0;
      ReadNumbers(argument, v, 6);
    } else {
      ReadNumbers(argument, v, 5);
    }
  }
};

// Only the first character is looked at, so "1" and "10" both count as true, while an empty or
// null argument is false.
bool Flag(const char* argument) { return argument && argument[0] == '1'; }

// "NAME=... X=..." fields of the widget commands.
std::string Field(const char* argument, const char* key) {
  const std::string text = argument ? argument : "";
  const std::string wanted = std::string(key) + "=";
  size_t at = 0;
  while ((at = text.find(wanted, at)) != std::string::npos) {
    // A match counts only at the start or after a blank, so looking up "X" does not match inside
    // "MAX=5".
    if (at == 0 || text[at - 1] == ' ') {
      const size_t start = at + wanted.size();
      const size_t end = text.find(' ', start);
      // The value runs to the next blank and so can hold no spaces; in "NAME=Box X=10", NAME gives
      // "Box".
      return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    at += wanted.size();
  }
  return std::string();
}

int32_t NumberField(const char* argument, const char* key, int32_t fallback) {
  const std::string value = Field(argument, key);
  if (value.empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // An absent field, or one that does not start with a number, gives the fallback; "X=12px" gives
  // 12.
  return end == value.c_str() ? fallback : int32_t(n);
}

// The root's child of that exact name.
CWidget* ChildNamed(CWidgetContainer* root, const std::string& name) {
  if (!root) return nullptr;
  // When several children share the name, the first in the root's order is returned.
  for (CWidget* child : root->GetChildren())
    if (name == child->GetName()) return child;
  return nullptr;
}

void DeleteChild(CWidgetContainer* root, CWidget* child) {
  // The item is destroyed and the child is detached from the root before it is freed, so the root
  // never holds a pointer to freed memory.
  child->DestroyItem();
  root->RemoveChild(child);
  delete child;
}

std::string NumberedLine(int32_t id, int32_t number) {
  std::string line = StringOf(id);
  // A number of -1 leaves the line as the text alone; id 5 with number 3 gives the text of 5, a
  // space and "3".
  if (number != -1) line += " " + std::to_string(number);
  return line;
}

}  // namespace

// String literals outlive the call, so the caller may keep the pointer.
const char* CGameInterface::Answer(bool yes) { return yes ? "1" : "0"; }

const char* CGameInterface::BuiltAnswer(const std::string& text) {
  // Computed answers live in a member, so the returned pointer stays valid until the next
  // BuiltAnswer call overwrites it.
  m_builtAnswer = text;
  return m_builtAnswer.c_str();
}

// Command names match case-insensitively and the first matching branch answers. An unknown command
// returns nullptr, as do some known ones that have nothing to report. A null argument is read as
// an empty string, except by the branches guarded by has, which then fall through to the later
// checks.
const char* CGameInterface::ExecuteCommand(const char* command, const char* argument) {
  if (!command) return nullptr;
  auto is = [command](const char* name) { return strcasecmp(command, name) == 0; };
  const bool has = argument != nullptr;
  const char* arg = argument ? argument : "";

  if (is("IsInQCM")) return Answer(m_inMultipleChoice);
  if (is("IsCursorVisible")) return Answer(m_cursorVisible);
  if (is("GetRetortDuration")) {
    int32_t id = -1;
    ReadNumbers(arg, &id, 1);
    char text[64];
    // A missing id stays -1. The duration is printed with six decimals, so 2.5 seconds becomes
    // "2.500000", and a line with no strings comes back as "-1.000000".
    std::snprintf(text, sizeof text, "%f", double(GetRetortDuration(id)));
    return BuiltAnswer(text);
  }
  if (is("InventoryEnabled")) {
    int32_t value = -1;
    // Only 0 or 1 change the setting; any other value leaves it as it was.
    if (ReadNumbers(arg, &value, 1) == 1 && (value == 0 || value == 1)) m_inventoryEnabled = value == 1;
    return nullptr;
  }
  if (is("RightClicNotifyScript")) {
    int32_t value = -1;
    if (ReadNumbers(arg, &value, 1) == 1 && (value == 0 || value == 1)) m_rightClickToScene = value == 1;
    return "1";
  }
  if (is("OpenInventory")) {
    OpenInventory();
    return "1";
  }
  if (is("DisplayTimedMessage")) {
    const IdAndColour c(arg, true);
    // v holds id, duration, red, green, blue, alpha, so the colour starts at index 2.
    DisplayTimedTextById(c.v[0], c.v[1], ColourOf(c.v + 2));
    return "1";
  }
  if (is("HasTimedMessage")) return Answer(HasTimedText());
  if (is("DisplayTakenObject") || is("DisplayUsedObject")) {
    // Both commands share this branch, and the flag tells which of the two was asked for.
    DisplayTakenObject(is("DisplayTakenObject"));
    return "1";
  }
  if (is("DisplayInfo")) {
    const IdAndColour c(arg, false);
    DisplayInfo(c.v[0], ColourOf(c.v + 1));
    return "1";
  }
  if (is("DisplayMultipleInfo")) {
    int32_t v[8] = {-1, -1, -1, -1, 255, 255, 255, 0};
    // Layout: first id, its number, second id, its number, then red, green, blue, alpha.
    ReadNumbers(arg, v, 8);
    std::string text = NumberedLine(v[0], v[1]);
    // A second id of -1 keeps the info to one line; "5 3 7 -1" gives the text of 5 with " 3", a
    // line break, then the text of 7 alone.
    if (v[2] != -1) text += "\r\n" + NumberedLine(v[2], v[3]);
    if (text.size() > kInfoRoom) text.resize(kInfoRoom);
    SetInfoText(text.c_str(), ColourOf(v + 4));
    return "1";
  }
  if (is("DisplayTimedInfo")) {
    const IdAndColour c(arg, true);
    DisplayTimedInfo(StringOf(c.v[0]).c_str(), c.v[1], ColourOf(c.v + 2));
    return "1";
  }
  if (is("DisplayTextInfo")) {
    SetInfoText(arg, kWhite);
    return "1";
  }
  if (is("DisplayTakeInfo")) {
    const IdAndColour c(arg, false);
    // Any other id, including one with no text, replaces the info.
    if (c.v[0] != kNoTakeInfo) SetInfoText(StringOf(c.v[0]).c_str(), ColourOf(c.v + 1));
    return "1";
  }
  // Recognised but does nothing, and always answers "0".
  if (is("DisplayUselessManip")) return "0";
  if (is("ClearInfo")) {
    SetInfoText(nullptr, kWhite);
    return "1";
  }
  if (is("DisplayBackToGame")) {
    DisplayBackToGame(Flag(arg));
    return "1";
  }
  if (is("DisplayText")) {
    const IdAndColour c(arg, false);
    // Vertical code 2 is the same value as kCentred in the dialogue code.
    DisplayTextById(c.v[0], ColourOf(c.v + 1), 2);
    return "1";
  }
  if (is("DisplayText2")) {
    DisplayText(arg, kWhite, 2);
    return "1";
  }
  if (is("DisplaySpecialText")) {
    DisplayText(ComposeSpecialText(arg).c_str(), kWhite, 2);
    return "1";
  }
  if (is("ClearText")) {
    // An argument of "1" hides the area at once; any other argument lets it fade out.
    ClearText(!Flag(arg));
    return "1";
  }
  if (is("AddItemToInventory")) {
    char name[256] = {};
    // Only the first word is taken, at most 255 characters; an empty argument leaves the name
    // empty.
    std::sscanf(arg, "%255s", name);
    AddItemToInventory(name);
    return "1";
  }
  // The comma operator runs the call and then returns "1".
  if (is("RemoveItemFromInventory")) return RemoveItemFromInventory(arg), "1";
  if (is("RemoveItemsFromInventory")) return RemoveItemsFromInventory(arg), "1";
  if (is("SetObjInvInHand")) return SetObjInvInHand(arg), "1";
  if (is("SetObjInHand")) return SetObjInHand(arg), "1";
  if (is("ChangeObj")) {
    char from[256] = {}, to[256] = {};
    std::sscanf(arg, "%255s %255s", from, to);
    GetWorkshopLink().ChangeObject(from, to);
    return "1";
  }
  if (is("LeaveDraggedItem")) return LeaveDraggedItem(), "1";
  if (is("IsObjectOfClass")) {
    char className[256] = {}, object[256] = {};
    std::sscanf(arg, "%255s %255s", className, object);
    CGameCore* game = GetGameCore();
    // Without a game core the answer is "0".
    return Answer(game && game->GetCombiManager().IsObjectOfClass(className, object));
  }
  // True at three or more of the object.
  if (is("HasEnoughItem")) return Answer(GetWorkshopLink().CountObject(arg) >= 3);
  if (is("IsVoiceSilent")) {
    // The lookup happens only while a dialogue plays and a sound manager is known, and it uses the
    // name the last voice line was created under.
    CSound* voice = m_dialogPlaying && m_voiceSounds ? m_voiceSounds->GetNameSnd(m_dialogSound) : nullptr;
    return Answer(voice && voice->IsSegmentSilent());
  }
  if (is("IsInDialog")) return Answer(m_dialogPlaying);
  if (is("LinkItemToCursor")) {
    char hidden[256] = {}, word[256] = {}, object[256] = {};
    // The words come as hidden, word, object, while LinkItemToCursor takes the object first.
    std::sscanf(arg, "%255s %255s %255s", hidden, word, object);
    LinkItemToCursor(object, hidden, word, false);
    return "1";
  }
  if (is("IsItemLinkedToCursor")) return Answer(m_linkedItem != nullptr);
  if (is("DisplayLinkItemToCursor")) {
    DisplayLinkItemToCursor(Flag(arg));
    return nullptr;
  }
  if (is("DisplayObjInHand")) {
    // With no object in hand the command does nothing but still answers "1".
    if (m_inHand) m_inHand->SetDrawn(Flag(arg));
    return "1";
  }
  if (is("DisplayToolBox")) {
    DisplayToolBox(Flag(arg));
    return nullptr;
  }
  // Without an argument neither command matches here, and the command ends as unknown.
  if (has && (is("ShowTool") || is("HideTool"))) {
    SetToolVisible(arg, is("ShowTool"));
    return nullptr;
  }
  if (is("SetPoison")) {
    int32_t level = 0;
    // A missing number sets the level to 0.
    ReadNumbers(arg, &level, 1);
    SetPoison(level);
    return "1";
  }
  if (is("DisplayPoison")) {
    DisplayPoison(Flag(arg));
    return "1";
  }
  if (is("SetScrollTextSpeed")) {
    int32_t speed = -1;
    ReadNumbers(arg, &speed, 1);
    SetScrollTextSpeed(speed);
    return "1";
  }
  if (is("SetScrollTextColor")) {
    // Fields the argument leaves out are white and opaque.
    int32_t v[4] = {255, 255, 255, 255};
    ReadNumbers(arg, v, 4);
    SetScrollTextColor(ColourOf(v));
    return "1";
  }
  if (is("SetScrollText")) {
    // The text is copied into a member, at most kScrollBufferSize - 1 bytes, because SetScrollText
    // keeps the pointer it is given.
    m_scrollBuffer.assign(arg, std::min(std::strlen(arg), kScrollBufferSize - 1));
    SetScrollText(m_scrollBuffer.c_str());
    return "1";
  }
  if (is("SetScrollTextMaxLines")) {
    int32_t lines = m_scrollMaxLines;
    // Without a number the current maximum is set again unchanged.
    ReadNumbers(arg, &lines, 1);
    SetScrollTextMaxLines(lines);
    return "1";
  }
  if (is("ShowScrollers")) {
    int32_t value = 0;
    ReadNumbers(arg, &value, 1);
    // Only exactly 1 shows the scrollers.
    ShowScrollers(value == 1);
    return "1";
  }
  if (is("SetScrollTextVAlign")) {
    int32_t value = 0;
    ReadNumbers(arg, &value, 1);
    // Any non-zero value becomes the centred code 2; zero stays 0.
    SetScrollTextVAlign(value != 0 ? 2 : 0);
    return "1";
  }
  if (has && is("Book")) {
    const int32_t theme = GetNotebookLink().GetThemeState();
    // "CerclesEtSignesOk" holds from theme state 3 upward, "ThemeOk" holds only at 5, and any
    // other word answers "0".
    if (strcasecmp(arg, "CerclesEtSignesOk") == 0) return Answer(theme >= 3);
    if (strcasecmp(arg, "ThemeOk") == 0) return Answer(theme == 5);
    return "0";
  }
  if (is("CloseBooks")) {
    GetNotebookLink().CloseBooks();
    // No hovered widget is left behind once the books close.
    ClearHoveredWidget();
    return "1";
  }
  if (has && is("CreateTextWidget")) return CreateTextWidget(arg), "0";
  if (has && is("DestroyWidget")) {
    char name[256] = {};
    std::sscanf(arg, "%255s", name);
    CWidget* child = ChildNamed(GetRootContainer(), name);
    // HUD windows are never destroyed by name.
    if (child && !IsHudWindow(child)) DeleteChild(GetRootContainer(), child);
    return "0";
  }
  if (has && is("ChangeWidgetGeometry")) {
    if (CWidget* child = ChildNamed(GetRootContainer(), Field(arg, "NAME"))) {
      // Positions and sizes come in a 1024 by 768 space and are stored as fractions, so X=512
      // gives 0.5. An omitted field becomes 0, so leaving out W makes the width 0.
      child->SetPosition(float(NumberField(arg, "X", 0)) / 1024.0f, float(NumberField(arg, "Y", 0)) / 768.0f);
      child->SetSize(float(NumberField(arg, "W", 0)) / 1024.0f, float(NumberField(arg, "H", 0)) / 768.0f);
    }
    return "0";
  }
  if (is("ChangeJournalPage")) {
    int32_t spread = 0;
    // The spread changes only when a number is read.
    if (ReadNumbers(arg, &spread, 1) == 1) GetNotebookLink().SetJournalSpread(spread);
    return "1";
  }
  if (has && is("BackupScore")) {
    // Without a number the kept score stays as it was.
    ReadNumbers(arg, &m_backupScore, 1);
    return "1";
  }
  if (is("GetBackupScore")) {
    // The score goes back to the scripts as the float variable nBackupScore, not as the answer.
    SetScriptVarFloat("nBackupScore", float(m_backupScore));
    return "1";
  }
  return nullptr;
}

// The first number is the heading's text id and is followed by a line break. Each later word that
// is a number adds text: a non-negative one adds its string, a negative one adds its absolute
// value in brackets. "10 4 -2 7" gives the text of 10, a line break, the text of 4, " (2)", the
// separator text, then the text of 7.
std::string CGameInterface::ComposeSpecialText(const char* argument) {
  int32_t first = -1;
  ReadNumbers(argument, &first, 1);
  std::string text = StringOf(first) + "\r\n";
  const char* p = argument ? std::strchr(argument, ' ') : nullptr;
  int numbers = 0;
  while (p && *p) {
    ++p;
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // A word that is not a number adds nothing.
    if (end != p) {
      if (n >= 0) {
        // The separator goes only between non-negative ids, starting from the second; bracketed
        // numbers do not count.
        if (numbers++ > 0) text += StringOf(kSpecialSeparator);
        text += StringOf(int32_t(n));
      } else {
        text += " (" + std::to_string(-int64_t(n)) + ")";
      }
    }
    // The search starts at the word just read, so it finds the blank after it.
    p = std::strchr(p, ' ');
  }
  if (text.size() > kSpecialRoom) text.resize(kSpecialRoom);
  return text;
}

void CGameInterface::CreateTextWidget(const char* argument) {
  CWidgetContainer* root = GetRootContainer();
  const std::string name = Field(argument, "NAME");
  // Without a root or a NAME field nothing is created.
  if (!root || name.empty()) return;
  const std::string ha = Field(argument, "HA"), va = Field(argument, "VA");
  // An absent or unrecognised HA leaves code 4, and an absent or unrecognised VA leaves 0.
  int32_t horizontal = 4, vertical = 0;
  if (strcasecmp(ha.c_str(), "HA_LEFT") == 0) horizontal = 0;
  else if (strcasecmp(ha.c_str(), "HA_RIGHT") == 0) horizontal = 1;
  else if (strcasecmp(ha.c_str(), "HA_CENTER") == 0) horizontal = 2;
  if (strcasecmp(va.c_str(), "VA_BOTTOM") == 0) vertical = 1;
  else if (strcasecmp(va.c_str(), "VA_CENTER") == 0) vertical = 2;
  auto channel = [argument](const char* key) {
    const int32_t v = NumberField(argument, key, 255);
    // Channels default to 255 and are clamped as in ColourOf; alpha is always 255.
    return uint32_t(v) > 255u ? 255u : uint32_t(v);
  };
  const CColor32 colour(channel("R"), channel("G"), channel("B"), 255u);
  if (CWidget* old = ChildNamed(root, name)) {
    // A HUD window with that name blocks the creation, while any other child with the name is
    // replaced.
    if (IsHudWindow(old)) return;
    DeleteChild(root, old);
  }
  const float x = float(NumberField(argument, "X", 0)) / 1024.0f, y = float(NumberField(argument, "Y", 0)) / 768.0f;
  const float w = float(NumberField(argument, "W", 0)) / 1024.0f, h = float(NumberField(argument, "H", 0)) / 768.0f;
  auto* widget = new CWidget(name.c_str(), x, y, w, h, 0, -1, true, false);
  auto* text = new CTxtItem();
  const std::string itemName = "TXT_" + name;
  const int32_t font = NumberField(argument, "F", 0);
  // The text comes from ID, so a missing ID gives empty text, and F is cast to a byte. If the item
  // cannot be created it is freed, and the widget is still added with no item.
  if (text->Create(itemName.c_str(), StringOf(NumberField(argument, "ID", -1)).c_str(), uint8_t(font), &colour, 0.0f,
                   0.0f, horizontal, vertical, w, h))
    widget->SetItem(text, kPlacementOffset, true);
  else
    delete text;
  widget->SetEnabled(false);
  root->AddChild(widget, false);
}
