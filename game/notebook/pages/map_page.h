// The map page, alone on the map book's spread: the floor plan of the
// house. Laying the map ("Plan") shows it torn; laying the missing piece
// ("MorceauDePlan") completes it with more rooms, among them the secret
// room, and the player comments after a pause. Two switches turn the plan
// between the ground floor and the upper floor; hovering a room names it,
// or gives a neutral text while the player does not know the room yet.
// Page variables: "nEtagePlan" (1 ground floor, 2 upper floor) and
// "nPlanComplet" (0 torn, 1 complete); script variable "bPlanDansCarnet"
// (0 no map, 1 torn, 2 complete).
#pragma once

#include <cstdint>

#include "game/notebook/standard_page.h"

class CSprItem;
class CWidget;

class CMapPage : public CStandardPage {
 public:
  static constexpr int32_t kRooms = 19;
  static constexpr int32_t kGroundRooms = 7;
  // The pause before the player's comment on the completed map.
  static constexpr uint32_t kCommentDelay = 1501;

  CMapPage();
  ~CMapPage() override { CMapPage::DestroyContent(); }

  CWidgetContainer* Show(bool show) override;
  void Update(int32_t time) override;
  void Draw() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
  void BuildContent() override;
  void DestroyContent() override;
  // Shows the floor and the plan that the page variables name.
  virtual void ApplyFloor();

  CSprItem* Room(int32_t index) const { return m_rooms[index]; }
  bool IsRoomKnown(int32_t index) const { return m_known[index]; }
  bool IsCommentPending() const { return m_timerRunning; }

 private:
  void RecomputeKnownRooms();
  void HintLine(const char* text);

  bool m_hoverShown = false;
  // Windows in the page widget m_window, which owns them.
  CWidget* m_plan = nullptr;
  CWidget* m_switchGround = nullptr;
  CWidget* m_switchUpper = nullptr;
  CWidget* m_labelA = nullptr;
  CWidget* m_labelB = nullptr;
  CSprItem* m_rooms[kRooms] = {};  // owned
  bool m_known[kRooms] = {};
  bool m_timerRunning = false;
  uint32_t m_timerStart = 0;
};
