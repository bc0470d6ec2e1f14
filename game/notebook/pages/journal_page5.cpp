/*
 * Runs the astrological chart puzzle on the page. BuildContent lays out the chart, the symbols,
 * the aspect zones and, during the two circle stages only, the four arcs, the compass and its
 * centre and point zones. The stage lives in the page variable nThemeEtat: 0 while the outer
 * circle is drawn, 1 for the inner circle, 2 once both are closed, then 3, 4 and 5 as the first
 * twelve symbols, the next eight and finally the aspects appear. OnEvent plants the compass and
 * starts tracing. Update runs TraceStep each frame and raises the stage from page 6's flags.
 * OnCommand skips the current step.
 */
#include "game/notebook/pages/journal_page5.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

// One chart symbol: its sprite file, the remark text shown on hover, and the lowest stage at which
// it is drawn.
struct Symbol {
  const char* file;
  int32_t text;
  int32_t stage;
};
// Entries 0 to 11 appear at stage 3, entries 12 to 19 at stage 4, and the last one at stage 5;
// Update depends on that order.
constexpr Symbol kSymbolTable[CJournalPage5::kSymbols] = {
    {"SPR\\C_Balance.SPR", 1507, 3},    {"SPR\\C_belier.SPR", 1501, 3},     {"SPR\\C_Cancer.SPR", 1504, 3},
    {"SPR\\C_Capricorne.SPR", 1510, 3}, {"SPR\\C_Gemeaux.SPR", 1503, 3},    {"SPR\\C_Lion.SPR", 1505, 3},
    {"SPR\\C_Poisson.SPR", 1512, 3},    {"SPR\\C_Sagittaire.SPR", 1509, 3}, {"SPR\\C_Verseau.SPR", 1511, 3},
    {"SPR\\C_Scorpion.SPR", 1508, 3},   {"SPR\\C_Taureau.SPR", 1502, 3},    {"SPR\\C_Vierge.SPR", 1506, 3},
    {"SPR\\C_Saturne.SPR", 1492, 4},    {"SPR\\C_soleil.SPR", 1485, 4},     {"SPR\\C_Mars.SPR", 1490, 4},
    {"SPR\\C_Lune.SPR", 1487, 4},       {"SPR\\C_Jupiter.SPR", 1491, 4},    {"SPR\\C_venus.SPR", 1489, 4},
    {"SPR\\C_Ascendant.SPR", 1486, 4},  {"SPR\\C_mercure.SPR", 1488, 4},    {"SPR\\C_aspects.SPR", 1493, 5},
};
// Index of the last table entry, drawn only when the aspects are done and never enabled as a
// window.
constexpr int32_t kAspectsSymbol = 20;

// One half-circle arc: its window name, sprite item, sprite file and the page variable that holds
// its drawn extent.
struct Arc {
  const char* window;
  const char* sprite;
  const char* file;
  const char* var;
};
// Order matches m_arcs, so index 0 and 1 are the outer pair and 2 and 3 the inner pair.
constexpr Arc kArcs[4] = {
    {"WCercleExtD", "SPR_CercleExtD", "SPR\\C_cercle_ext_D.SPR", "nCercleExtD"},
    {"WCercleExtG", "SPR_CercleExtG", "SPR\\C_cercle_ext_G.SPR", "nCercleExtG"},
    {"WCercleIntD", "SPR_CercleIntD", "SPR\\C_cercle_int_D.SPR", "nCercleIntD"},
    {"WCercleIntG", "SPR_CercleIntG", "SPR\\C_cercle_int_G.SPR", "nCercleIntG"},
};

// A heading text id, its font and its rectangle in pixels (x, y, width, height).
struct TextWindow {
  int32_t text, font;
  float rect[4];
};
constexpr TextWindow kTexts[4] = {
    {1476, 11, {236, 54, 300, 30}},
    {1477, 1, {236, 72, 300, 30}},
    {1478, 10, {230, 120, 150, 70}},
    {1479, 10, {390, 120, 150, 70}},
};

