// The notebook in the workshop: book tabs, page buttons, which pages the
// story lets the player read, book videos; and the helpers the workshop's
// files share (hint line, descriptions, the object in hand's way back).
#include <cstdio>

#include "engine/core/core.h"
#include "engine/files/string_manager.h"
#include "engine/script/script_manager.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/interface/atelier_internal.h"
#include "game/interface/game_interface.h"
#include "game/interface/notebook_root_host.h"
#include "game/notebook/notebook_host.h"

namespace {

// Set by PlayBookVideo and cleared only by ClearBookVideoFlag; IsBookVideoRunning also asks the
// core whether a video is playing, so a flag left set does not by itself report a running video.
bool g_bookVideo = false;

// The variable is read into a value that starts at 0, and a failed read returns 0 as well, so a
// missing script variable reads as zero.
float NotebookScriptVar(const char* name) {
  float value = 0.0f;
  return GetScriptVarFloat(name, &value) ? value : 0.0f;
}

// A missing game core or dialog manager gives 0. An empty history makes the history book
// unavailable to UpdateBookTabs and OnBookWindowClick.
size_t HistoryLength() {
  CGameCore* core = GetGameCore();
  CGameDialogManager* dialogs = core ? core->GetDialogManager() : nullptr;
  return dialogs ? dialogs->GetHistory().size() : 0;
}

// Negative ids, a missing core and a missing string all give "" rather than null. Callers can
// therefore read text[0] and append the result without checking it.
const char* Text(int32_t id) {
  CCore* core = GetCore();
  const char* text = core && id >= 0 ? core->GetStringManager().GetString(static_cast<uint32_t>(id)) : nullptr;
  return text ? text : "";
}

// The root interface's item of the object, which carries its texts.
CItem* DescribedItem(const std::string& name) {
  // An empty name, such as an empty hand's, skips the lookup and gives null, so the description
  // built from it is empty.
  CGameInterface* root = atelier::Root();
  return root && !name.empty() ? root->FindItem(name.c_str()) : nullptr;
}

// Appends a text unless it is absent or marked hidden ("~").
void AppendText(std::string& buffer, int32_t id, bool hidable) {
  // Only -1 counts as absent. Any other id appends at least the blank-line separator, because Text
  // gives "" for an unknown string.
  if (id == -1) return;
  const char* text = Text(id);
  // Only hidable texts are checked. A text passed with hidable false is appended even when it
  // starts with '~'.
  if (hidable && text[0] == '~') return;
  // Each text follows a blank line: short text "A" and long text "B" give "A\r\n\r\nB".
  buffer += "\r\n\r\n";
  buffer += text;
}

// The description shown: the root's scroll text keeps a pointer to it, so
// it lives as long as the program.
std::string g_description;

// The text is moved into g_description before the root gets its pointer, so the scroll text points
// at the stored copy and never at this parameter.
void DisplayDescription(std::string buffer) {
  CGameInterface* root = atelier::Root();
  // Without a root nothing is stored, so g_description keeps the text that the scroll text may
  // still point at.
  if (!root) return;
  g_description = std::move(buffer);
  // Speed, line limit and colour are set again on every display, before the text itself is handed
  // over.
  root->SetScrollTextSpeed(1);
  root->SetScrollTextMaxLines(7);
  root->SetScrollTextColor(0xFFFFFFFFu);
  root->SetScrollText(g_description.c_str());
}

// Hint text ids of the five book tabs, indexed by the tab number that OnBookWindowHover finds.
const int32_t kBookTabHints[5] = {3634, 3635, 3643, 325, 3637};

// What the notebook's pages ask of the game: the object in hand is the
// workshop's, the notifications go to the root interface, the videos are
// the workshop's book videos.
// The notebook's host while the workshop exists: the root interface speaks
// for the pages, the workshop's hand holds the dragged object and plays the
// book videos.
class CAtelierNotebookHost : public CRootNotebookHost {
 public:
  // The dragged item is whatever the workshop state holds in hand; an empty hand gives an empty
  // name.
  std::string GetDraggedItemName() override { return GetAtelierState().GetObjectInHand().name; }
  // Null pointers from the pages become empty strings, because the workshop's PlayBookVideo takes
  // std::string values.
  void PlayBookVideo(const char* video, const char* subtitles) override {
    atelier::PlayBookVideo(video ? video : "", subtitles ? subtitles : "");
  }
};

// A single static host. InstallNotebookHost hands its address to SetNotebookHost, and the object
// lives as long as the program.
CAtelierNotebookHost g_notebookHost;

}  // namespace

