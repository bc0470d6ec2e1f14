/*
 * Map page of the notebook: a plan laid by dragging "Plan" and completed by dragging
 * "MorceauDePlan", with two floors chosen by switch zones. The page variables "nEtagePlan" (1
 * ground, 2 upper) and "nPlanComplet" (0 torn, 1 complete) decide which CSprItem rooms ApplyFloor
 * enables and which Draw paints, each floor in its own order. Update hit-tests the mouse against
 * the current floor's rooms to show a room name or an unknown-room text. After the piece is laid
 * it waits kCommentDelay with the pointer hidden, then gives it back and plays a voice comment
 * that is skipped once retort 3535 was told. Known rooms are recomputed from story state each time
 * Show makes the page widget.
 */
#include "game/notebook/pages/map_page.h"

#include <iterator>
#include <string>

#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

constexpr const char* kMap = "Plan";
constexpr const char* kPiece = "MorceauDePlan";
constexpr const char* kInNotebook = "bPlanDansCarnet";
constexpr const char* kFloor = "nEtagePlan";
constexpr const char* kComplete = "nPlanComplet";
// Hover text for a room whose m_known entry is false.
constexpr int32_t kUnknownRoom = 3504;

// A room belongs to the complete plan only, the torn plan only, or both.
enum class CPlan { kComplete, kTorn, kBoth };
// When a room becomes known, checked each time the content is built.
enum class CKnown { kAlways, kChapel, kSecretRoom, kCharacterRoom, kMonk, kCell, kGuards };

// One room: its sprite, hover text id, plan, whether it starts known, and the rule that later
// decides if it is known.
struct CRoom {
  const char* sprite;
  const char* file;
  CPlan plan;
  int32_t text;
  bool knownAtStart;
  CKnown rule;
};

// The rooms of two characters come from the game data: the room of the
// character met in view W65 and the cell of view W71.
const CRoom kRoomTable[CMapPage::kRooms] = {
    {"CScriptoA", "SPR\\M_scriptorium_complet.SPR", CPlan::kComplete, 2969, true, CKnown::kAlways},
    {"CScriptoB", "SPR\\M_scriptorium_dechire.SPR", CPlan::kTorn, 2969, true, CKnown::kAlways},
    {"CChapelle", "SPR\\M_chapelle.SPR", CPlan::kBoth, 2970, false, CKnown::kChapel},
    {"CEscalier", "SPR\\M_escalier.SPR", CPlan::kBoth, 2976, true, CKnown::kAlways},
    {"CSalleSecrete", "SPR\\M_salle_secrete.SPR", CPlan::kComplete, 2972, false, CKnown::kSecretRoom},
    {"CPartiesCondamnesRDCA", "SPR\\M_condamne_rdc.SPR", CPlan::kComplete, 2973, true, CKnown::kAlways},
    {"CPartiesCondamnesRDCB", "SPR\\M_condamne_dechire_rdc.SPR", CPlan::kTorn, 2973, true, CKnown::kAlways},
    {"CReceptionA", "SPR\\M_reception_complet.SPR", CPlan::kComplete, 2975, true, CKnown::kAlways},
    {"CReceptionB", "SPR\\M_reception_dechire.SPR", CPlan::kTorn, 2975, true, CKnown::kAlways},
    {"CHallA", "SPR\\M_hall_complet.SPR", CPlan::kComplete, 2974, true, CKnown::kAlways},
    {"CHallB", "SPR\\M_hall_dechire.SPR", CPlan::kTorn, 2974, true, CKnown::kAlways},
    {"CDamienA", "SPR\\M_damien_complet.SPR", CPlan::kComplete, 2980, false, CKnown::kCharacterRoom},
    {"CDamienB", "SPR\\M_damien_dechire.SPR", CPlan::kTorn, 2980, false, CKnown::kCharacterRoom},
    {"CMoine", "SPR\\M_cellule_moine.SPR", CPlan::kBoth, 2978, false, CKnown::kMonk},
    {"CCorentin", "SPR\\M_cellule_corentin.SPR", CPlan::kBoth, 2977, false, CKnown::kCell},
    {"CGalerie", "SPR\\M_galerie.SPR", CPlan::kBoth, 3534, true, CKnown::kAlways},
    {"CGardes", "SPR\\M_salle_garde.SPR", CPlan::kBoth, 2979, false, CKnown::kGuards},
    {"CPartiesCondEtgA", "SPR\\M_condamne_floor.SPR", CPlan::kComplete, 2973, true, CKnown::kAlways},
    {"CPartiesCondEtgB", "SPR\\M_condamne_dechire_floor.SPR", CPlan::kTorn, 2973, true, CKnown::kAlways},
};

