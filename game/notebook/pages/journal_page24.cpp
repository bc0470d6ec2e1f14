/*
 * Runs the page 24 puzzle in three stages kept in page variables. Once the Velmarine sheet is laid
 * and the condition holds, a digits animation appears. The player then underlines verse letters
 * with the pencil tool, and after the right nine, letter buttons fill the answer boxes.
 * RefreshPuzzle sets every window from those variables and m_underlined, and schedules a wipe
 * after a wrong set; Update carries it out once m_wait passes. Update also steps a fade sequence
 * that ends by sending QuitAtelier.
 */
#include "game/notebook/pages/journal_page24.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "engine/base/log.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/record_fields.h"

namespace {

using namespace notebook;

constexpr const char* kSheet = "Velmarine";
constexpr const char* kSheetFlag = "bVelmarineDansJournal";
constexpr const char* kSolvedFlag = "bPuzzlePentacleReussi";
// Script variable stepped by FadeStep from 3 up to 10.
constexpr const char* kFade = "nSequenceFonduCarnetP23Et24";
// Page variable counting the written answer boxes, from 0 to kBoxes.
constexpr const char* kCursor = "nP24_CurseurSoluce";
constexpr const char* kDigitsShown = "nP24_ChiffresApparus";
constexpr const char* kUnderlined = "nP24_SoulignageReussi";

// The verse's four lines: first letter, y, height, then x and width of
// each letter.
struct Line {
  int32_t first, y, height;
  int32_t xw[35][2];
};
constexpr Line kVerse[4] = {
    {0, 202, 17, {{607, 7}, {615, 7}, {623, 7}, {631, 7}, {639, 7}, {647, 7}, {655, 7}, {670, 8}, {679, 5},
                  {685, 8}, {694, 5}, {700, 7}, {708, 8}, {717, 7}, {725, 6}, {740, 7}, {748, 6}, {764, 10},
                  {775, 9}, {785, 8}, {801, 5}, {807, 8}, {816, 8}, {825, 8}, {834, 9}, {844, 7}, {860, 7},
                  {868, 9}, {878, 6}, {885, 7}, {893, 9}, {903, 9}, {913, 8}, {922, 7}, {930, 6}}},
    {35, 227, 16, {{622, 7}, {630, 8}, {647, 7}, {655, 6}, {662, 7}, {670, 6}, {677, 7}, {685, 8}, {694, 6},
                   {708, 8}, {717, 7}, {725, 8}, {734, 11}, {746, 10}, {757, 8}, {774, 7}, {789, 6}, {796, 8},
                   {805, 7}, {821, 8}, {830, 8}, {839, 9}, {857, 8}, {866, 7}, {874, 7}, {882, 9}, {892, 6},
                   {899, 6}, {906, 7}, {914, 9}}},
    {65, 251, 16, {{609, 9}, {619, 9}, {629, 7}, {637, 9}, {647, 5}, {653, 8}, {669, 8}, {678, 8}, {695, 6},
                   {702, 8}, {711, 8}, {720, 9}, {730, 9}, {740, 8}, {757, 8}, {766, 8}, {775, 9}, {785, 8},
                   {801, 9}, {811, 8}, {820, 11}, {832, 10}, {843, 8}, {860, 7}, {875, 8}, {884, 9}, {894, 8},
                   {903, 9}, {913, 8}, {922, 8}}},
    {95, 275, 16, {{628, 11}, {640, 8}, {649, 6}, {656, 6}, {663, 8}, {672, 9}, {682, 6}, {696, 10}, {707, 9},
                   {717, 9}, {727, 8}, {736, 6}, {743, 8}, {752, 6}, {766, 7}, {774, 9}, {784, 7}, {792, 9},
                   {802, 6}, {809, 6}, {823, 6}, {830, 8}, {839, 5}, {845, 7}, {853, 8}, {869, 8}, {878, 8},
                   {887, 7}, {895, 7}, {903, 8}}},
};

void LetterRect(int32_t j, float out[4]) {
  int32_t line = 3;
  while (line > 0 && j < kVerse[line].first) --line;
  const Line& l = kVerse[line];
  const int32_t* xw = l.xw[j - l.first];
  out[0] = float(xw[0]), out[1] = float(l.y), out[2] = float(xw[1]), out[3] = float(l.height);
}

// Letter indices of the nine right underlines, in ascending order.
constexpr int32_t kSolution[9] = {1, 8, 17, 36, 39, 78, 88, 100, 116};
// LetterCode values the nine boxes must hold, box 1 first. For example, box 1 needs 1 (the M
// button), and boxes 4, 6 and 9 need 4 (an E).
constexpr int32_t kWord[9] = {1, 2, 3, 4, 5, 4, 6, 7, 4};

bool IsSolutionLetter(int32_t j) {
  for (int32_t s : kSolution)
    if (s == j) return true;
  return false;
}

// A dash picture, shown after the underline stage once both letter a and letter b are underlined.
struct Dash {
  const char* window;
  const char* sprite;
  const char* file;
  int32_t a, b;
};
constexpr Dash kDashes[5] = {
    {"WTiretL1_1", "SPR_TiretL1_1", "SPR\\C_24_L1_1tiret.SPR", 1, 8},
    {"WTiretL1_2", "SPR_TiretL1_2", "SPR\\C_24_L1_2tiret.SPR", 8, 17},
    {"WTiretL2", "SPR_TiretL2", "SPR\\C_24_L2tiret.SPR", 36, 39},
    {"WTiretL3", "SPR_TiretL3", "SPR\\C_24_L3tiret.SPR", 78, 88},
    {"WTiretL4", "SPR_TiretL4", "SPR\\C_24_L4tiret.SPR", 100, 116},
};

// The N button shares the D button's window name: the page tells its
// windows apart by reference.
struct Button {
  const char* window;
  const char* sprite;
  const char* file;
  float rect[4];
  char letter;
};
constexpr Button kButtonTable[CJournalPage24::kButtons] = {
    {"W24_L", "SPR_C_24_L", "SPR\\C_24_L.SPR", {850, 320, 15, 30}, 'L'},
    {"W24_I", "SPR_C_24_I", "SPR\\C_24_I.SPR", {870, 320, 15, 30}, 'I'},
    {"W24_M", "SPR_C_24_M", "SPR\\C_24_M.SPR", {895, 320, 15, 30}, 'M'},
    {"W24_A", "SPR_C_24_A", "SPR\\C_24_A.SPR", {872, 355, 15, 30}, 'A'},
    {"W24_1E", "SPR_C_24_1E", "SPR\\C_24_1E.SPR", {898, 355, 15, 30}, 'E'},
    {"W24_2E", "SPR_C_24_2E", "SPR\\C_24_2E.SPR", {875, 390, 15, 30}, 'E'},
    {"W24_D", "SPR_C_24_D", "SPR\\C_24_D.SPR", {900, 390, 15, 30}, 'D'},
    {"W24_D", "SPR_C_24_N", "SPR\\C_24_N.SPR", {874, 430, 15, 30}, 'N'},
    {"W24_3E", "SPR_C_24_3E", "SPR\\C_24_3E.SPR", {898, 428, 15, 30}, 'E'},
};

// A code minus one is the box frame; an unlisted letter gives 0, which leaves its box empty.
int32_t LetterCode(char letter) {
  switch (letter) {
    case 'M': return 1;
    case 'A': return 2;
    case 'D': return 3;
    case 'E': return 4;
    case 'L': return 5;
    case 'I': return 6;
    case 'N': return 7;
    default: return 0;
  }
}

// Page variable of a one-based box; for example, box 3 gives nP24_SoluceLettre3.
std::string BoxVar(int32_t box) { return "nP24_SoluceLettre" + std::to_string(box); }

}  // namespace

