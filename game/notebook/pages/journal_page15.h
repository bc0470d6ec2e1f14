// Journal page 15: sheet 1 of the suspect's papers and the disc puzzle. Once
// the sheet is laid in, the player draws two circles with the compass
// around the centre of the page, then turns a disc of Latin letters and a
// disc of runes; each right pair reveals a letter on page 16. The page also
// has two hover texts and a small stone to write on with the pencil.
#pragma once

#include <cstdint>

#include "game/notebook/standard_page.h"

class CJournalPage15 : public CStandardPage {
 public:
  // The puzzle's stages.
  enum : int32_t { kOuterCircle = 0, kInnerCircle = 1, kDiscs = 2, kDecoded = 3 };
  // The appearing sequences of the discs.
  enum : int32_t { kIdle = 0, kStart = 1, kWait = 2, kSettle = 3, kWaitFade = 10 };

  // The partner, page 16, is made available when the sheet is laid in.
  CJournalPage15();
  ~CJournalPage15() override { CJournalPage15::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void Update(int32_t value) override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

  int32_t GetLatinSequence() const { return m_latinSequence; }
  int32_t GetRuneSequence() const { return m_runeSequence; }

 private:
  struct Disc {
    // Windows in the page widget m_window, which owns them.
    CWidget* picture = nullptr;
    CWidget* grip = nullptr;
    const char* var;
    float radius;
    bool turning = false;
    int32_t last = -1;
  };

  void TraceStep(int32_t& stage);
  void CloseCircles(int32_t& stage);
  void TurnStep(Disc& disc, int32_t stage);
  void DecodedStep(int32_t& stage);
  void LatinSequence();
  void RuneSequence();
  void Validate();
  void PlaceCompass();
  void CompassEvent(CWidget* widget, int32_t kind, int32_t arg);
  void GripEvent(Disc& disc, int32_t kind, int32_t arg);
  void StoneEvent(int32_t kind, int32_t arg);
  int32_t DiscFrame(int32_t position, int32_t stage) const;

  CWidget* m_sheet = nullptr;
  CWidget* m_erased = nullptr;
  CWidget* m_stone = nullptr;
  CWidget* m_tombText = nullptr;
  CWidget* m_validate = nullptr;
  CWidget* m_circles[4] = {};  // outer D, outer G, inner D, inner G
  CWidget* m_compass = nullptr;
  CWidget* m_compassCentre = nullptr;
  CWidget* m_compassTip = nullptr;
  Disc m_latin{nullptr, nullptr, "nP15DisqueLatin", 120.0f};
  Disc m_runes{nullptr, nullptr, "nP15DisqueRunique", 90.0f};
  int32_t m_compassFrame = 0;  // the compass's frame, also without its picture
  bool m_compassPlaced = false;
  bool m_tracing = false;
  // Kept across DestroyContent, not saved.
  int32_t m_latinSequence = kIdle;
  int32_t m_runeSequence = kIdle;
  int32_t m_wrongTries = 0;
  int32_t m_wrongRune = -1;
  int32_t m_wrongLatin = -1;
};
