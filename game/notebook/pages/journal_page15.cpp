/*
 * Runs the disc puzzle on journal page 15 once the papers' first sheet is laid in. Progress lives
 * in page variables: the stage in kStage, each arc's extent and each disc's position, so
 * BuildContent recreates the right windows after DestroyContent. Each frame Update runs TraceStep
 * while the circles are drawn and TurnStep while the discs turn. It also runs the two appearing
 * sequences, which wait on the fade variable that page 16 advances. OnEvent routes pointer events
 * to the compass, the disc grips, the stone, the validate button and the hover texts. Validate
 * checks a pair of positions and writes the letter that page 16 reveals.
 */
#include "game/notebook/pages/journal_page15.h"

#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

// The common centre of the circles and the discs, used by ReadRingPointer and FollowRing.
constexpr float kCentreX = 396.0f, kCentreY = 412.0f;
constexpr const char* kSheet = story::kPapersSheets[0];
constexpr const char* kSheetFlag = story::kPapersFlags[0];
constexpr const char* kStage = story::kDiscStage;
constexpr const char* kSignsFound = "bPapierSignesW82Notes";
constexpr const char* kFade = "nSequenceFonduCarnetP15Et16";
constexpr const char* kDecodedFlag = "bRunesDecodees";
// The circles: the extent variables in the order of the windows.
constexpr const char* kExtents[4] = {"nP15CercleExtD", "nP15CercleExtG", "nP15CercleIntD", "nP15CercleIntG"};
// An arc's extent runs from 0 to kSteps - 1. A finished radius stores both of its arcs at 35.
constexpr int32_t kSteps = 36;
constexpr int32_t kInnerFrames = 72;  // the compass opened to the inner radius
// The last frame of each disc's appearing animation.
constexpr int32_t kLatinAppeared = 62, kRunesAppeared = 57;
// Frames 0 to 25 show a disc's 26 positions and frames 26 to 51 the same positions in their second
// look. The appearing animations start at frame 52.
constexpr int32_t kSecondLook = 26;

// Whether a disc's appearing animation has reached its last frame. A disc
// whose picture is missing, or that stopped playing because the page was
// closed meanwhile, counts as appeared, so the cursor always comes back.
bool Appeared(CWidget* disc, int32_t last) {
  CSprItem* sprite = CBookPage::SpriteOf(disc);
  return !sprite || sprite->GetFrame() == last || !sprite->IsAnimating() || PlayedOut(disc);
}

bool LeftHeld() { return NotebookHost().IsLeftButtonHeld(); }

}  // namespace

CJournalPage15::CJournalPage15() : CStandardPage(CNotebookKind::kJournal, 15) {
  // A new page starts at the outer circle with every arc unstarted (-1), both discs at 0 and the
  // tomb text unwritten.
  SetVar(kStage, kOuterCircle);
  for (const char* name : {"nP15CercleExtD", "nP15CercleExtG", "nP15CercleIntD", "nP15CercleIntG"}) SetVar(name, -1);
  SetVar("nP15DisqueRunique", 0);
  SetVar("nP15DisqueLatin", 0);
  SetVar("bTexteTombe", 0);
}

int32_t CJournalPage15::DiscFrame(int32_t position, int32_t stage) const {
  // Example: position 4 shows frame 30 at kDiscs with the signs found, and frame 4 at any other
  // stage or without the signs.
  return ScriptFlag(kSignsFound) && stage == kDiscs ? position + kSecondLook : position;
}