// The drawing order of each floor and plan; the upper floor then draws the
// rooms of both plans.
const int32_t kGroundComplete[] = {0, 5, 4, 2, 3};
// Ground lists use indices 0 to 6, upper lists 7 to 18, matching the split at kGroundRooms that
// ApplyFloor and Update use.
const int32_t kGroundTorn[] = {1, 6, 2, 3};
const int32_t kUpperComplete[] = {7, 11, 17, 9};
const int32_t kUpperTorn[] = {8, 12, 18, 10};
// Rooms shared by both plans on the upper floor, painted after the plan-specific list so they lie
// on top; example: complete upper paints 7, 11, 17, 9, then 13 to 16.
const int32_t kUpperBoth[] = {13, 14, 15, 16};

// The secret room depends on this page's own completion variable, so it becomes known only after
// the piece is laid and the widget is made again; the final false covers enum values outside the
// switch.
bool Known(const CRoom& room, const CBookPage& page) {
  CNotebookHost& host = NotebookHost();
  switch (room.rule) {
    case CKnown::kAlways: return true;
    case CKnown::kChapel: return ScriptFlag("bFirstTimeW50") || ScriptFlag("bFirstTimeW51");
    case CKnown::kSecretRoom: return page.GetVar(kComplete) == 1;
    case CKnown::kCharacterRoom:
      return ScriptFlag("bFirstTimeW65") || host.HasRetortBeenTold("2249") || host.HasRetortBeenTold("2273");
    case CKnown::kMonk: return ScriptFlag("bFirstTimeW69");
    case CKnown::kCell: return ScriptFlag(story::kArrivalFlags[0]) || ScriptVar(story::kArrivalFlags[1]) != 0.0f;
    case CKnown::kGuards: return ScriptFlag("bFirstTimeW74");
  }
  return false;
}

// The root interface's answer to "IsCursorVisible".
bool CursorVisible() {
  CCore* core = GetCoreInstance();
  CInterface* root = core ? core->GetRootInterface() : nullptr;
  const char* answer = root ? root->Command("IsCursorVisible", "") : nullptr;
  // True only when the answer is exactly "1"; a missing core, root interface or answer counts as
  // hidden.
  return answer && std::string(answer) == "1";
}

void SetItemEnabled(CSprItem* item, bool enabled) {
  if (item) item->SetEnabled(enabled);
}

// Order entries index the rooms array; slots left empty by a failed Create are skipped.
void PaintRooms(CSprItem* const* rooms, const int32_t* order, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (CSprItem* room = rooms[order[i]]) room->OnPaint();
}

}  // namespace

CMapPage::CMapPage() : CStandardPage(CNotebookKind::kMap, 1) {
  // Starting values only; RecomputeKnownRooms replaces them whenever Show makes the page widget.
  for (int32_t i = 0; i < kRooms; ++i) m_known[i] = kRoomTable[i].knownAtStart;
  SetVar(kFloor, 1);
  SetVar(kComplete, 0);
}

CWidgetContainer* CMapPage::Show(bool show) {
  // Tested before the base Show, which makes the widget: the rooms are recomputed only on the call
  // that creates it.
  const bool made = show && !m_window;
  CWidgetContainer* window = CStandardPage::Show(show);
  if (made && window) RecomputeKnownRooms();
  return window;
}

void CMapPage::RecomputeKnownRooms() {
  for (int32_t i = 0; i < kRooms; ++i) m_known[i] = Known(kRoomTable[i], *this);
}

