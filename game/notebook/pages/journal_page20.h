// Journal page 20: the sketch of the monk's body. The hand, the feet and
// the head appear as zones once the investigation found them; a click opens
// the zone's zoom for good, and the zoom shows a remark under the pointer
// chosen by what the player has learned.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage20 : public CStandardPage {
 public:
  CJournalPage20();
  ~CJournalPage20() override { CJournalPage20::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  struct Part {
    const char* zoomVar;
    // Windows in the page widget m_window, which owns them.
    CWidget* zone = nullptr;
    CWidget* zoom = nullptr;
  };
  Part m_parts[3] = {{"P20_ZoomMain"}, {"P20_ZoomPieds"}, {"P20_ZoomTete"}};
};
