/*
 * Runs the two naming puzzles on the page facing page 5. Fourteen planet boxes hold contents that
 * two buttons turn around a ring or swap in the middle. Twelve sign rows hold names that two other
 * buttons cycle or swap at the bottom. Each move redraws the affected boxes and then checks for a
 * solve. A solve sets a script flag, disables its buttons, and lets page 5's Update advance its
 * stage. The arrangements and their text ids are saved after the base page record.
 */
#include "game/notebook/pages/journal_page6.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/ui/button_item.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/core/core.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/record_fields.h"

namespace {

using namespace notebook;

// The planet contents each box holds at the start of a game; a content of 7 or more is one of the
// named ones.
constexpr int32_t kStartPlanets[CJournalPage6::kPlanetBoxes] = {2, 12, 3, 0, 9, 6, 5, 8, 7, 4, 13, 10, 1, 11};
// The sign name index each row holds at the start; the puzzle is solved when row j holds
// m_targets[j].
constexpr int32_t kStartSigns[CJournalPage6::kSignRows] = {0, 3, 8, 9, 7, 6, 5, 4, 2, 1, 11, 10};
// The ring along which the planet contents turn: box kRing[i] passes its
// content to box kRing[i + 1].
constexpr int32_t kRing[CJournalPage6::kPlanetBoxes] = {0, 1, 3, 5, 7, 9, 11, 13, 12, 10, 8, 6, 4, 2};
// How far the sign columns close up once solved, as a fraction of the page.
constexpr float kSolvedShift = 0.0048828125f;
// Shared with page 5: laying this sheet on either page builds both.
constexpr const char* kPage6Sheet = "FeuilletPuzzleAstro";

// A button whose window takes the button's size, at a pixel position.
CWidget* AddButton(CWidgetContainer* page, const char* window, const char* item, const char* file, float x, float y,
                   bool enabled) {
  // If the button sprite fails to load, the window is still added, with zero size and no item, so
  // the returned pointer is never null.
  auto* button = new CButtonItem2();
  CCore* core = GetCoreInstance();
  if (!button->Create(item, 0.0f, 0.0f, file, nullptr, 0, -1.0f, 4, 0, 0.0f, false, false, false)) {
    delete button;
    button = nullptr;
  } else if (core) {
    button->SetNotify(true, core->GetRootInterface());
  }
  // A size of -1 lets the conversion take the button's own size.
  const float pixels[4] = {x, y, -1.0f, -1.0f};
  float rect[4];
  CBookPage::ToFractions(page, pixels, rect);
  auto* widget = new CWidget(window, rect[0], rect[1], button ? rect[2] : 0.0f, button ? rect[3] : 0.0f, 0, -1,
                             true, false);
  if (button) widget->SetItem(button, 16, false);
  page->AddChild(widget, false);
  widget->Enable(enabled);
  return widget;
}

// A sprite box at a pixel position, its window the sprite's size unless a
// size is given, showing a frame.
CWidget* AddBox(CWidgetContainer* page, const char* window, const char* item, const char* file, float x, float y,
                float width, float height, int32_t frame) {
  // The picture window is created at a default place and then moved and resized from pixel values.
  CWidget* box = CBookPage::AddPictureWidget(page, item, file, window, false, -1);
  CBookPage::SetFrame(box, frame);
  CSprItem* sprite = CBookPage::SpriteOf(box);
  // The sprite's size is stored as a fraction of a 1024 by 768 screen, so a width of 0.1 becomes
  // 102.4 pixels.
  const float w = width > 0.0f ? width : (sprite ? sprite->GetW() * 1024.0f : 0.0f);
  const float h = height > 0.0f ? height : (sprite ? sprite->GetH() * 768.0f : 0.0f);
  const float pixels[4] = {x, y, w, h};
  float rect[4];
  CBookPage::ToFractions(page, pixels, rect);
  box->SetPosition(rect[0], rect[1]);
  box->SetSize(rect[2], rect[3]);
  if (sprite) box->SetItem(sprite, 16, true);
  return box;
}

// A text window laid over a box, disabled for input; a negative text id gives empty text.
CWidget* AddBoxText(CWidgetContainer* page, const char* window, const char* item, int32_t textId, float x, float y,
                    float width, float height) {
  const float pixels[4] = {x, y, width, height};
  CWidget* text = CBookPage::AddNamedText(page, window, item, pixels, textId >= 0 ? Text(textId) : "",
                                          CColor32(0u), 10, 2, 2, 16);
  SetWindowEnabled(text, false);
  return text;
}

// Changes the text only when the window holds a text item.
void SetTextOf(CWidget* window, int32_t textId) {
  if (auto* text = window ? dynamic_cast<CTxtItem*>(window->GetItem()) : nullptr)
    text->SetText(textId >= 0 ? Text(textId) : "");
}

// Moves a window horizontally by a fraction of the page; a null window is skipped.
void Move(CWidget* window, float dx) {
  if (window) window->Move(dx, 0.0f);
}

}  // namespace