void CMapPage::BuildContent() {
  // Builds once, only with a page widget and a plan laid ("bPlanDansCarnet" above 0).
  if (!m_window || m_built || ScriptVar(kInNotebook) <= 0.0f) return;
  m_plan = AddPictureWidget(m_window, "SPR_Plan", "SPR\\M_plan.SPR", "WPlan", false, -1);
  SetWindowShown(m_plan, true, false);
  m_built = true;
  // The ground switch has the upper one's x and width, 32 pixels lower (490 against 458) and one
  // pixel less tall.
  const float ground[4] = {199.0f + 417.0f, 34.0f + 456.0f, 26.0f, 15.0f};
  const float upper[4] = {199.0f + 417.0f, 34.0f + 424.0f, 26.0f, 16.0f};
  m_switchGround = AddZone(m_window, "WSwitchRDC", ground);
  m_switchUpper = AddZone(m_window, "WSwitchEtage", upper);
  m_labelA = AddTextWidget(m_window, 652, 456, 100, 20, 3432, CColor32(0u), 0, "WTextSwitchA", 0, 0);
  m_labelB = AddTextWidget(m_window, 652, 486, 100, 20, 3433, CColor32(0u), 0, "WTextSwitchB", 0, 0);
  for (int32_t i = 0; i < kRooms; ++i) {
    auto* room = new CSprItem();
    // Each room is a full 1024 by 768 sprite; a failed Create leaves its slot null, and
    // ApplyFloor, Draw and Update skip null slots.
    if (!room->Create(kRoomTable[i].sprite, kRoomTable[i].file, -1, 0.0f, 0.0f, 1024, 768, true, false)) {
      delete room;  // the item's own log line names the file
      continue;
    }
    room->UseExportCoordinate(true);
    room->SetPixelExact(true);
    m_rooms[i] = room;
  }
  ApplyFloor();
}

void CMapPage::ApplyFloor() {
  if (!m_built) return;
  const int32_t floor = GetVar(kFloor);
  const bool complete = GetVar(kComplete) != 0;
  // Rooms below kGroundRooms are enabled only on floor 1, the rest only on any other floor; values
  // other than 1 or 2 then stop here.
  for (int32_t i = 0; i < kRooms; ++i) SetItemEnabled(m_rooms[i], (i < kGroundRooms) == (floor == 1));
  if (floor != 1 && floor != 2) return;
  SetWindowEnabled(m_switchGround, floor == 2);
  SetWindowEnabled(m_switchUpper, floor == 1);
  // Complete adds 2 and the upper floor adds 1: torn ground is frame 0, complete upper frame 3.
  SetFrame(m_plan, (complete ? 2 : 0) + (floor == 2 ? 1 : 0));
  const int32_t first = floor == 1 ? 0 : kGroundRooms, last = floor == 1 ? kGroundRooms : kRooms;
  for (int32_t i = first; i < last; ++i) {
    const CPlan plan = kRoomTable[i].plan;
    // Rooms of the other plan are disabled; rooms of both plans stay enabled.
    if ((complete && plan == CPlan::kTorn) || (!complete && plan == CPlan::kComplete))
      SetItemEnabled(m_rooms[i], false);
  }
}

void CMapPage::Draw() {
  if (!m_built) return;
  const bool complete = GetVar(kComplete) != 0;
  // Floor 1 paints a ground list; any other floor value paints the upper lists.
  if (GetVar(kFloor) == 1) {
    if (complete)
      PaintRooms(m_rooms, kGroundComplete, std::size(kGroundComplete));
    else
      PaintRooms(m_rooms, kGroundTorn, std::size(kGroundTorn));
    return;
  }
  if (complete)
    PaintRooms(m_rooms, kUpperComplete, std::size(kUpperComplete));
  else
    PaintRooms(m_rooms, kUpperTorn, std::size(kUpperTorn));
  PaintRooms(m_rooms, kUpperBoth, std::size(kUpperBoth));
}

void CMapPage::HintLine(const char* text) { NotebookHost().DisplayText(text, CColor32(0xFFFFFFFFu), 2); }

