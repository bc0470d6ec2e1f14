// Journal page 6: the two naming puzzles that feed page 5's theme. The
// signs: twelve name boxes beside fixed symbols, cycled down by one row or
// the last two swapped. The planets: fourteen boxes in seven rows of two,
// turned one place around the two columns or the middle row swapped, until
// each row holds a symbol and its name. Their arrangements are saved after
// the page's variable record.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage6 : public CStandardPage {
 public:
  static constexpr int32_t kPlanetBoxes = 14;
  static constexpr int32_t kSignRows = 12;

  // The partner, page 5, is built with this page when the sheet is laid
  // here.
  CJournalPage6();
  ~CJournalPage6() override { CJournalPage6::DestroyContent(); }

  // The base reset, then the arrangements back to their start (the sign
  // targets are kept).
  void Reset() override;
  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
  int32_t OnCommand(const char* name, int32_t arg) override;
  // The variable record, then per planet box its content and name text,
  // then per sign row its target, name and name text.
  bool Save(win32::FILE* file) override;
  bool Load(win32::FILE* file) override;

  const int32_t* GetPlanets() const { return m_planets; }
  const int32_t* GetSigns() const { return m_signs; }

 private:
  void Restart();
  // The text of a box's content or a row's name; -1 for none (also for a
  // content read from a damaged save that names no entry).
  int32_t PlanetName(int32_t box) const;
  int32_t SignName(int32_t row) const;
  void RefreshPlanet(int32_t box);
  void RefreshSign(int32_t row);
  void TurnPlanets();
  void SwapMiddlePlanets();
  void CycleSigns();
  void SwapLastSigns();
  void CheckPlanets();
  void CheckSigns();

  int32_t m_planets[kPlanetBoxes];
  int32_t m_planetNames[kPlanetBoxes];
  int32_t m_targets[kSignRows];
  int32_t m_signs[kSignRows];
  int32_t m_signTexts[kSignRows];
  // Windows in the page widget m_window, which owns them.
  CWidget* m_potar = nullptr;
  CWidget* m_arrow = nullptr;
  CWidget* m_moon = nullptr;
  CWidget* m_sun = nullptr;
  CWidget* m_planetSprites[kPlanetBoxes] = {};
  CWidget* m_planetTexts[kPlanetBoxes] = {};
  CWidget* m_symbols[kSignRows] = {};
  CWidget* m_nameSprites[kSignRows] = {};
  CWidget* m_nameTexts[kSignRows] = {};
};