CJournalPage24::CJournalPage24() : CStandardPage(CNotebookKind::kJournal, 24) {
  for (int32_t box = 1; box <= kBoxes; ++box) SetVar(BoxVar(box), 0);
  SetVar(kCursor, 0);
  SetVar(kDigitsShown, 0);
  for (int32_t& flag : m_underlined) flag = 0;
  SetVar(kUnderlined, 0);
}

void CJournalPage24::OnPageWidgetMade() { PlaceBackgroundAtOrigin(m_window); }

void CJournalPage24::Reset() {
  CStandardPage::Reset();
  for (int32_t& flag : m_underlined) flag = 0;
}

void CJournalPage24::BuildContent() {
  if (EnsureShown()) return;
  // Nothing is built until the sheet is laid; DropSheet sets the flag and then calls this again.
  if (!ScriptFlag(kSheetFlag)) return;
  m_built = true;
  m_sheet = AddPictureWidget(m_window, "SPR_Velmarine", "SPR\\C_24_prophetie.SPR", "WVelmarine", false, -1);
  SetWindowShown(m_sheet, true, false);

  const float digits[4] = {610, 317, 109, 134};
  m_digits = AddSpriteWindow(m_window, "WChiffres", "SPR_Chiffres", "SPR\\C_24_chiffres.SPR", 250, digits, 16, false);
  StillAt(m_digits, 0);
  // The digits start hidden at frame 0; the RefreshPuzzle call at the end shows them on their last
  // frame if they were already revealed.
  SetItemVisible(m_digits, false);

  for (int32_t i = 0; i < kButtons; ++i) {
    const Button& b = kButtonTable[i];
    m_buttons[i] = AddSpriteWindow(m_window, b.window, b.sprite, b.file, -1, b.rect, 16, false);
    SetWindowEnabled(m_buttons[i], true);
    SetItemVisible(m_buttons[i], false);
  }
  for (int32_t i = 0; i < 5; ++i) {
    m_dashes[i] = AddPictureWidget(m_window, kDashes[i].sprite, kDashes[i].file, kDashes[i].window, false, -1);
    SetItemVisible(m_dashes[i], false);
  }
  m_blanks = AddPictureWidget(m_window, "SPR_SoluceVide", "SPR\\C_24_soluce_vide.SPR", "WSoluceVide", false, -1);
  SetItemVisible(m_blanks, false);
  for (int32_t i = 0; i < kBoxes; ++i) {
    char sprite[32], window[32];
    std::snprintf(sprite, sizeof sprite, "SPR_SoluceLettre_%d", i + 1);
    std::snprintf(window, sizeof window, "WSoluceLettre_%d", i + 1);
    // Boxes sit 25 apart starting at x 667; for example, the third box (i = 2) is at x 717.
    const float box[4] = {667.0f + 25.0f * float(i), 459, 16, 22};
    m_boxes[i] = AddSpriteWindow(m_window, window, sprite, "SPR\\C_24_1lettre.SPR", -1, box, 16, false);
    SetItemVisible(m_boxes[i], false);
  }

  m_underlineTemplate = new CSprItem();
  // If the template cannot be created it is dropped, and the underline windows get no sprite.
  if (!m_underlineTemplate->Create("SprSouligne", "SPR\\C_24_tiret_centered.SPR", -1, 0.0f, 0.0f, 1024, 768, true,
                                   false)) {
    delete m_underlineTemplate;
    m_underlineTemplate = nullptr;
  }
  for (int32_t j = 0; j < kLetters; ++j) {
    float rect[4];
    LetterRect(j, rect);
    char name[32];
    std::snprintf(name, sizeof name, "WLP_%d", j);
    m_letters[j] = AddZone(m_window, name, rect);
    // The underline mark sits just below the letter with height 4; for example, letter 40 gives
    // {670, 243, 6, 4}.
    const float mark[4] = {rect[0], rect[1] + rect[3], rect[2], 4};
    std::snprintf(name, sizeof name, "WSouligne_%d", j);
    m_underlines[j] = AddZone(m_window, name, mark);
    m_underlines[j]->Enable(false);
    std::snprintf(name, sizeof name, "SprSouligne_%d", j);
    if (CSprItem* clone = m_underlineTemplate ? m_underlineTemplate->Clone(name, 0.0f, 0.0f) : nullptr)
      m_underlines[j]->SetItem(clone, 0, true);
    m_underlines[j]->SetDrawn(false);
  }
  // Every window was created hidden, so this brings them in line with the stored state.
  RefreshPuzzle();
}