void CMapPage::Update(int32_t time) {
  CNotebookHost& host = NotebookHost();
  // Hover runs only when built, with nothing dragged and the pointer visible, so not during the
  // pause before the comment.
  if (m_built && !Dragging() && CursorVisible()) {
    if (m_hoverShown) {
      m_hoverShown = false;
      // The previous hint is cleared first; a room under the pointer writes it again in the same
      // update.
      HintLine(" ");
    }
    float x = 0.0f, y = 0.0f;
    host.GetMouse(x, y);
    x /= 1024.0f;
    // The mouse is divided by 1024 and 768 before IsInside, matching the 1024 by 768 room sprites.
    y /= 768.0f;
    const int32_t first = GetVar(kFloor) == 1 ? 0 : kGroundRooms, last = GetVar(kFloor) == 1 ? kGroundRooms : kRooms;
    for (int32_t i = first; i < last; ++i) {
      CSprItem* room = m_rooms[i];
      if (!room) continue;
      room->Update(time);
      if (room->IsInside(x, y)) {
        // Only sprites with a second frame are highlighted; the others keep frame 0.
        if (room->GetFrameCount() > 1) room->SetFrame(1);
        m_hoverShown = true;
        HintLine(Text(m_known[i] ? kRoomTable[i].text : kUnknownRoom));
      } else {
        room->SetFrame(0);
      }
    }
  }
  if (!m_timerRunning) return;
  // The first update after the piece is laid records the start time; a zero start means none
  // recorded yet.
  if (m_timerStart == 0) {
    m_timerStart = uint32_t(time);
    return;
  }
  // Unsigned subtraction keeps the elapsed time right if the time counter wraps.
  if (uint32_t(time) - m_timerStart < kCommentDelay) return;
  m_timerStart = 0;
  m_timerRunning = false;
  if (CCore* core = GetCoreInstance()) core->ShowCursor(true);
  if (!host.HasRetortBeenTold("3535")) host.StartVoixOffCharacter(3535, "Player");
}

void CMapPage::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  // Drops and releases are ignored.
  if (!widget || !m_window || kind == kPageDrop || kind == kPageRelease) return;
  CNotebookHost& host = NotebookHost();
  const std::string dragged = host.GetDraggedItemName();
  const bool mapInHand = dragged == kMap || dragged == kPiece;
  if (kind == kPageEnter || kind == kPageLeave) {
    const bool enter = kind == kPageEnter;
    if (widget == m_window) {
      if (mapInHand)
        SetCursor(enter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
      else if (!dragged.empty())
        SetCursor(enter && ScriptVar(kInNotebook) < 2.0f ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM");
    } else if (widget == m_switchGround || widget == m_switchUpper) {
      SetCursor(enter ? "CS_CUSTOM_ACTION" : "CS_NORMAL");
      HintLine(enter ? Text(widget == m_switchGround ? 3433 : 3432) : " ");
    }
    return;
  }
  if (kind != kPageClic || arg != 1) return;
  // Sheets are taken only by a click on the window named "WC_CartePage"; the switches are matched
  // by pointer.
  const bool onPage = SameName(widget->GetName(), "WC_CartePage");
  const float inNotebook = ScriptVar(kInNotebook);
  // Laying the plan sets the notebook state to 1 and resets to the torn plan on the ground floor.
  if (onPage && dragged == kMap) {
    TakeSheet();
    SetScriptVar(kInNotebook, 1.0f);
    SetVar(kFloor, 1);
    SetVar(kComplete, 0);
    BuildContent();
    SheetLaidSound();
  } else if (onPage && inNotebook == 1.0f && dragged == kPiece) {
    TakeSheet();
    SetScriptVar(kInNotebook, 2.0f);
    SetVar(kFloor, 1);
    SetVar(kComplete, 1);
    BuildContent();
    // BuildContent returns at once on a built page, so this call is what switches the rooms to the
    // complete plan.
    ApplyFloor();
    SheetLaidSound();
    // The script told of the sound may have closed the map: no comment is
    // waited for then, and the pointer stays.
    if (!m_built) return;
    m_timerRunning = true;
    m_timerStart = 0;
    if (CCore* core = GetCoreInstance()) core->ShowCursor(false);
  } else if (onPage && inNotebook == 0.0f && dragged == kPiece) {
    host.StartVoixOffCharacter(223, "Player");
  } else if (widget == m_switchGround) {
    SetVar(kFloor, 1);
    ApplyFloor();
  } else if (widget == m_switchUpper) {
    SetVar(kFloor, 2);
    ApplyFloor();
  }
}

void CMapPage::DestroyContent() {
  CStandardPage::DestroyContent();
  m_plan = m_switchGround = m_switchUpper = m_labelA = m_labelB = nullptr;
  // The room items are created with new in BuildContent and deleted here; the widgets belong to
  // m_window.
  for (CSprItem*& room : m_rooms) {
    delete room;
    room = nullptr;
  }
  // The pointer was hidden for the pause before the comment: hiding the
  // spread in that pause drops the comment but gives the pointer back. The
  // leave notice that gives it back runs a script: the pause is over first.
  const bool pointerHidden = m_timerRunning;
  m_timerRunning = false;
  m_timerStart = 0;
  if (pointerHidden)
    if (CCore* core = GetCoreInstance()) core->ShowCursor(true);
}