namespace atelier {

// dynamic_cast gives null when the core's root interface is not a CGameInterface, and every caller
// treats a null root as nothing to do.
CGameInterface* Root() {
  CCore* core = GetCore();
  return core ? dynamic_cast<CGameInterface*>(core->GetRootInterface()) : nullptr;
}

// Gives the address of the manager that the game core holds. It is null only when no game core
// exists.
CCombiManager* Combis() {
  CGameCore* core = GetGameCore();
  return core ? &core->GetCombiManager() : nullptr;
}

// With no combination manager this gives false, so outside the game no object counts as a tool.
bool IsTool(const std::string& object) {
  CCombiManager* combis = Combis();
  return combis && combis->IsObjectOfClass("@Tools", object);
}

// dynamic_cast gives null when the window's item is not a sprite item, so picture items give null
// here too.
CSprItem* SpriteOf(CWidget* window) { return window ? dynamic_cast<CSprItem*>(window->GetItem()) : nullptr; }

void ShowFrame(CSprItem* sprite, int32_t frame) {
  // Negative and out-of-range frames are ignored: frame 3 on a sprite with 3 frames changes
  // nothing. Callers can therefore pass a frame that some sprites lack.
  if (sprite && frame >= 0 && frame < sprite->GetFrameCount()) sprite->SetFrame(frame);
}

void ShowFrame(CWidget* window, int32_t frame) { ShowFrame(SpriteOf(window), frame); }

void RunScript(const char* line) {
  if (CCore* core = GetCore()) core->GetScriptManager().DoString(line);
}

// The expression is evaluated by assigning it to the script variable atelier_value and then
// reading that variable back. The whole line must fit in 160 bytes.
float GetScriptNumber(const char* expression) {
  char line[160];
  std::snprintf(line, sizeof(line), "atelier_value = %s", expression);
  RunScript(line);
  return NotebookScriptVar("atelier_value");
}

void ShowWorkshopHint(const char* text, uint32_t colour) {
  // While an object sprite hangs on the cursor the hint line is left untouched. This includes the
  // " " that other code passes to clear it.
  if (GetHeldObjectSprite()) return;
  if (CGameInterface* root = Root()) root->DisplayText(text, colour, 2);
}

void ShowWorkshopHintById(int32_t id, uint32_t colour) { ShowWorkshopHint(Text(id), colour); }

// Gives only the short description's id, or -1 when the root has no item of that name. Cell and
// storage windows use it as their text id.
int32_t GetObjectDescriptionId(const CObjectEntry& entry) {
  CItem* item = DescribedItem(entry.name);
  return item ? item->GetShortDescription() : -1;
}

// The description is built from the short text, the long text and, when asked for, the third text;
// the last two are dropped when they start with '~'. An unknown object still replaces the old
// description with an empty one.
void ShowObjectDescription(const CObjectEntry& entry, bool thirdText) {
  CItem* item = DescribedItem(entry.name);
  std::string buffer = item ? Text(item->GetShortDescription()) : "";
  if (item) AppendText(buffer, item->GetLongDescription(), true);
  if (item && thirdText) AppendText(buffer, item->GetThirdDescription(), true);
  DisplayDescription(buffer);
}

void ShowHeldObjectDescription() {
  // A reference into the state; nothing in this function changes the hand.
  const std::string& name = GetAtelierState().GetObjectInHand().name;
  CItem* item = DescribedItem(name);
  std::string buffer = item ? Text(item->GetShortDescription()) : "";
  if (item) AppendText(buffer, item->GetLongDescription(), true);
  CCombiManager* combis = Combis();
  // An @ObjetsCarnet object gets text 1387; otherwise an @ObjetsAvatar object gets 2308. These
  // extra texts are never dropped for a leading '~'.
  if (combis && combis->IsObjectOfClass("@ObjetsCarnet", name))
    AppendText(buffer, 1387, false);
  else if (combis && combis->IsObjectOfClass("@ObjetsAvatar", name))
    AppendText(buffer, 2308, false);
  DisplayDescription(buffer);
}

void ClearObjectDescription() {
  CGameInterface* root = Root();
  // The scroll text is cleared when nothing is held or when the root has timed text. With an
  // object held and no timed text, the description stays.
  if (root && (!GetHeldObjectSprite() || root->HasTimedText())) root->SetScrollText(nullptr);
}

// Checks books 0 through CAtelierBooks::kMap in order. An empty hand, or no book accepting the
// object, gives -1.
int32_t BookForSheet() {
  const std::string& held = GetAtelierState().GetObjectInHand().name;
  if (held.empty()) return -1;
  for (int32_t book = 0; book <= CAtelierBooks::kMap; ++book)
    if (GetAtelierBooks().AcceptsSheet(book, held)) return book;
  return -1;
}

bool IsBookVideoRunningFlag() { return g_bookVideo; }
void ClearBookVideoFlag() { g_bookVideo = false; }

void PlayBookVideo(std::string video, std::string subtitles) {
  // The flag is set before the script runs, so IsBookVideoRunning answers true as soon as the core
  // reports a playing video.
  g_bookVideo = true;
  char line[512];
  std::snprintf(line, sizeof(line), "PlayVideoNoAmbiance(\"%s\",\"%s\")", video.c_str(), subtitles.c_str());
  RunScript(line);
}

void InstallNotebookHost() { SetNotebookHost(&g_notebookHost); }

bool IsBookVideoRunning() {
  CCore* core = GetCore();
  // True only when this flag is set and the core is playing a video. A video started some other
  // way while the flag is clear gives false.
  return g_bookVideo && core && core->IsVideoPlaying();
}

}  // namespace atelier