void CJournalPage24::DestroyContent() {
  CStandardPage::DestroyContent();  // the clones go with their windows, before the template
  m_sheet = m_digits = m_blanks = nullptr;
  for (CWidget*& w : m_letters) w = nullptr;
  for (CWidget*& w : m_underlines) w = nullptr;
  for (CWidget*& w : m_dashes) w = nullptr;
  for (CWidget*& w : m_buttons) w = nullptr;
  for (CWidget*& w : m_boxes) w = nullptr;
  delete m_underlineTemplate;
  m_underlineTemplate = nullptr;
}

void CJournalPage24::RefreshPuzzle() {
  const int32_t digitsShown = GetVar(kDigitsShown);
  if (CSprItem* digits = SpriteOf(m_digits)) {
    digits->Animate(false);
    // A revealed animation jumps straight to its last frame instead of replaying; an unrevealed
    // one goes back to frame 0 and is hidden.
    if (digitsShown == 1 && digits->GetFrameCount() > 0) digits->SetFrame(digits->GetFrameCount() - 1);
    if (digitsShown != 1) SetFrame(m_digits, 0);
    digits->SetVisible(digitsShown == 1);
  }

  // Only the first nine underlined letters in index order are checked against kSolution. For
  // example, eight solution letters plus one other gives count 9 and right 8, which schedules a
  // wipe of the underlines.
  int32_t count = 0, right = 0;
  for (int32_t j = 0; j < kLetters; ++j) {
    if (!m_underlined[j]) continue;
    if (++count <= 9 && IsSolutionLetter(j)) ++right;
  }
  if (count >= 9) {
    if (right == 9) {
      SetVar(kUnderlined, 1);
    } else {
      LogMessage("RESET SOULIGNE\n");
      // Update clears the underlines after m_wait passes, and the mouse cursor stays hidden until
      // then.
      m_resetPending = true;
      ShowMouseCursor(false);
    }
  }
  const bool underlined = GetVar(kUnderlined) == 1;
  // Underlining is open only after the digits are revealed and before the underline stage is done.
  const bool underlining = GetVar(kUnderlined) == 0 && digitsShown == 1;
  for (int32_t j = 0; j < kLetters; ++j) {
    SetWindowDrawn(m_underlines[j], m_underlined[j] != 0);
    SetWindowEnabled(m_underlines[j], underlining);
    SetWindowEnabled(m_letters[j], underlining);
  }
  for (CWidget* button : m_buttons) SetItemVisible(button, underlined);
  // For example, the first dash needs letters 1 and 8, the first two solution letters.
  for (int32_t i = 0; i < 5; ++i)
    SetItemVisible(m_dashes[i], underlined && m_underlined[kDashes[i].a] && m_underlined[kDashes[i].b]);

  // The word counts once the row is full: letters written while a wrong
  // row waits to be wiped, or left from a row wiped by a load, never
  // complete it on their own.
  bool solved = GetVar(kCursor) == kBoxes;
  // For example, boxes holding 1, 2, 3, 4, 5, 4, 6, 7, 4 with the cursor at kBoxes solve it; one
  // wrong box does not.
  for (int32_t box = 1; box <= kBoxes; ++box) solved = solved && GetVar(BoxVar(box)) == kWord[box - 1];
  if (solved) {
    // The solved flag guards the scripts, so later refreshes don't run them again.
    if (ScriptVar(kSolvedFlag) == 0.0f) {
      SetCursor("CS_NORMAL");
      NotebookHost().RunScript("GameSetQCM(12)");
      NotebookHost().RunScript("DialStart(\"SCP\\\\MaisonOmbrelaine\\\\MaisonOmbrelaine_Dialogues.scp\")");
      SetScriptVar(kSolvedFlag, 1.0f);
    }
  } else if (!m_resetPending && GetVar(kCursor) >= kBoxes) {
    // A full wrong row resets the cursor at once and leaves clearing the boxes to Update;
    // m_resetPending stops this branch from repeating meanwhile.
    m_resetPending = true;
    SetVar(kCursor, 0);
    ShowMouseCursor(false);
  }
  // Buttons accept letters only between the end of the underline stage and the solution.
  for (CWidget* button : m_buttons) SetWindowEnabled(button, underlined && digitsShown == 1 && !solved);
  SetItemVisible(m_blanks, GetVar(kUnderlined) != 0 && !solved);
  for (int32_t box = 1; box <= kBoxes; ++box) {
    const int32_t code = GetVar(BoxVar(box));
    SetItemVisible(m_boxes[box - 1], code > 0);
    if (code > 0) SetFrame(m_boxes[box - 1], code - 1);
  }
}