// The targets start as the identity order, so the signs are solved when row j holds name j.
CJournalPage6::CJournalPage6() : CStandardPage(CNotebookKind::kJournal, 6) {
  for (int32_t j = 0; j < kSignRows; ++j) m_targets[j] = j;
  Restart();
}

// Contents 0 to 6 have no name. Content v from 7 to 13 gets text id 1487 + v, so content 7 shows
// 1494. Sign name k shows text 1501 + k.
void CJournalPage6::Restart() {
  std::copy(std::begin(kStartPlanets), std::end(kStartPlanets), m_planets);
  for (int32_t v = 0; v < kPlanetBoxes; ++v) m_planetNames[v] = v < 7 ? -1 : 1487 + v;
  std::copy(std::begin(kStartSigns), std::end(kStartSigns), m_signs);
  for (int32_t k = 0; k < kSignRows; ++k) m_signTexts[k] = 1501 + k;
}

void CJournalPage6::Reset() {
  CStandardPage::Reset();
  Restart();
}

// Waits for the sheet flag. Buttons stay enabled only while their puzzle is unsolved. Planet box i
// sits in column i % 2 and row i / 2, so box 5 is at x 692, y 279. Solved sign rows are built
// already closed up by 5 pixels.
void CJournalPage6::BuildContent() {
  if (EnsureShown()) return;
  if (!ScriptFlag("bCarnetPage5Et6")) return;
  const bool planetsSolved = ScriptFlag("bPuzzlePlanetesP6");
  const bool signsSolved = ScriptFlag("bPuzzleSignesP6");
  AddPictureWidget(m_window, "SPR_TraitsFond", "SPR\\C_6_traits.SPR", "WTraitsFond", false, -1);
  m_potar = AddButton(m_window, "WButtonPotar", "SPR_ButtonPotar", "SPR\\Case_potard.SPR", 659, 433, !planetsSolved);
  m_arrow = AddButton(m_window, "WButtonFleche", "SPR_ButtonFleche", "SPR\\Case_Fleche.SPR", 668, 180, !planetsSolved);
  for (int32_t i = 0; i < kPlanetBoxes; ++i) {
    char window[40], item[40];
    const float x = 619.0f + 73.0f * float(i % 2), y = 219.0f + 30.0f * float(i / 2);
    std::snprintf(window, sizeof window, "WCasePlaneteSpr%d", i);
    std::snprintf(item, sizeof item, "SPR_CasePlanete%d", i);
    m_planetSprites[i] = AddBox(m_window, window, item, "SPR\\Cases.SPR", x, y, -1, -1, m_planets[i]);
    std::snprintf(window, sizeof window, "WCasePlaneteTxt%d", i);
    std::snprintf(item, sizeof item, "TXT_CasePlanete%d", i);
    m_planetTexts[i] = AddBoxText(m_window, window, item, PlanetName(i), x, y, 80, 30);
  }
  m_moon = AddButton(m_window, "WButtonLuneBas", "SPR_ButtonLuneBas", "SPR\\Bouton_lune_bas.SPR", 901, 481,
                     !signsSolved);
  m_sun = AddButton(m_window, "WButtonSoleilBas", "SPR_ButtonSoleilBas", "SPR\\Bouton_soleil_bas.SPR", 862, 492,
                    !signsSolved);
  for (int32_t j = 0; j < kSignRows; ++j) {
    char window[40], item[40];
    const float y = 83.0f + 34.0f * float(j);
    std::snprintf(window, sizeof window, "WCaseSymbole%d", j);
    std::snprintf(item, sizeof item, "SPR_CaseSymbole%d", j);
    m_symbols[j] = AddBox(m_window, window, item, "SPR\\Case_symbole.SPR", signsSolved ? 793 : 788, y, -1, -1,
                          m_targets[j]);
    const float x = signsSolved ? 846.0f : 851.0f;
    std::snprintf(window, sizeof window, "WCaseTexteSpr%d", j);
    std::snprintf(item, sizeof item, "SPR_CaseTexte%d", j);
    m_nameSprites[j] = AddBox(m_window, window, item, "SPR\\Case_texte.SPR", x, y, 100, 32, m_signs[j]);
    std::snprintf(window, sizeof window, "WCaseTexteTxt%d", j);
    std::snprintf(item, sizeof item, "TXT_CaseTexte%d", j);
    m_nameTexts[j] = AddBoxText(m_window, window, item, SignName(j), x, y, 100, 26);
  }
  m_built = true;
}