void CJournalPage15::BuildContent() {
  if (EnsureShown()) return;
  // Without the sheet the page stays empty and m_built stays false.
  if (!ScriptFlag(kSheetFlag)) return;
  const int32_t stage = GetVar(kStage);
  const bool signs = ScriptFlag(kSignsFound);
  // If the signs are found while the stage is still the inner circle, the Latin disc waits for
  // page 16's fade to reach 5 before it appears.
  if (signs && stage == kInnerCircle) m_latinSequence = kWaitFade;
  // A fade of 3 arms the rune disc's sequence, which then waits for the fade to reach 5.
  if (ScriptVar(kFade) == 3.0f) m_runeSequence = kStart;

  m_sheet = AddPictureWidget(m_window, story::kPapersSprites[0], story::kPapersFiles[0], story::kPapersWindows[0],
                             false, -1);
  SetWindowDrawn(m_sheet, true);
  const float erased[4] = {225, 105, 325, 150};
  m_erased = AddZone(m_window, "WTexteEfface", erased);
  // The stone zone is only created while the tomb text is unwritten.
  if (GetVar("bTexteTombe") == 0) {
    const float stone[4] = {235, 70, 75, 65};
    m_stone = AddZone(m_window, "WPetitePierre", stone);
  }
  m_tombText = AddPictureWidget(m_window, "SPR_TexteTombe", "SPR\\C_15_tombe.SPR", "WTexteTombe", false, -1);
  SetWindowShown(m_tombText, GetVar("bTexteTombe") == 1, GetVar("bTexteTombe") == 1);

  m_latin.picture =
      AddPictureWidget(m_window, "SPR_DisqueLatin", "SPR\\C_15_disque_latin.SPR", "WDisqueLatin", false, 66);
  StillAt(m_latin.picture, DiscFrame(GetVar(m_latin.var), stage));
  // A disc stays undrawn while its appearing sequence runs; the sequence draws it itself.
  SetWindowDrawn(m_latin.picture, stage >= kDiscs && m_latinSequence == kIdle);
  m_runes.picture =
      AddPictureWidget(m_window, "SPR_DisqueRunes", "SPR\\C_15_disque_runes.SPR", "WDisqueRunes", false, 66);
  StillAt(m_runes.picture, DiscFrame(GetVar(m_runes.var), stage));
  SetWindowDrawn(m_runes.picture, signs && m_runeSequence == kIdle);

  // From kDecoded on, the validate button and the grips are not created, so those pointers stay
  // null.
  if (stage < kDecoded) {
    m_validate = AddPictureWidget(m_window, "SPR_BoutonValider", "SPR\\C_15_bouton.SPR", "WBoutonValider", false, -1);
    // The button shows only when both discs are in play: the signs are found and the stage is
    // kDiscs.
    SetWindowShown(m_validate, signs && stage == kDiscs, signs && stage == kDiscs);
    const float latinGrip[4] = {381, 275, 30, 30}, runeGrip[4] = {381, 305, 30, 30};
    m_latin.grip = AddZone(m_window, "WZoneDisqueLatin", latinGrip);
    SetWindowShown(m_latin.grip, stage == kDiscs && m_latinSequence == kIdle,
                   stage == kDiscs && m_latinSequence == kIdle);
    m_runes.grip = AddZone(m_window, "WZoneDisqueRunique", runeGrip);
    SetWindowShown(m_runes.grip, signs && m_runeSequence == kIdle, signs && m_runeSequence == kIdle);
  }
  // The circles and the compass only exist before the discs stage.
  if (stage < kDiscs) {
    static const char* const names[4][3] = {
        {"WCercleExtD", "SPR_CercleExtD", "SPR\\C_15_cercle_ext_D.SPR"},
        {"WCercleExtG", "SPR_CercleExtG", "SPR\\C_15_cercle_ext_G.SPR"},
        {"WCercleIntD", "SPR_CercleIntD", "SPR\\C_15_cercle_int_D.SPR"},
        {"WCercleIntG", "SPR_CercleIntG", "SPR\\C_15_cercle_int_G.SPR"},
    };
    // The circle window is centred on the ring centre: 254 + 284/2 = 396 and 270 + 284/2 = 412.
    // The compass centre zone is centred the same way: 351 + 45 and 367 + 45.
    const float circle[4] = {254, 270, 284, 284};
    for (int32_t i = 0; i < 4; ++i) {
      m_circles[i] = AddSpriteWindow(m_window, names[i][0], names[i][1], names[i][2], -1, circle, 16, true);
      const int32_t extent = GetVar(kExtents[i]);
      // An extent of -1 means the arc is not started and stays undrawn; otherwise the extent is
      // its frame.
      SetWindowDrawn(m_circles[i], extent >= 0);
      if (extent >= 0) SetFrame(m_circles[i], extent);
    }
    const float compass[4] = {246, 272, 300, 280}, centre[4] = {351, 367, 90, 90};
    // The tip zone sits on the ring being traced: 515 + 15 - 396 = 134 for the outer radius and
    // 487 + 15 - 396 = 106 for the inner one, matching the radii in TraceStep.
    const float tip[4] = {stage == kOuterCircle ? 515.0f : 487.0f, 397, 30, 30};
    m_compass = AddSpriteWindow(m_window, "WCompas", "SPR_Compas", "SPR\\C_15_compas.SPR", -1, compass, 16, true);
    // DestroyContent clears m_compassPlaced, so a rebuilt page is again waiting for the compass on
    // its centre zone.
    SetWindowDrawn(m_compass, m_compassPlaced);
    // This frame is only a start value; TraceStep sets the frame from the pointer.
    m_compassFrame = stage == kInnerCircle ? kInnerFrames : 0;
    SetFrame(m_compass, m_compassFrame);
    m_compassCentre = AddZone(m_window, "WCompasCentre", centre);
    SetWindowEnabled(m_compassCentre, !m_compassPlaced);
    m_compassTip = AddZone(m_window, "WCompasPointe", tip);
    SetWindowEnabled(m_compassTip, m_compassPlaced);
  }
  m_built = true;
}