void CJournalPage24::WriteAnswerLetter(char letter) {
  const int32_t cursor = GetVar(kCursor);
  // A full row ignores further letters.
  if (cursor >= kBoxes) return;
  SetVar(kCursor, cursor + 1);
  // The cursor advances even for a code-0 letter, which leaves that box empty; cursor 0 writes box
  // 1.
  if (const int32_t code = LetterCode(letter)) SetVar(BoxVar(cursor + 1), code);
  RefreshPuzzle();
  NotebookHost().SoundEvent("N_EcrirePlume", 0);
}

void CJournalPage24::CheckDigitsCondition() {
  if (!m_built) return;
  // Acts only on a built page, before the solution, while the digits are hidden, once the
  // engraving is laid and nAutelPentacleCylindre is at least 1.
  if (ScriptVar(kSolvedFlag) == 0.0f && GetVar(kDigitsShown) == 0 && ScriptFlag("bGravureAuPentacleDansJournal") &&
      ScriptVar("nAutelPentacleCylindre") >= 1.0f)
    RevealDigits();
}

void CJournalPage24::RevealDigits() {
  SetVar(kDigitsShown, 1);
  SetItemVisible(m_digits, true);
  PlayOnce(m_digits, 0);
  // Update watches this to refresh the page once the animation has played out.
  m_digitsRunning = true;
}

