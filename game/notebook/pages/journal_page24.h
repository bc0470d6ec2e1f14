// Journal page 24: the final verse laid in the journal and the underlining
// puzzle. Once the digits have appeared the player underlines letters of
// the verse with the pencil; the nine right letters open the word entry,
// where nine letter buttons write a first name into a row of boxes. A wrong
// choice is wiped after two seconds. A scripted fade over pages 23 and 24
// makes the digits appear and closes the workshop.
#pragma once

#include <cstdint>

#include "game/notebook/pages/page_kit.h"
#include "game/notebook/standard_page.h"

class CSprItem;

class CJournalPage24 : public CStandardPage {
 public:
  static constexpr int32_t kLetters = 125;
  static constexpr int32_t kButtons = 9;
  static constexpr int32_t kBoxes = 9;

  CJournalPage24();
  ~CJournalPage24() override { CJournalPage24::DestroyContent(); }

  void Reset() override;
  void BuildContent() override;
  void DestroyContent() override;
  void Update(int32_t value) override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
  // The variables, then one int32 per letter: 1 underlined, 0 not.
  bool Save(win32::FILE* file) override;
  bool Load(win32::FILE* file) override;

  // Brings every window in line with the puzzle's state and judges it.
  virtual void RefreshPuzzle();
  // Writes the letter's code into the next answer box.
  virtual void WriteAnswerLetter(char letter);
  // The digits appear when both sheets of the spread lie in the journal
  // and the altar's cylinder has been turned.
  virtual void CheckDigitsCondition();
  virtual void RevealDigits();

  bool IsUnderlined(int32_t letter) const { return m_underlined[letter] != 0; }
  bool IsResetPending() const { return m_resetPending; }

 private:
  void OnPageWidgetMade() override;
  void DropSheet();
  void FadeStep(int32_t time);
  int32_t ButtonIndex(const CWidget* widget) const;

  bool m_quit = false;
  bool m_resetPending = false;
  bool m_digitsRunning = false;
  notebook::CPageWait m_wait;  // the two-second waits of the wipe and the fade
  int32_t m_underlined[kLetters] = {};
  // Windows in the page widget m_window, which owns them.
  CWidget* m_sheet = nullptr;
  CWidget* m_digits = nullptr;
  CWidget* m_letters[kLetters] = {};
  CWidget* m_underlines[kLetters] = {};
  CSprItem* m_underlineTemplate = nullptr;  // owned
  CWidget* m_dashes[5] = {};
  CWidget* m_buttons[kButtons] = {};
  CWidget* m_blanks = nullptr;
  CWidget* m_boxes[kBoxes] = {};
};