void CJournalPage15::DestroyContent() {
  // Without a page window there is nothing to release, so a second call, such as the destructor's,
  // does nothing.
  if (!m_window) return;
  CStandardPage::DestroyContent();
  m_sheet = m_erased = m_stone = m_tombText = m_validate = m_compass = m_compassCentre = m_compassTip = nullptr;
  for (CWidget*& circle : m_circles) circle = nullptr;
  for (Disc* disc : {&m_latin, &m_runes}) {
    disc->picture = disc->grip = nullptr;
    disc->turning = false;
    disc->last = -1;
  }
  m_compassPlaced = m_tracing = false;
  // The compass tool comes back to the root window whether or not it was placed.
  ShowRootWindow("WToolCompas", true);
}

// ---- Per frame --------------------------------------------------------------

void CJournalPage15::Update(int32_t) {
  // The stage is passed by reference, so when a step advances it the rune check below sees the new
  // value in the same frame.
  int32_t stage = GetVar(kStage);
  if (stage < kDiscs) {
    TraceStep(stage);
  } else if (stage == kDiscs) {
    // The decoded flag is set by page 16 when its text is complete; DecodedStep then ends the
    // puzzle.
    if (ScriptFlag(kDecodedFlag))
      DecodedStep(stage);
    else
      TurnStep(m_latin, stage);
  }
  // The rune disc turns whenever its grip is drawn. BuildContent allows that as soon as the signs
  // are found, even before the discs stage.
  if (m_runes.grip && m_runes.grip->IsDrawn() && stage < kDecoded) TurnStep(m_runes, stage);
  // RuneSequence handles kIdle itself. LatinSequence is only entered while a sequence is running.
  if (m_latinSequence > kIdle) LatinSequence();
  RuneSequence();
}