// Matched by pointer because the D and N buttons share a window name; returns -1 for null or any
// other widget.
int32_t CJournalPage24::ButtonIndex(const CWidget* widget) const {
  for (int32_t i = 0; i < kButtons; ++i)
    if (widget && widget == m_buttons[i]) return i;
  return -1;
}

void CJournalPage24::DropSheet() {
  TakeSheet();
  // The flag must be set before BuildContent, which returns without it; the refresh and digits
  // check run once the windows exist.
  SetScriptVar(kSheetFlag, 1.0f);
  SetScriptVar("bCarnetPage23Et24", 1.0f);
  BuildContent();
  if (m_partner) m_partner->Show(true);
  RefreshPuzzle();
  CheckDigitsCondition();
  SheetLaidSound();
}

void CJournalPage24::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  const std::string dragged = NotebookHost().GetDraggedItemName();
  const int32_t button = ButtonIndex(widget);
  if (kind == kPageEnter || kind == kPageLeave) {
    const bool entering = kind == kPageEnter;
    // Before the sheet is laid, the page window shows the drop cursor and stops there while
    // something is dragged.
    if (!m_built && widget == m_window) {
      notebook::SheetCursor(kind, kSheet);
      if (!dragged.empty()) return;
    }
    // Buttons take the action cursor only with nothing dragged; letter zones only while the pencil
    // tool is dragged.
    if (button >= 0)
      SetCursor(entering ? (dragged.empty() ? "CS_ACTION" : "CS_CUSTOM_NOACTION")
                         : (dragged.empty() ? "CS_NORMAL" : "CS_CUSTOM"));
    else if (NameStarts(widget->GetName(), "WLP_"))
      SetCursor(entering ? (dragged == "ToolCrayon" ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION")
                         : (dragged.empty() ? "" : "CS_CUSTOM"));
    return;
  }
  if (kind != kPageClic || arg != 1) return;
  if (SameName(widget->GetName(), "WC_JournalPage24")) {
    if (dragged == kSheet) DropSheet();
    return;
  }
  if (button >= 0) {
    if (dragged.empty()) WriteAnswerLetter(kButtonTable[button].letter);
    return;
  }
  if (!NameStarts(widget->GetName(), "WLP_") || dragged != "ToolCrayon") return;
  char* end = nullptr;
  // The index follows the four-character prefix; for example, WLP_40 gives 40. Trailing text, an
  // out-of-range index or a window other than the stored one is ignored.
  const long j = std::strtol(widget->GetName() + 4, &end, 10);
  if (end == widget->GetName() + 4 || *end != '\0' || j < 0 || j >= kLetters || m_letters[j] != widget) return;
  m_underlined[j] = !m_underlined[j];
  LogMessage("Lettre: %d\n", int32_t(j));
  RefreshPuzzle();
  NotebookHost().SoundEvent("N_Souligner", 0);
}

