/*
 * Journal page 16 shows the text decoded on page 15: one picture for the apostrophes and one for
 * each letter A to Z, each drawn once revealed. m_revealed keeps the flags across DestroyContent;
 * Reset clears them, and Save and Load write and read them after the base page's data. Each frame,
 * Update reveals the letter that page 15 left in nP16LettreRevelee. It also shows the alphabets
 * once bP16Latin and the signs flag are both set, and advances the fade variable that page 15's
 * disc sequences watch. Completing the text sets bRunesDecodees, which ends the puzzle on page 15.
 */
#include "game/notebook/pages/journal_page16.h"

#include <cstdio>
#include <strings.h>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/record_fields.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

constexpr const char* kLetterVar = "nP16LettreRevelee";
constexpr const char* kFade = "nSequenceFonduCarnetP15Et16";
// F, J, K, W and X do not occur in the text: the completion test leaves
// them out and the completion shows them with the rest.
constexpr int32_t kAbsent[5] = {6, 10, 11, 23, 24};

bool Absent(int32_t piece) {
  for (int32_t letter : kAbsent)
    if (letter == piece) return true;
  return false;
}

}  // namespace

void CJournalPage16::Reset() {
  CStandardPage::Reset();
  for (int32_t& flag : m_revealed) flag = 0;
}

void CJournalPage16::BuildContent() {
  if (EnsureShown()) return;
  if (!ScriptFlag(story::kPapersFlags[0])) return;
  const bool alphabets = GetVar("P16_Latin") == 1;
  m_latin = AddPictureWidget(m_window, "SPR_AlphabetLatin", "SPR\\C_16_latin.SPR", "WAlphabetLatin", false, 66);
  StillAt(m_latin, 10);
  SetWindowDrawn(m_latin, alphabets);
  m_runes = AddPictureWidget(m_window, "SPR_AlphabetRunique", "SPR\\C_16_runes.SPR", "WAlphabetRunique", false, 66);
  StillAt(m_runes, 6);
  SetWindowDrawn(m_runes, alphabets);
  m_runicText = AddPictureWidget(m_window, "SPR_TexteRunique", "SPR\\C_16_texte.SPR", "WTexteRunique", false, 66);
  StillAt(m_runicText, 6);
  SetWindowDrawn(m_runicText, ScriptFlag("bPapierSignesW82Notes"));
  for (int32_t k = 0; k < kPieces; ++k) {
    char sprite[32], file[40], window[32];
    std::snprintf(sprite, sizeof sprite, "SPR_TexteDechiffre%d", k);
    std::snprintf(window, sizeof window, "WTexteDechiffre%d", k);
    // Piece 0 is the apostrophes and piece k from 1 on is the letter 'A' + k - 1: piece 3 loads
    // C_16_C.SPR.
    if (k == 0)
      std::snprintf(file, sizeof file, "SPR\\C_16_apostrophes.SPR");
    else
      std::snprintf(file, sizeof file, "SPR\\C_16_%c.SPR", char('A' + k - 1));
    m_pieces[k] = AddPictureWidget(m_window, sprite, file, window, false, -1);
    SetWindowDrawn(m_pieces[k], m_revealed[k] == 1);
  }
  const float zones[2][4] = {{0.286842f, 0.501887f, 0.684211f, 0.132075f}, {0.286842f, 0.662264f, 0.684211f, 0.179245f}};
  for (int32_t i = 0; i < 2; ++i) {
    m_complete[i] = new CWidget(i == 0 ? "WTexteComplet1" : "WTexteComplet2", zones[i][0], zones[i][1], zones[i][2],
                                zones[i][3], 0, -1, true, false);
    m_window->AddChild(m_complete[i], false);
    // Piece 0 is only revealed with the completed text, so the zones only show from then on.
    SetWindowShown(m_complete[i], m_revealed[0] == 1, m_revealed[0] == 1);
  }
  m_built = true;
}

void CJournalPage16::DestroyContent() {
  CStandardPage::DestroyContent();
  m_latin = m_runes = m_runicText = nullptr;
  for (CWidget*& piece : m_pieces) piece = nullptr;
  m_complete[0] = m_complete[1] = nullptr;
}

void CJournalPage16::Reveal(int32_t piece) {
  m_revealed[piece] = 1;
  SetWindowDrawn(m_pieces[piece], true);
}

