// What the two pages of the monk's notes share. Both stay blank until the
// monk's notes ("NotesMoine") are laid on either page; they then show the
// notes on the suspects, three on the left page and two on the right one.
// The player writes each suspect's zodiac sign on the notes with the
// pencil: the sign's picture appears, the notes take no more writing, and
// the fifth sign brings the player's closing line. The state lives in the
// script variables "bNotesMoine" and the suspects' sign flags.
#pragma once

#include <cstdint>
#include <vector>

#include "game/notebook/standard_page.h"

class CWidget;

// One text of the notes.
struct CSuspectText {
  int32_t text;
  float x, y, width, height;
  int32_t font;
  int32_t horizontal;
  int32_t suspect;  // 0 to 4: writable while that sign is unwritten; -1 never; -2 always
};

class CSuspectsPage : public CStandardPage {
 public:
  // The suspects of the book, in page order, and their sign flags.
  static constexpr int32_t kSuspects = 5;
  static const char* SignFlag(int32_t suspect);

  CSuspectsPage(int32_t number, int32_t firstSuspect, int32_t suspects, std::vector<CSuspectText> texts);
  ~CSuspectsPage() override { CSuspectsPage::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  void Write(CWidget* text);

  int32_t m_firstSuspect;
  int32_t m_suspectCount;
  std::vector<CSuspectText> m_texts;
  char m_textPrefix[16];
  // Windows in the page widget m_window, which owns them.
  std::vector<CWidget*> m_signs;
};