void CJournalPage24::Update(int32_t value) {
  // FadeStep sets this in state 6; the next call only sends the quit command.
  if (m_quit) {
    m_quit = false;
    SendCommand("QuitAtelier");
    return;
  }
  // Once the one-shot animation is done, RefreshPuzzle puts the digits on their last frame.
  if (m_digitsRunning && m_built && PlayedOut(m_digits)) {
    RefreshPuzzle();
    m_digitsRunning = false;
    if (CSprItem* digits = SpriteOf(m_digits)) digits->Animate(false);
  }
  if (m_resetPending && m_wait.Passed(value)) {
    m_resetPending = false;
    // Before the underline stage is done, the wipe clears the underlines; after it, the wipe
    // clears the answer cursor and boxes.
    if (GetVar(kUnderlined) != 1) {
      for (int32_t& flag : m_underlined) flag = 0;
    } else {
      SetVar(kCursor, 0);
      for (int32_t box = 1; box <= kBoxes; ++box) SetVar(BoxVar(box), 0);
    }
    RefreshPuzzle();
    ShowMouseCursor(true);
  }
  FadeStep(value);
}

void CJournalPage24::FadeStep(int32_t time) {
  const float s = ScriptVar(kFade);
  // Only values above 0 and below 10 act, and each such call hides the mouse cursor; values
  // matched by no state below do nothing else.
  if (!(s > 0.0f) || s >= 10.0f) return;
  ShowMouseCursor(false);
  // Each state moves on by one call: 3 starts voice-over 3115 for kPlayerSpeaker, and 4 just
  // passes one call before 5.
  if (s == 3.0f) {
    SetScriptVar(kFade, 4.0f);
    NotebookHost().StartVoixOffCharacter(3115, kPlayerSpeaker);
  } else if (s == 4.0f) {
    SetScriptVar(kFade, 5.0f);
  } else if (s == 5.0f) {
    const char* answer = NotebookHost().Command("IsInDialog", "");
    // Waits while there is no answer or the answer is anything but 0, compared without case.
    if (!answer || strcasecmp(answer, "0") != 0) return;
    SetScriptVar(kFade, 6.0f);
    RevealDigits();
    NotebookHost().SoundEvent("N_BruitDePlume", 0);
  } else if (s == 6.0f) {
    // Stays at 6 until the digits animation ends and m_wait passes; then m_quit makes the next
    // Update send QuitAtelier.
    if (m_digitsRunning || !m_wait.Passed(time)) return;
    SetScriptVar(kFade, 10.0f);
    m_quit = true;
  }
}

bool CJournalPage24::Save(win32::FILE* file) {
  if (!CStandardPage::Save(file)) return false;
  // kLetters flags follow the base variables, each written as 0 or 1; Load reads them in the same
  // order.
  for (int32_t flag : m_underlined) WriteInt32(file, flag > 0 ? 1 : 0);
  return true;
}

bool CJournalPage24::Load(win32::FILE* file) {
  if (!CStandardPage::Load(file)) return false;
  int32_t read[kLetters];
  // On a failed read this returns false and m_underlined keeps its old values; any positive value
  // read counts as underlined.
  if (!ReadFlags(file, read, kLetters, "journal page 24")) return false;
  for (int32_t j = 0; j < kLetters; ++j) m_underlined[j] = read[j] > 0 ? 1 : 0;
  return true;
}