// The centre of the chart and the radii of its circles, in pixels.
constexpr float kCentreX = 388.0f, kCentreY = 382.0f;
// The outer radius is followed at stage 0 and the inner one at stage 1.
constexpr float kOuterRadius = 134.0f, kInnerRadius = 106.0f;
// The inner circle's frames start at 72, so at stage 1 a compass frame of 82 counts as step (82 -
// 72) / 2 = 5 for the arcs.
constexpr int32_t kInnerFrames = 72;  // the compass frames of the inner circle start here
// Where the point zone is moved when the outer circle closes, and where it is built at stage 1.
constexpr float kPointAtStage1[2] = {481.0f, 367.0f};

constexpr const char* kSheet = "FeuilletPuzzleAstro";
constexpr const char* kToolWindow = "WToolCompas";

}  // namespace

// Starts at stage 0 with every arc variable at -1, which BuildContent reads as not yet drawn.
CJournalPage5::CJournalPage5() : CStandardPage(CNotebookKind::kJournal, 5) {
  SetVar("nThemeEtat", 0);
  for (const char* name : {"nCercleExtD", "nCercleExtG", "nCercleIntD", "nCercleIntG"}) SetVar(name, -1);
}

// Does nothing until the loose sheet has been laid; every window's visibility is then derived from
// the saved stage and arc variables.
void CJournalPage5::BuildContent() {
  if (EnsureShown()) return;
  if (!ScriptFlag("bCarnetPage5Et6")) return;
  const int32_t stage = Stage();
  AddPictureWidget(m_window, "SPR_ThemeFond", story::kThemeDrawingFile, "WThemeFond", true, -1);
  for (const TextWindow& t : kTexts) {
    char window[32], item[32];
    std::snprintf(window, sizeof window, "WTXT_%d", t.text);
    std::snprintf(item, sizeof item, "TXT_%d", t.text);
    AddNamedText(m_window, window, item, t.rect, Text(t.text), CColor32(0u), t.font, 0, 0, 16);
  }
  for (int32_t i = 0; i < kSymbols; ++i) {
    char window[32], item[32];
    std::snprintf(window, sizeof window, "WSigne%d", i);
    std::snprintf(item, sizeof item, "SPR_Signe%d", i);
    // A symbol is drawn only once the stage has reached the stage in its table entry.
    const bool shown = stage >= kSymbolTable[i].stage;
    m_symbols[i] = AddPictureWidget(m_window, item, kSymbolTable[i].file, window, shown, -1);
    SetFrame(m_symbols[i], 2);
    SetWindowDrawn(m_symbols[i], shown);
  }
  // The aspects entry never takes events itself; hovering the two aspect zones stands in for it at
  // stage 5.
  SetWindowEnabled(m_symbols[kAspectsSymbol], false);
  const float aspectZones[2][4] = {{295, 319, 189, 120}, {330, 285, 120, 185}};
  m_aspects[0] = AddZone(m_window, "WAspects1", aspectZones[0]);
  m_aspects[1] = AddZone(m_window, "WAspects2", aspectZones[1]);
  // The aspect zones take part from stage 4, when the pencil can draw the aspects.
  for (CWidget* zone : m_aspects) SetWindowShown(zone, stage >= 4, stage >= 4);
  m_theme = AddPictureWidget(m_window, "SPR_Theme", "SPR\\C_theme.SPR", "WTheme", false, -1);
  SetFrame(m_theme, 1);
  SetWindowDrawn(m_theme, stage >= 2);
  m_planetLines =
      AddPictureWidget(m_window, "SPR_TraitPlanetes", "SPR\\C_Traits_planetes.SPR", "WTraitPlanetes", false, -1);
  SetFrame(m_planetLines, 1);
  SetWindowDrawn(m_planetLines, stage >= 4);
  // The arcs, the compass and its two zones exist only while a circle is still being drawn; at
  // later stages these pointers stay null.
  if (stage == 0 || stage == 1) {
    for (int i = 0; i < 4; ++i) {
      m_arcs[i] = AddPictureWidget(m_window, kArcs[i].sprite, kArcs[i].file, kArcs[i].window, false, -1);
      const int32_t drawn = GetVar(kArcs[i].var);
      SetWindowDrawn(m_arcs[i], drawn >= 0);
      SetFrame(m_arcs[i], drawn);
    }
    m_compass = AddPictureWidget(m_window, "SPR_Compas", "SPR\\C_Compas.SPR", "WCompas", false, -1);
    SetWindowDrawn(m_compass, m_placed);
    // A rebuilt page at stage 1 starts the compass on the first inner-circle frame rather than
    // frame 0.
    m_compassFrame = stage == 1 ? kInnerFrames : 0;
    SetFrame(m_compass, m_compassFrame);
    const float centre[4] = {343, 337, 90, 90};
    m_centre = AddZone(m_window, "WCompasCentre", centre);
    SetWindowEnabled(m_centre, !m_placed);
    // The point zone sits at x 507 on the outer circle and at kPointAtStage1's x on the inner one.
    const float point[4] = {stage == 0 ? 507.0f : kPointAtStage1[0], 367, 30, 30};
    m_point = AddZone(m_window, "WCompasPointe", point);
    SetWindowEnabled(m_point, m_placed);
  }
  m_built = true;
}