// The windows belonged to m_window, so only the pointers are cleared; the arrangements remain for
// the next build and for saving.
void CJournalPage6::DestroyContent() {
  CStandardPage::DestroyContent();
  m_potar = m_arrow = m_moon = m_sun = nullptr;
  std::fill(std::begin(m_planetSprites), std::end(m_planetSprites), nullptr);
  std::fill(std::begin(m_planetTexts), std::end(m_planetTexts), nullptr);
  std::fill(std::begin(m_symbols), std::end(m_symbols), nullptr);
  std::fill(std::begin(m_nameSprites), std::end(m_nameSprites), nullptr);
  std::fill(std::begin(m_nameTexts), std::end(m_nameTexts), nullptr);
}

// Looks up the content held by the box; an out-of-range content gives -1, shown as empty text.
int32_t CJournalPage6::PlanetName(int32_t box) const {
  const int32_t content = m_planets[box];
  return content >= 0 && content < kPlanetBoxes ? m_planetNames[content] : -1;
}

// Looks up the name held by the row; an out-of-range name gives -1, shown as empty text.
int32_t CJournalPage6::SignName(int32_t row) const {
  const int32_t name = m_signs[row];
  return name >= 0 && name < kSignRows ? m_signTexts[name] : -1;
}

void CJournalPage6::RefreshPlanet(int32_t box) {
  SetFrame(m_planetSprites[box], m_planets[box]);
  SetTextOf(m_planetTexts[box], PlanetName(box));
}

void CJournalPage6::RefreshSign(int32_t row) {
  SetFrame(m_nameSprites[row], m_signs[row]);
  SetTextOf(m_nameTexts[row], SignName(row));
}

// Each box passes its content to the next box on kRing. Box 0's content goes to box 1, and box 2's
// content wraps round to box 0. A scratch array keeps the moves from overwriting contents not yet
// moved.
void CJournalPage6::TurnPlanets() {
  NotebookHost().SoundEvent("N_P1DecalerNomSigne", 0);
  int32_t moved[kPlanetBoxes];
  for (int32_t i = 0; i < kPlanetBoxes; ++i) moved[kRing[(i + 1) % kPlanetBoxes]] = m_planets[kRing[i]];
  std::copy(std::begin(moved), std::end(moved), m_planets);
  for (int32_t i = 0; i < kPlanetBoxes; ++i) RefreshPlanet(i);
  CheckPlanets();
}

// The potar button swaps boxes 6 and 7, the two middle boxes of the ring.
void CJournalPage6::SwapMiddlePlanets() {
  NotebookHost().SoundEvent("N_P1EchangerNomSigne", 0);
  std::swap(m_planets[6], m_planets[7]);
  RefreshPlanet(6);
  RefreshPlanet(7);
  CheckPlanets();
}

// Rotates the names down one row; row 11's name moves to row 0.
void CJournalPage6::CycleSigns() {
  NotebookHost().SoundEvent("N_P1DefilerNomSymb", 0);
  std::rotate(std::begin(m_signs), std::end(m_signs) - 1, std::end(m_signs));
  for (int32_t j = 0; j < kSignRows; ++j) RefreshSign(j);
  CheckSigns();
}

// The moon button swaps the last two rows.
void CJournalPage6::SwapLastSigns() {
  NotebookHost().SoundEvent("N_P1EchangerNom", 0);
  std::swap(m_signs[10], m_signs[11]);
  RefreshSign(10);
  RefreshSign(11);
  CheckSigns();
}

// Solved when, in every one of the 7 box pairs, the right box holds the left box's content plus 7.
// For example, if box 0 holds 3, box 1 must hold 10. Once the flag is set, later moves no longer
// check.
void CJournalPage6::CheckPlanets() {
  if (ScriptFlag("bPuzzlePlanetesP6")) return;
  for (int32_t r = 0; r < 7; ++r)
    if (m_planets[2 * r + 1] != m_planets[2 * r] + 7) return;
  SetScriptVar("bPuzzlePlanetesP6", 1.0f);
  SetWindowEnabled(m_potar, false);
  SetWindowEnabled(m_arrow, false);
}