using namespace atelier;

// ---- Book tabs and page buttons ---------------------------------------------------------------

CWidget* CAtelierInterface::CreateBookTabButton(const char* button, const char* file, const char* window) {
  // Without a root container, no window is made and null is returned.
  CWidgetContainer* root = GetRootContainer();
  if (!root) return nullptr;
  auto* sprite = new CSprItem();
  // Whether Create succeeded decides the sprite's fate: it goes onto the window, or it is deleted
  // once the window exists.
  const bool made = sprite->Create(button, file, -1, 0.0f, 0.0f, 1024, 768, true, false);
  // These bounds, a 1×1 box at the origin, are used when creation fails or when no frame reports a
  // zone.
  int32_t bounds[4] = {0, 0, 1, 1};
  if (made) {
    // The union of every frame's rectangle.
    const int32_t current = sprite->GetFrame();
    bool first = true;
    for (int32_t frame = 0; frame < sprite->GetFrameCount(); ++frame) {
      sprite->SetFrame(frame);
      int32_t zone[4];
      // Frames without a zone are skipped. The first frame that has one seeds the bounds, and
      // later frames widen them.
      if (!sprite->GetZone(zone)) continue;
      if (first) {
        for (int i = 0; i < 4; ++i) bounds[i] = zone[i];
        first = false;
        continue;
      }
      // Right and bottom are taken before left and top move, because width and height are rebuilt
      // from them. Bounds {10,10,20,20} with zone {5,15,10,30} give right 30 and bottom 45, so the
      // result is {5,10,25,35}.
      const int32_t right = std::max(bounds[0] + bounds[2], zone[0] + zone[2]);
      const int32_t bottom = std::max(bounds[1] + bounds[3], zone[1] + zone[3]);
      bounds[0] = std::min(bounds[0], zone[0]);
      bounds[1] = std::min(bounds[1], zone[1]);
      bounds[2] = right - bounds[0];
      bounds[3] = bottom - bounds[1];
    }
    sprite->SetFrame(current);
  }
  // The window is added whether or not the sprite was made. Only the item differs.
  CWidget* tab = AddWindow(window, bounds[0], bounds[1], bounds[2], bounds[3], -1, true, true);
  if (made)
    tab->SetItem(sprite, kPlacementDefault, false);
  else
    delete sprite;
  return tab;
}

void CAtelierInterface::UpdateBookTabs(int32_t currentTab) {
  // Tab frames: 0 is available and closed, 3 is the book open on this tab, 2 is unavailable.
  for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) {
    CWidget* tab = m_bookTabs[book];
    if (!tab) continue;
    // The history book needs dialog history; every other book needs at least one enabled spread.
    const bool available =
        book == CAtelierBooks::kHistory ? HistoryLength() > 0 : Books().CountEnabledSpreads(book) > 0;
    if (available) {
      const bool openHere = book == currentTab && Books().IsOpen(book);
      ShowFrame(tab, openHere ? 3 : 0);
      // The tab keeps its drawn state and is enabled only when its book is not the one open here,
      // so the open book's own tab cannot be clicked again.
      ShowWindow(tab, tab->IsDrawn(), !openHere);
    } else {
      ShowFrame(tab, 2);
      ShowWindow(tab, tab->IsDrawn(), false);
    }
  }
}

