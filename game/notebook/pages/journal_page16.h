// Journal page 16: the text that the disc puzzle of page 15 deciphers. Each
// right pair of discs reveals one letter, shown at every place of the text;
// the two alphabets appear once the discs are in play, and the page drives
// the closing fade of the spread, which leaves the workshop.
#pragma once

#include <cstdint>

#include "game/notebook/pages/page_kit.h"
#include "game/notebook/standard_page.h"

class CJournalPage16 : public CStandardPage {
 public:
  // Index 0 is the punctuation, 1 to 26 the letters A to Z.
  static constexpr int32_t kPieces = 27;

  CJournalPage16() : CStandardPage(CNotebookKind::kJournal, 16) {}
  ~CJournalPage16() override { CJournalPage16::DestroyContent(); }

  void Reset() override;
  void BuildContent() override;
  void DestroyContent() override;
  void Update(int32_t value) override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
  int32_t OnCommand(const char* name, int32_t arg) override;
  // The variables, then the 27 revealed flags as int32.
  bool Save(win32::FILE* file) override;
  bool Load(win32::FILE* file) override;

  bool IsRevealed(int32_t piece) const { return m_revealed[piece] != 0; }

 private:
  void RevealStep();
  void Reveal(int32_t piece);
  void FadeStep(int32_t time);

  int32_t m_revealed[kPieces] = {};
  bool m_leave = false;
  notebook::CPageWait m_wait;
  // Windows in the page widget m_window, which owns them.
  CWidget* m_latin = nullptr;
  CWidget* m_runes = nullptr;
  CWidget* m_runicText = nullptr;
  CWidget* m_pieces[kPieces] = {};
  CWidget* m_complete[2] = {};
};