// On the first solve, the symbols move right and the names move left by kSolvedShift. Times 1024
// that is 5, the same gap BuildContent uses for a solved layout.
void CJournalPage6::CheckSigns() {
  if (ScriptFlag("bPuzzleSignesP6")) return;
  for (int32_t j = 0; j < kSignRows; ++j)
    if (m_signs[j] != m_targets[j]) return;
  SetScriptVar("bPuzzleSignesP6", 1.0f);
  SetWindowEnabled(m_moon, false);
  SetWindowEnabled(m_sun, false);
  for (int32_t j = 0; j < kSignRows; ++j) {
    Move(m_symbols[j], kSolvedShift);
    Move(m_nameSprites[j], -kSolvedShift);
    Move(m_nameTexts[j], -kSolvedShift);
  }
}

// Before the page is built, hovering the page shows the sheet cursor. Otherwise only clicks with
// arg 1 reach the buttons or lay the sheet.
void CJournalPage6::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    if (widget == m_window && !m_built) SheetCursor(kind, kPage6Sheet);
    return;
  }
  if (kind != kPageClic || arg != 1) return;
  if (widget == m_arrow)
    TurnPlanets();
  else if (widget == m_potar)
    SwapMiddlePlanets();
  else if (widget == m_moon)
    SwapLastSigns();
  else if (widget == m_sun)
    CycleSigns();
  else if (widget == m_window && IsDragged(kPage6Sheet)) {
    // Same laying sequence as page 5, so whichever page receives the sheet builds both.
    TakeSheet();
    SetScriptVar("bCarnetPage5Et6", 1.0f);
    BuildContent();
    if (m_partner) m_partner->BuildContent();
    SheetLaidSound();
  }
}

// Each skip solves only one puzzle, the signs first, by putting every row's own index in it or
// pairing content r with r + 7. It then runs the usual check so the flag and buttons follow.
int32_t CJournalPage6::OnCommand(const char* name, int32_t) {
  if (!SameName(name, "SkipPuzzle")) return 0;
  if (!ScriptFlag("bPuzzleSignesP6")) {
    for (int32_t j = 0; j < kSignRows; ++j) {
      m_signs[j] = j;
      RefreshSign(j);
    }
    CheckSigns();
  } else if (!ScriptFlag("bPuzzlePlanetesP6")) {
    for (int32_t r = 0; r < 7; ++r) {
      m_planets[2 * r] = r;
      m_planets[2 * r + 1] = r + 7;
    }
    for (int32_t i = 0; i < kPlanetBoxes; ++i) RefreshPlanet(i);
    CheckPlanets();
  }
  return 0;
}

// Record layout after the base record: for each planet box, its content and name id; for each sign
// row, its target, name and text id. Load reads the fields back in this order.
bool CJournalPage6::Save(win32::FILE* file) {
  CStandardPage::Save(file);
  for (int32_t i = 0; i < kPlanetBoxes; ++i) {
    notebook::WriteInt32(file, m_planets[i]);
    notebook::WriteInt32(file, m_planetNames[i]);
  }
  for (int32_t j = 0; j < kSignRows; ++j) {
    notebook::WriteInt32(file, m_targets[j]);
    notebook::WriteInt32(file, m_signs[j]);
    notebook::WriteInt32(file, m_signTexts[j]);
  }
  return true;
}

// Reads every field into locals first, so a short record fails without changing the arrangements.
bool CJournalPage6::Load(win32::FILE* file) {
  if (!CStandardPage::Load(file)) return false;
  int32_t planets[kPlanetBoxes], names[kPlanetBoxes], targets[kSignRows], signs[kSignRows], texts[kSignRows];
  bool ok = true;
  for (int32_t i = 0; i < kPlanetBoxes && ok; ++i) ok = notebook::ReadInt32(file, planets[i]) && notebook::ReadInt32(file, names[i]);
  for (int32_t j = 0; j < kSignRows && ok; ++j)
    ok = notebook::ReadInt32(file, targets[j]) && notebook::ReadInt32(file, signs[j]) && notebook::ReadInt32(file, texts[j]);
  if (!ok) {
    // A cut record leaves the arrangements as they were.
    LogMessage("CJournalPage6: puzzle record cut short\n");
    return false;
  }
  std::copy(std::begin(planets), std::end(planets), m_planets);
  std::copy(std::begin(names), std::end(names), m_planetNames);
  std::copy(std::begin(targets), std::end(targets), m_targets);
  std::copy(std::begin(signs), std::end(signs), m_signs);
  std::copy(std::begin(texts), std::end(texts), m_signTexts);
  return true;
}