void CJournalPage5::DestroyContent() {
  // The compass goes back to the tool box only from a page that was on
  // screen: a page reset with nothing built (every new game) must not put
  // the tool on the play screen.
  const bool shown = m_built;
  // The window pointers are cleared after the base teardown, since the windows they named belonged
  // to m_window. The compass flags are cleared too, so a rebuilt page starts unplanted.
  CStandardPage::DestroyContent();
  for (CWidget*& symbol : m_symbols) symbol = nullptr;
  for (CWidget*& arc : m_arcs) arc = nullptr;
  m_theme = m_planetLines = m_compass = m_centre = m_point = nullptr;
  m_aspects[0] = m_aspects[1] = nullptr;
  m_placed = m_tracing = false;
  // Only a page that was built gives the compass back.
  if (shown) ShowRootWindow(kToolWindow, true);
}

// Enter shows frame 3 and the symbol's remark; any other kind restores frame 2 and blanks the
// remark.
void CJournalPage5::SymbolHover(int32_t index, int32_t kind) {
  if (kind == kPageEnter) {
    SetFrame(m_symbols[index], 3);
    RemarkId(kSymbolTable[index].text);
  } else {
    SetFrame(m_symbols[index], 2);
    Remark(" ");
  }
}

// On leave, the cursor is the custom one if anything is dragged, otherwise the default. On enter,
// it is the action cursor on the centre while the compass is dragged, the rotate cursor on the
// point while nothing is dragged, and the no-action cursor otherwise.
void CJournalPage5::CompassCursor(CWidget* widget, int32_t kind) {
  if (kind == kPageLeave) {
    SetCursor(Dragging() ? "CS_CUSTOM" : "");
    return;
  }
  if (widget == m_centre && IsDragged("ToolCompas"))
    SetCursor("CS_CUSTOM_ACTION");
  else if (widget == m_point && !Dragging())
    SetCursor("CS_ROTATE");
  else
    SetCursor("CS_CUSTOM_NOACTION");
}

// Handles compass-related presses and releases; events on the compass picture itself change
// nothing here.
void CJournalPage5::CompassRule(CWidget* widget, int32_t kind) {
  CNotebookHost& host = NotebookHost();
  if (widget == m_point) {
    // A press on the point starts tracing and a release on it stops tracing; TraceStep also stops
    // it when the left button is no longer held.
    m_tracing = kind == kPageClic;
    if (m_tracing) host.SoundEvent("N_int_TracerCompas", 0);
  } else if (widget == m_centre && kind == kPageRelease && CommandNumber("IsDraggedItem", "ToolCompas") == 1) {
    host.Command("UndoDragTool", "");
    ShowRootWindow(kToolWindow, false);
    m_placed = true;
    SetWindowDrawn(m_compass, true);
    SetWindowEnabled(m_centre, false);
    SetWindowEnabled(m_point, true);
    host.SoundEvent("N_PlanterCompas", 0);
  }
}

