// Journal page 5: the astrological theme. Once the loose sheet lies in the
// spread the player plants the tool box's compass on the centre of the
// chart and draws the outer, then the inner circle by dragging its point
// around; the signs and planets appear as page 6's naming puzzles are
// solved, and the pencil dropped on the middle draws the aspects. The stage
// and the arcs drawn are page variables, saved with the journal.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage5 : public CStandardPage {
 public:
  static constexpr int32_t kSymbols = 21;

  // The partner, page 6, is built with this page when the sheet is laid
  // here.
  CJournalPage5();
  ~CJournalPage5() override { CStandardPage::DestroyContent(); }

  void BuildContent() override;
  // Also puts the compass back in the tool box.
  void DestroyContent() override;
  void Update(int32_t value) override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
  int32_t OnCommand(const char* name, int32_t arg) override;

  bool IsCompassPlaced() const { return m_placed; }
  bool IsTracing() const { return m_tracing; }

 private:
  int32_t Stage() const { return GetVar("nThemeEtat"); }
  void SymbolHover(int32_t index, int32_t kind);
  void CompassCursor(CWidget* widget, int32_t kind);
  void CompassRule(CWidget* widget, int32_t kind);
  void PencilRule();
  // One frame of drawing with the compass point.
  void TraceStep();
  // The inner circle closed (or skipped): the chart picture takes the
  // place of the arcs and the compass goes back to the tool box.
  void CloseCircles();

  // Windows in the page widget m_window, which owns them.
  CWidget* m_symbols[kSymbols] = {};
  CWidget* m_theme = nullptr;
  CWidget* m_planetLines = nullptr;
  CWidget* m_aspects[2] = {};
  CWidget* m_arcs[4] = {};  // outer clockwise, outer counter-clockwise, inner clockwise, inner counter-clockwise
  CWidget* m_compass = nullptr;
  CWidget* m_centre = nullptr;
  CWidget* m_point = nullptr;
  bool m_placed = false;
  bool m_tracing = false;
  // The compass frame shown, kept also when its picture is missing.
  int32_t m_compassFrame = 0;
};