void CJournalPage15::TraceStep(int32_t& stage) {
  CWidget* tool = NotebookHost().FindRootWindow("WToolCompas");
  // Once the compass is placed, its tool window is hidden the first time it is seen drawn.
  if (m_compassPlaced && tool && tool->IsDrawn()) ShowRootWindow("WToolCompas", false);
  // Releasing the left button anywhere stops tracing, not only over the tip.
  if (!LeftHeld()) m_tracing = false;
  if (!m_tracing) return;
  CRingPointer p;
  // If there is no pointer reading this frame, nothing moves.
  if (!ReadRingPointer(kCentreX, kCentreY, p)) return;
  const bool inner = stage == kInnerCircle;
  FollowRing(m_window, m_compassTip, kCentreX, kCentreY, p, inner ? 106.0f : 134.0f);

  const int32_t base = inner ? kInnerFrames : 0;
  const int32_t frame = CompassFrame(p, base);
  const int32_t previous = m_compassFrame;
  m_compassFrame = frame;
  SetFrame(m_compass, frame);
  // Each radius has two arcs, indexed as in kExtents. The outer radius uses 0 (D) and 1 (G), the
  // inner one 2 (D) and 3 (G).
  const int32_t clockwise = inner ? 2 : 0, counter = inner ? 3 : 1;
  int32_t g = GetVar(kExtents[counter]), d = GetVar(kExtents[clockwise]);
  // An arc step is half a compass frame counted from the radius's first frame: inner frame 90
  // gives (90 - 72) / 2 = 9. GrowArcs updates g and d from the previous step to this one.
  GrowArcs((frame - base) / 2, (previous - base) / 2, g, d);
  for (const int32_t arc : {counter, clockwise}) {
    const int32_t extent = arc == counter ? g : d;
    // Only an arc whose extent changed is stored, drawn and set to its new frame.
    if (extent == GetVar(kExtents[arc])) continue;
    SetVar(kExtents[arc], extent);
    SetWindowDrawn(m_circles[arc], true);
    SetFrame(m_circles[arc], extent);
  }
  // A circle counts as drawn once its two arcs together reach 34 steps, for example 20 and 14.
  if (g + d < 34) return;

  // Finishing the outer circle stores both outer arcs full and moves the compass and its tip to
  // the inner ring. Tracing also stops, so the player must press again.
  if (stage == kOuterCircle) {
    stage = kInnerCircle;
    SetVar(kStage, stage);
    SetVar("nP15CercleExtG", kSteps - 1);
    SetVar("nP15CercleExtD", kSteps - 1);
    m_tracing = false;
    m_compassFrame = kInnerFrames;
    SetFrame(m_compass, kInnerFrames);
    MoveTo(m_window, m_compassTip, 487, 397);
    // Only when the signs are already found does the same frame go on to close the circles;
    // otherwise the inner circle must still be drawn.
    if (!ScriptFlag(kSignsFound)) return;
  }
  CloseCircles(stage);
}

void CJournalPage15::CloseCircles(int32_t& stage) {
  // Closing the circles starts the Latin disc's appearing sequence and sets bP16Latin, which page
  // 16's Update uses to show its alphabets.
  stage = kDiscs;
  SetVar(kStage, stage);
  SetVar("nP15CercleIntG", kSteps - 1);
  SetVar("nP15CercleIntD", kSteps - 1);
  SetScriptVar("bP16Latin", 1.0f);
  m_latinSequence = kStart;
  // The circles and the compass are hidden here; from kDiscs on, BuildContent no longer creates
  // them.
  for (CWidget* circle : m_circles) SetWindowDrawn(circle, false);
  m_compassPlaced = m_tracing = false;
  SetWindowDrawn(m_compass, false);
  SetWindowEnabled(m_compassTip, false);
  ShowRootWindow("WToolCompas", true);
}