// Called for clicks and releases on an aspect zone; it acts only while the pencil is being
// dragged. It moves the stage to 5, shows the aspects symbol in place of the two zones, and grants
// the bonus.
void CJournalPage5::PencilRule() {
  if (CommandNumber("IsDraggedItem", "ToolCrayon") != 1) return;
  SetVar("nThemeEtat", 5);
  SetWindowShown(m_symbols[kAspectsSymbol], true, false);
  for (CWidget* zone : m_aspects) SetWindowShown(zone, false, true);
  SetCursor("CS_CUSTOM");
  CNotebookHost& host = NotebookHost();
  host.Bonus("AspectsTraces");
  host.SoundEvent("N_EcrirePlume", 0);
  host.SoundEvent("N_JingleThemeAstral", 0);
}

// Hover events are handled first and always return. Clicks and releases pass on only when arg is
// 1.
void CJournalPage5::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  // Kinds outside the kPageEnter to kPageRelease range, and null widgets, are ignored.
  if (kind < kPageEnter || kind > kPageRelease || !widget) return;
  const char* name = widget->GetName();
  const bool aspect = widget == m_aspects[0] || widget == m_aspects[1];
  const bool compass = widget == m_point || widget == m_centre || widget == m_compass;
  if (kind == kPageEnter || kind == kPageLeave) {
    if (SameName(name, "WThemeFond")) {
      if (kind == kPageEnter)
        NotebookHost().Command("DisplayText", "3537 255 255 255 0");
      else
        NotebookHost().Command("ClearText", "");
      return;
    }
    if (NameStarts(name, "WSigne")) {
      for (int32_t i = 0; i < kSymbols; ++i)
        if (m_symbols[i] == widget) SymbolHover(i, kind);
      return;
    }
    if (aspect && Stage() == 5) {
      SymbolHover(kAspectsSymbol, kind);
      return;
    }
    // Before the page is built, the cursor over the page reflects whether the loose sheet can be
    // laid.
    if (widget == m_window && !m_built) {
      SheetCursor(kind, kSheet);
      return;
    }
    if (widget == m_point || widget == m_centre)
      CompassCursor(widget, kind);
    else if (aspect) {
      if (kind == kPageEnter)
        SetCursor(IsDragged("ToolCrayon") ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
      else
        SetCursor(Dragging() ? "CS_CUSTOM" : "");
    }
    return;
  }
  if (arg != 1) return;
  if (kind == kPageClic) {
    if (compass) {
      CompassRule(widget, kind);
    } else if (widget == m_window && IsDragged(kSheet)) {
      TakeSheet();
      SetScriptVar("bCarnetPage5Et6", 1.0f);
      BuildContent();
      if (m_partner) m_partner->BuildContent();
      SheetLaidSound();
    }
    return;
  }
  if (compass)
    CompassRule(widget, kind);
  else if (aspect)
    PencilRule();
}

void CJournalPage5::CloseCircles() {
  SetWindowDrawn(m_theme, true);
  for (CWidget* arc : m_arcs) SetWindowDrawn(arc, false);
  SetWindowDrawn(m_compass, false);
  m_placed = m_tracing = false;
  SetWindowEnabled(m_point, false);
  ShowRootWindow(kToolWindow, true);
}