void CJournalPage16::RevealStep() {
  const float value = ScriptVar(kLetterVar);
  // -1 means nothing to reveal. The value is cleared before it is checked, so a bad value is
  // dropped once rather than every frame.
  if (value == -1.0f) return;
  SetScriptVar(kLetterVar, -1.0f);
  // Only the 27 pieces exist: another number is dropped.
  if (!(value >= 0.0f && value < float(kPieces))) {
    LogMessage("Notebook: journal page 16: no letter %g to reveal\n", double(value));
    return;
  }
  // The flag is kept even when the page is not built, but the completion check then waits for a
  // later reveal made while the page is built.
  m_revealed[int32_t(value)] = 1;
  if (!m_built) return;
  Reveal(int32_t(value));
  // Completion needs every letter from 1 to 26 except the five absent ones, 21 in all; any hidden
  // letter stops here.
  for (int32_t letter = 1; letter < kPieces; ++letter)
    if (!Absent(letter) && m_revealed[letter] != 1) return;
  SetScriptVar("bRunesDecodees", 1.0f);
  Reveal(0);
  // Completion also reveals the pieces Validate never produces: the apostrophes and the absent
  // letters.
  for (int32_t letter : kAbsent) Reveal(letter);
  for (CWidget* zone : m_complete) SetWindowShown(zone, true, true);
  NotebookHost().Bonus("RunesDecodees");
  NotebookHost().StartVoixOffCharacter(2802, kPlayerSpeaker);
}

void CJournalPage16::FadeStep(int32_t time) {
  const float x = ScriptVar(kFade);
  // Runs only while the fade lies strictly between 0 and 10 and the page is built; 10 marks the
  // end.
  if (!(x > 0.0f && x < 10.0f) || !m_built) return;
  // The cursor is hidden again on every frame of the sequence.
  ShowMouseCursor(false);
  CItem* text = m_runicText ? m_runicText->GetItem() : nullptr;
  // The fade goes 3, 4, 5, 6, 10. At 3 the runic text is hidden; after a wait it plays once at 5;
  // when it has played out and after another wait, the page leaves. Page 15's disc sequences start
  // when the fade reaches 5.
  if (x == 3.0f) {
    SetScriptVar(kFade, 4.0f);
    StillAt(m_runicText, 0);
    if (text) text->SetVisible(false);
  } else if (x == 4.0f) {
    if (!m_wait.Passed(time)) return;
    SetScriptVar(kFade, 5.0f);
    if (text) text->SetVisible(true);
    PlayOnce(m_runicText, 0);
    SetWindowShown(m_runicText, true, false);
  } else if (x == 5.0f) {
    // A missing runic text counts as played out: the sequence goes on.
    if (PlayedOut(m_runicText)) SetScriptVar(kFade, 6.0f);
  } else if (x == 6.0f) {
    if (!m_wait.Passed(time)) return;
    SetScriptVar(kFade, 10.0f);
    // Setting m_leave makes the next Update quit.
    m_leave = true;
  }
}

void CJournalPage16::Update(int32_t value) {
  if (m_leave) {
    m_leave = false;
    // Returning here means nothing else runs on the frame the page quits.
    SendCommand("QuitAtelier");
    if (CCore* core = GetCoreInstance()) core->SetFramesToSkip(10);
    return;
  }
  RevealStep();
  // The alphabets animate only once. P16_Latin is stored as 1 even when the pictures are missing,
  // and BuildContent then draws them still.
  if (GetVar("P16_Latin") == 0 && ScriptFlag("bP16Latin") && ScriptFlag("bPapierSignesW82Notes")) {
    SetVar("P16_Latin", 1);
    if (m_latin && m_runes) {
      PlayOnce(m_latin, 4);
      PlayOnce(m_runes, 0);
      SetWindowDrawn(m_latin, true);
      SetWindowDrawn(m_runes, true);
    }
  }
  FadeStep(value);
}

void CJournalPage16::OnEvent(CWidget* widget, int32_t kind, int32_t) {
  if (!widget || (widget != m_complete[0] && widget != m_complete[1])) return;
  if (kind == kPageEnter)
    SendCommand("DisplayText", widget == m_complete[0] ? "2757 255 255 255 0" : "2758 255 255 255 0");
  else if (kind == kPageLeave)
    SendCommand("ClearText");
}

int32_t CJournalPage16::OnCommand(const char* name, int32_t) {
  // Only SkipPuzzle is handled, and every call returns 0.
  if (!name || strcasecmp(name, "SkipPuzzle") != 0) return 0;
  for (int32_t letter = 1; letter < kPieces; ++letter) {
    m_revealed[letter] = 1;
    SetWindowDrawn(m_pieces[letter], true);
  }
  // With every letter already marked, passing letter 1 through the variable makes RevealStep find
  // the text complete and run the completion.
  SetScriptVar(kLetterVar, 1.0f);
  RevealStep();
  return 0;
}

bool CJournalPage16::Save(win32::FILE* file) {
  if (!CStandardPage::Save(file)) return false;
  // The flags follow the base page's data, in the order Load reads them.
  for (int32_t flag : m_revealed) WriteInt32(file, flag);
  return true;
}

bool CJournalPage16::Load(win32::FILE* file) {
  return CStandardPage::Load(file) && ReadFlags(file, m_revealed, kPieces, "journal page 16");
}