void CJournalPage15::TurnStep(Disc& disc, int32_t stage) {
  CRingPointer p;
  const bool pointer = ReadRingPointer(kCentreX, kCentreY, p);
  // The grip follows the pointer on the disc's ring even when the disc is not turning.
  if (pointer) FollowRing(m_window, disc.grip, kCentreX, kCentreY, p, disc.radius);
  if (!LeftHeld()) {
    if (disc.turning) SetCursor("");
    disc.turning = false;
  }
  // Setting last to -1 makes the next press take its first reading only as a reference, so the
  // disc does not jump to the pointer.
  if (!disc.turning) {
    disc.last = -1;
    return;
  }
  if (!pointer) return;
  // Rounds the angle to a step of 14.4 degrees. For example, 100 degrees gives int(6.94 + 0.5) =
  // 7, so w = 6 - 7 + 26 = 25.
  const int32_t k = int32_t(p.theta * 25.0 / 360.0 + 0.5);
  int32_t w = 6 - k;
  if (w < 0) w += 26;
  if (disc.last == -1) {
    disc.last = w;
    return;
  }
  // The disc moves by the change in w since the last frame. One wrap corrects the sum, since the
  // position holds 0 to 25 and w - last lies in -25 to 25. Example: position 1, last 25 and w 0
  // give 1 - 25 = -24, which wraps to 2.
  int32_t position = GetVar(disc.var) + (w - disc.last);
  if (position < 0) position += 26;
  if (position > 25) position -= 26;
  disc.last = w;
  SetVar(disc.var, position);
  SetFrame(disc.picture, DiscFrame(position, stage));
}

void CJournalPage15::DecodedStep(int32_t& stage) {
  // The stage is set through the reference, so Update skips the rune TurnStep on this frame.
  stage = kDecoded;
  SetVar(kStage, stage);
  m_latin.turning = m_runes.turning = false;
  for (CWidget* window : {m_validate, m_runes.grip, m_latin.grip}) SetWindowShown(window, false, false);
  // Both discs go back to their first-look frames, without the second-look offset.
  SetFrame(m_latin.picture, GetVar(m_latin.var));
  SetFrame(m_runes.picture, GetVar(m_runes.var));
}

// The appearing sequences wait on the disc's animation.
void CJournalPage15::LatinSequence() {
  switch (m_latinSequence) {
    case kWaitFade:
      // This waits for page 16's fade to reach 5, then sets the stage to kDiscs here, since
      // CloseCircles was not reached.
      if (ScriptVar(kFade) != 5.0f) return;
      m_latinSequence = kStart;
      SetVar(kStage, kDiscs);
      SetScriptVar("bP16Latin", 1.0f);
      // Falls through so the animation starts on the same frame.
      [[fallthrough]];
    case kStart:
      m_latinSequence = kWait;
      // The cursor stays hidden until kSettle.
      ShowMouseCursor(false);
      // Plays the appearing animation once from frame 52; Appeared ends the wait at frame 62.
      PlayOnce(m_latin.picture, 52);
      SetWindowDrawn(m_latin.picture, true);
      SetWindowShown(m_latin.grip, true, true);
      return;
    case kWait:
      if (Appeared(m_latin.picture, kLatinAppeared)) m_latinSequence = kSettle;
      return;
    case kSettle: {
      // Leaves the disc still at its stored position. With the signs found, it then shows both
      // discs in their second look and shows the validate button.
      m_latinSequence = kIdle;
      ShowMouseCursor(true);
      StillAt(m_latin.picture, GetVar(m_latin.var));
      if (!ScriptFlag(kSignsFound)) return;
      SetWindowShown(m_validate, true, true);
      SetFrame(m_latin.picture, GetVar(m_latin.var) + kSecondLook);
      SetFrame(m_runes.picture, GetVar(m_runes.var) + kSecondLook);
      return;
    }
    default: return;
  }
}

void CJournalPage15::RuneSequence() {
  switch (m_runeSequence) {
    case kStart:
      // Unlike the Latin disc, the rune disc leaves the mouse cursor shown while it appears.
      if (ScriptVar(kFade) != 5.0f) return;
      m_runeSequence = kWait;
      PlayOnce(m_runes.picture, 52);
      SetWindowDrawn(m_runes.picture, true);
      SetWindowShown(m_runes.grip, true, true);
      return;
    case kWait:
      if (Appeared(m_runes.picture, kRunesAppeared)) m_runeSequence = kSettle;
      return;
    case kSettle:
      m_runeSequence = kIdle;
      StillAt(m_runes.picture, GetVar(m_runes.var));
      return;
    default: return;
  }
}

// ---- Pointer ----------------------------------------------------------------