// Keeps the tool window hidden while the compass is planted, then moves the point along the
// current circle. It turns the compass frame into arc growth and closes the circle once its two
// arcs together reach 34.
void CJournalPage5::TraceStep() {
  if (m_placed) {
    CWidget* tool = NotebookHost().FindRootWindow(kToolWindow);
    if (tool && tool->IsDrawn()) SetWindowShown(tool, false, false);
  }
  CNotebookHost& host = NotebookHost();
  if (!host.IsLeftButtonHeld()) m_tracing = false;
  const int32_t stage = Stage();
  // Only stages 0 and 1 have a circle to trace.
  if (!m_tracing || (stage != 0 && stage != 1)) return;
  CRingPointer pointer;
  // On the centre itself there is no direction: nothing moves this frame.
  if (!ReadRingPointer(kCentreX, kCentreY, pointer)) return;
  const float radius = stage == 1 ? kInnerRadius : kOuterRadius;
  FollowRing(m_window, m_point, kCentreX, kCentreY, pointer, radius);

  // Arc steps are counted from the stage's first frame, two compass frames per step.
  const int32_t base = stage == 1 ? kInnerFrames : 0;
  const int32_t frame = CompassFrame(pointer, base);
  const int32_t previous = m_compassFrame;
  m_compassFrame = frame;
  SetFrame(m_compass, frame);
  // The counter-clockwise arc is variable G and the clockwise arc is D, taken from the outer pair
  // at stage 0 and the inner pair at stage 1.
  const Arc& ccw = kArcs[stage == 1 ? 3 : 1];
  const Arc& cw = kArcs[stage == 1 ? 2 : 0];
  int32_t g = GetVar(ccw.var), d = GetVar(cw.var);
  // GrowArcs is given the current and previous step with the two extents. Any extent that comes
  // back changed is stored in its variable and shown on the arc's window below.
  GrowArcs((frame - base) / 2, (previous - base) / 2, g, d);
  for (const auto& [arc, window, extent] : {std::tuple(&ccw, m_arcs[stage == 1 ? 3 : 1], g),
                                             std::tuple(&cw, m_arcs[stage == 1 ? 2 : 0], d)}) {
    if (extent == GetVar(arc->var)) continue;
    SetVar(arc->var, extent);
    SetWindowDrawn(window, true);
    SetFrame(window, extent);
  }
  // Each circle closes when the extents sum to 34; for example, 17 and 17 are enough, while 20 and
  // 13 are not.
  if (GetVar(ccw.var) + GetVar(cw.var) < 34) return;
  // Closing the outer circle fills both outer arcs to 35, stops tracing, and puts the compass and
  // point on the inner circle. Closing the inner circle instead ends the compass phase.
  if (stage == 0) {
    SetVar("nThemeEtat", 1);
    SetVar("nCercleExtG", 35);
    SetVar("nCercleExtD", 35);
    m_tracing = false;
    m_compassFrame = kInnerFrames;
    SetFrame(m_compass, kInnerFrames);
    MoveTo(m_window, m_point, kPointAtStage1[0], kPointAtStage1[1]);
  } else {
    SetVar("nThemeEtat", 2);
    SetVar("nCercleIntG", 35);
    SetVar("nCercleIntD", 35);
    CloseCircles();
  }
}

// The two stage checks run in order, so if both of page 6's flags are already set, stage 2 becomes
// 4 in a single frame.
void CJournalPage5::Update(int32_t) {
  TraceStep();
  // Page 6's sign puzzle reveals the first twelve symbols.
  if (Stage() == 2 && ScriptFlag("bPuzzleSignesP6")) {
    SetVar("nThemeEtat", 3);
    for (int32_t i = 0; i < 12; ++i) SetWindowShown(m_symbols[i], true, true);
  }
  if (Stage() == 3 && ScriptFlag("bPuzzlePlanetesP6")) {
    SetVar("nThemeEtat", 4);
    NotebookHost().Bonus("ThemeAvecSymboles");
    for (int32_t i = 12; i < 20; ++i) SetWindowShown(m_symbols[i], true, true);
    for (CWidget* zone : m_aspects) SetWindowShown(zone, true, true);
    SetWindowDrawn(m_planetLines, true);
  }
}

// Skipping during stage 0 or 1 fills all four arcs to 35 and closes the circles. At stage 4 it
// draws the aspects. Stages 2 and 3 wait on page 6, so skipping them does nothing. The result is
// always 0.
int32_t CJournalPage5::OnCommand(const char* name, int32_t) {
  if (!SameName(name, "SkipPuzzle")) return 0;
  const int32_t stage = Stage();
  if (stage == 0 || stage == 1) {
    SetVar("nThemeEtat", 2);
    for (const Arc& arc : kArcs) SetVar(arc.var, 35);
    CloseCircles();
  } else if (stage == 4) {
    SetVar("nThemeEtat", 5);
    SetWindowDrawn(m_symbols[kAspectsSymbol], true);
  }
  return 0;
}