void CAtelierInterface::UpdateBookPreviousNext() {
  // Both arrows are enabled first, then disabled at the ends. With no book open, current, first
  // and last all stay 0, so both arrows end up disabled.
  ShowWindow(m_bookNext, m_bookNext && m_bookNext->IsDrawn(), true);
  ShowWindow(m_bookPrevious, m_bookPrevious && m_bookPrevious->IsDrawn(), true);
  int32_t current = 0, first = 0, last = 0;
  const int32_t open = Books().OpenBook();
  if (open >= 0) Books().GetPosition(open, current, first, last);
  if (current == first) ShowWindow(m_bookPrevious, m_bookPrevious && m_bookPrevious->IsDrawn(), false);
  if (current == last) ShowWindow(m_bookNext, m_bookNext && m_bookNext->IsDrawn(), false);
}

// The page buttons go to the end of the root, over the pages.
static void RaisePageButtons(CWidgetContainer* root, CWidget* previous, CWidget* next) {
  // Removing a button and adding it again places it last among the root's children; per the
  // comment above, that draws it over the pages.
  if (!root) return;
  for (CWidget* button : {previous, next}) {
    if (!button) continue;
    root->RemoveChild(button);
    root->AddChild(button, false);
  }
}

void CAtelierInterface::OnBookWindowClick(CWidget* window) {
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  if (!window) return;
  // The clicked tab's number, or -1 when the window is not a tab.
  int tab = -1;
  for (int k = 0; k < 5; ++k)
    if (window == m_bookTabs[k]) tab = k;
  // While an object is held, only a tab of books 0 to kMap that accepts that object lets the click
  // go on. Every other click is ignored, including the arrows and the close button.
  if (state.HasObjectInHand() &&
      !(tab >= 0 && tab <= CAtelierBooks::kMap && Books().AcceptsSheet(tab, state.GetObjectInHand().name)))
    return;
  // The pages' scripts and the root's may end the workshop when a script's
  // command called this from outside the frame's screen code.
  const CWatch<CScreen> self(this);
  if (tab >= 0) {
    const bool openable = tab == CAtelierBooks::kHistory ? HistoryLength() > 0 : Books().CountEnabledSpreads(tab) > 0;
    if (!openable) return;
    for (int k = 0; k < 5; ++k)
      if (k != tab && Books().IsOpen(k)) Books().Close(k);
    // Closing the other books may end the screen. Every later step that can run scripts checks
    // self again.
    if (!self) return;
    // The book is marked closed before Open is called, so the availability pass and the tab redraw
    // see no book open during the switch.
    state.SetBookOpen(false);
    UpdateNotebookAvailability();
    ShowWorkshopHint(" ", kWhite);
    ClearHoveredWidget();
    // When Open fails, the state stays marked closed and the other books stay closed.
    if (!Books().Open(tab, -1) || !self) return;
    if (root) root->SoundEvent("N_TournerPage", 0);
    // A tool in hand is put back before the state records the tab. If that fails, or the screen
    // ends, the tab and the open flag are not recorded.
    if (!self || (m_currentTool != 0 && !PutBackTool())) return;
    state.SetBookTab(tab);
    state.SetBookOpen(true);
    // Redrawing with this tab as current gives it frame 3 and disables it.
    UpdateBookTabs(tab);
    for (CWidget* w : {m_bookFond, m_bookPrevious, m_bookNext, m_bookClose}) ShowWindow(w, true, true);
    RaisePageButtons(GetRootContainer(), m_bookPrevious, m_bookNext);
    UpdateBookPreviousNext();
    return;
  }
  if (window == m_bookPrevious || window == m_bookNext) {
    // Pages cannot be turned while an object is held.
    if (state.HasObjectInHand()) return;
    const int32_t open = Books().OpenBook();
    if (open < 0) return;
    if (window == m_bookPrevious)
      Books().Previous(open);
    else
      Books().Next(open);
    if (!self || (m_currentTool != 0 && !PutBackTool())) return;
    ShowWorkshopHint(" ", kWhite);
    ClearHoveredWidget();
    m_cursorKind = kCursorNormal;
    if (root) root->SoundEvent("N_TournerPage", 0);
    if (!self) return;
    RaisePageButtons(GetRootContainer(), m_bookPrevious, m_bookNext);
    UpdateBookPreviousNext();
    return;
  }
  if (window == m_bookClose) {
    // The tool goes back before the notebook closes. A failed put-back, or a refused close, leaves
    // the hint and the cursor as they were.
    if (m_currentTool != 0 && !PutBackTool()) return;
    if (!CloseNotebook()) return;
    ShowWorkshopHint(" ", kWhite);
    ClearHoveredWidget();
    ExecuteCommand("SetCursor", " ");
  }
}