void CJournalPage15::Validate() {
  const int32_t r = GetVar(m_runes.var), l = GetVar(m_latin.var);
  CNotebookHost& host = NotebookHost();
  // A pair is right when the Latin position is nine times the rune position modulo 26: rune 3
  // needs Latin 27 % 26 = 1. The piece to reveal is (26 - l) % 26 + 1, here 26; Latin 0 gives
  // piece 1, so the value always lies in 1 to 26.
  if (l == (9 * r) % 26) {
    SetScriptVar("nP16LettreRevelee", float((26 - l) % 26 + 1));
    host.SoundEvent("N_CombinaisonExacte", 0);
    return;
  }
  // A run of wrong tries lasts while at least one disc keeps its value from the run's first wrong
  // pair; changing both discs starts a new run. With pairs given as (rune, Latin), (1,2), (1,5)
  // and (1,7) count 1, 2 and 3, then (4,7) starts again at 1.
  if (m_wrongTries > 0) {
    if (r != m_wrongRune) m_wrongRune = -1;
    if (l != m_wrongLatin) m_wrongLatin = -1;
    m_wrongTries = m_wrongRune == -1 && m_wrongLatin == -1 ? 0 : m_wrongTries + 1;
  }
  if (m_wrongTries == 0) {
    m_wrongTries = 1;
    m_wrongRune = r;
    m_wrongLatin = l;
  }
  // From the third wrong try of a run on, the voice line plays instead of the wrong sound.
  if (m_wrongTries > 2)
    host.StartVoixOffCharacter(3603, kPlayerSpeaker);
  else
    host.SoundEvent("N_CombinaisonFausse", 0);
}

void CJournalPage15::PlaceCompass() {
  // Placing the compass ends the tool drag; from then on the tip takes the press that starts
  // tracing.
  SendCommand("UndoDragTool");
  ShowRootWindow("WToolCompas", false);
  m_compassPlaced = true;
  SetWindowDrawn(m_compass, true);
  SetWindowEnabled(m_compassCentre, false);
  SetWindowEnabled(m_compassTip, true);
}

void CJournalPage15::CompassEvent(CWidget* widget, int32_t kind, int32_t arg) {
  const bool dragging = Dragging();
  if (kind == kPageEnter) {
    // The centre zone only accepts the compass tool being dragged. The tip offers rotation when
    // nothing is dragged.
    if (widget == m_compassCentre && CommandNumber("IsDraggedItem", "ToolCompas") == 1)
      SetCursor("CS_CUSTOM_ACTION");
    else if (widget == m_compassTip && !dragging)
      SetCursor("CS_ROTATE");
    else if (widget == m_compassCentre || widget == m_compassTip)
      SetCursor("CS_CUSTOM_NOACTION");
  } else if (kind == kPageLeave) {
    if (widget == m_compassCentre || widget == m_compassTip) SetCursor(dragging ? "CS_CUSTOM" : "");
  } else if (arg == 1 && kind == kPageRelease && widget == m_compassCentre) {
    // The compass is placed on release over its centre zone, not on click.
    if (CommandNumber("IsDraggedItem", "ToolCompas") == 1) PlaceCompass();
  } else if (arg == 1 && widget == m_compassTip) {
    // Any other left-button event on the tip stops tracing. TraceStep also stops it when the
    // button is up.
    m_tracing = kind == kPageClic;
    if (m_tracing) NotebookHost().SoundEvent("N_int_TracerCompas", 0);
  }
}

void CJournalPage15::GripEvent(Disc& disc, int32_t kind, int32_t arg) {
  const bool dragging = Dragging();
  switch (kind) {
    case kPageEnter: SetCursor(dragging ? "CS_CUSTOM_NOACTION" : "CS_ROTATE"); break;
    case kPageLeave:
      if (dragging)
        SetCursor("CS_CUSTOM");
      else if (!m_latin.turning && !m_runes.turning)
        SetCursor("");
      break;
    case kPageClic:
      if (arg != 1 || dragging) break;
      disc.turning = true;
      // The rune disc plays N_CercleExt and the Latin disc plays N_CercleInt.
      NotebookHost().SoundEvent(&disc == &m_runes ? "N_CercleExt" : "N_CercleInt", 0);
      break;
    case kPageRelease:
      if (arg == 1) disc.turning = false;
      break;
    default: break;
  }
}

void CJournalPage15::StoneEvent(int32_t kind, int32_t arg) {
  const std::string dragged = NotebookHost().GetDraggedItemName();
  const bool turned = GetVar("bPetitePierreRetourne") == 1;
  const bool pencil = dragged == "ToolCrayon";
  if (kind == kPageEnter) {
    // With nothing dragged, the action cursor shows only while the stone is unturned. With an item
    // dragged, it shows only for the pencil.
    if (dragged.empty())
      SetCursor(turned ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM_ACTION");
    else
      SetCursor(pencil ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
  } else if (kind == kPageLeave) {
    SetCursor(dragged.empty() ? "" : "CS_CUSTOM");
  } else if (kind == kPageRelease && arg == 1) {
    // Writing needs both the pencil and a turned stone. It stores bTexteTombe, which makes
    // BuildContent skip the stone zone and show the text.
    if (pencil && turned) {
      SetCursor("CS_CUSTOM");
      SetVar("bTexteTombe", 1);
      SetWindowShown(m_stone, false, false);
      SetWindowShown(m_tombText, true, true);
      NotebookHost().SoundEvent("N_EcrirePlume", 0);
    } else if ((pencil || dragged.empty()) && !turned) {
      NotebookHost().StartVoixOffCharacter(2799, kPlayerSpeaker);
    }
  }
}

void CJournalPage15::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  // Only event kinds from kPageEnter to kPageRelease pass, and clicks and releases only for button
  // 1.
  if (!widget || !m_window || kind < kPageEnter || kind > kPageRelease) return;
  if ((kind == kPageClic || kind == kPageRelease) && arg != 1) return;
  if (widget == m_window) {
    // The sheet is only taken by a click on the page window itself while the sheet is dragged.
    if (kind == kPageClic && SameName(widget->GetName(), "WC_JournalPage15") && IsDragged(kSheet)) {
      TakeSheet();
      SetScriptVar("bCarnetPage15Et16", 1.0f);
      SetScriptVar(kSheetFlag, 1.0f);
      BuildContent();
      // Page 16 is shown beside this one: it takes the sheet's text now,
      // not only the next time the spread opens.
      if (m_partner) {
        m_partner->SetEnabled(true);
        m_partner->BuildContent();
      }
      SheetLaidSound();
    } else if ((kind == kPageEnter || kind == kPageLeave) && !m_built) {
      // Once the page is built, the page window no longer sets the sheet cursor.
      notebook::SheetCursor(kind, kSheet);
    }
    return;
  }
  // Every window whose name starts with WCompas, such as the compass centre and tip zones, goes to
  // CompassEvent.
  if (NameStarts(widget->GetName(), "WCompas")) return CompassEvent(widget, kind, arg);
  if (widget == m_latin.grip) return GripEvent(m_latin, kind, arg);
  if (widget == m_runes.grip) return GripEvent(m_runes, kind, arg);
  if (widget == m_stone) return StoneEvent(kind, arg);
  if (widget == m_validate) {
    // Frame 1 shows the button hovered and frame 0 at rest; the pair is checked on release.
    if (kind == kPageEnter || kind == kPageLeave) SetFrame(widget, kind == kPageEnter ? 1 : 0);
    if (kind == kPageRelease) Validate();
  } else if (widget == m_erased || widget == m_tombText) {
    // Each hover text shows while the pointer is over its zone and is cleared when the pointer
    // leaves.
    if (kind == kPageEnter) SendCommand("DisplayText", widget == m_erased ? "2801 255 255 255 0" : "2800 255 255 255 0");
    if (kind == kPageLeave) SendCommand("ClearText");
  }
}