void CAtelierInterface::OnBookWindowHover(CWidget* window, bool entering) {
  const bool holding = GetAtelierState().HasObjectInHand();
  int tab = -1;
  for (int k = 0; k < 5; ++k)
    if (window == m_bookTabs[k]) tab = k;
  if (tab >= 0) {
    CSprItem* sprite = SpriteOf(window);
    // Frames 2 and 3 are the unavailable and open-here frames that UpdateBookTabs sets. Hovering
    // neither sets nor resets them.
    const bool locked = sprite && (sprite->GetFrame() == 2 || sprite->GetFrame() == 3);
    if (!entering) {
      SetCursorByName(holding ? "CS_CUSTOM" : "CS_NORMAL");
      ShowWorkshopHint(" ", kWhite);
      if (!locked && sprite && sprite->GetFrameCount() > 0) sprite->SetFrame(0);
      return;
    }
    // Only books up to kMap can accept a held object.
    const bool accepted =
        tab <= CAtelierBooks::kMap && holding && Books().AcceptsSheet(tab, GetAtelierState().GetObjectInHand().name);
    // A held object the book refuses gets the no-action cursor, and the tab's frame is left alone.
    if (holding && !accepted) {
      SetCursorByName("CS_CUSTOM_NOACTION");
    } else {
      if (!locked && sprite && sprite->GetFrameCount() > 1) sprite->SetFrame(1);
      // An accepting tab acts as the drop zone: OnDropZoneHover may open the book at the spread
      // for the held object.
      if (accepted) {
        OnDropZoneHover(true);
        SetCursorByName("CS_CUSTOM");
      }
    }
    // The tab's hint is requested in every entering case, but ShowWorkshopHint skips it while an
    // object sprite is on the cursor.
    ShowWorkshopHintById(kBookTabHints[tab], kWhite);
    return;
  }
  if (window == m_bookPrevious || window == m_bookNext || window == m_bookClose) {
    if (entering)
      SetCursorByName(holding ? "CS_CUSTOM_NOACTION" : "CS_NORMAL");
    else
      SetCursorByName(holding ? "CS_CUSTOM" : "CS_NORMAL");
  }
}

void CAtelierInterface::OnDropZoneHover(bool entering) {
  CAtelierState& state = GetAtelierState();
  if (!entering) {
    ShowWorkshopHint(" ", kWhite);
    return;
  }
  // Hint 1624 is shown first and is blanked again below when some book accepts the held object.
  ShowWorkshopHintById(1624, kWhite);
  const int32_t book = BookForSheet();
  if (book < 0) return;
  UpdateNotebookAvailability();
  ShowWorkshopHint(" ", kWhite);
  const int32_t spread = Books().EnableSpreadForSheet(book, state.GetObjectInHand().name);
  // The tab is recorded whether or not Open succeeds, and the tabs are redrawn for that book in
  // both cases.
  state.SetBookTab(book);
  if (Books().Open(book, spread)) {
    if (CGameInterface* root = Root()) root->SoundEvent("N_TournerPage", 0);
    ClearHoveredWidget();
    state.SetBookOpen(true);
    // The cursor becomes no-action while the book is open at the object's spread.
    m_cursorKind = kCursorNoAction;
    for (CWidget* w : {m_bookFond, m_bookPrevious, m_bookNext, m_bookClose}) ShowWindow(w, true, true);
    RaisePageButtons(GetRootContainer(), m_bookPrevious, m_bookNext);
    UpdateBookPreviousNext();
  }
  UpdateBookTabs(book);
}

// ---- Which pages can be read ----------------------------------------------------------------

void CAtelierInterface::UpdateNotebookAvailability() {
  // The story's reading rules are applied to the books, then the tabs are redrawn for the tab
  // stored in the state.
  ApplyNotebookAvailability(Books());
  UpdateBookTabs(GetAtelierState().GetBookTab());
}
