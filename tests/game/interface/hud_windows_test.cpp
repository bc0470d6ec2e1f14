// The heads-up windows on their own: the dialogue area's backdrop fade and
// when its text shows, and the taken-object frame's three-second ramp.
#include "game/interface/hud_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"

namespace {

CDialogAreaWindow* NewArea() {
  auto* area = new CDialogAreaWindow("Dialogue1", 0.1f, 0.7f, 0.6f, 0.2f, 0, -1, true, false);
  area->SetItem(new CTxtItem(), kPlacementOffset, true);
  return area;
}

TEST(DialogAreaWindow, FadesInOverTwoHundredMillisecondsThenShowsItsText) {
  struct Case {
    std::vector<int32_t> updates;
    std::vector<float> alphas;  // after each update
    size_t settledAt;           // index of the update that completes the fade
  };
  // 128 x 16 / 200 = 10.24 a step: the fraction is carried, and the fade
  // still completes at the thirteenth timed update.
  std::vector<int32_t> every16{1000};
  std::vector<float> alphas16{0.0f};
  for (int i = 1; i <= 13; ++i) {
    every16.push_back(1000 + 16 * i);
    alphas16.push_back(i == 13 ? 128.0f : float(128 * 16 * i / 200));
  }
  const Case cases[] = {
      {{1000, 1100, 1300}, {0.0f, 64.0f, 128.0f}, 2},
      {every16, alphas16, 13},
      // Updates 1 ms apart: a step of 0.64 each time still moves the fade.
      {{1000, 1001, 1002, 1003}, {0.0f, 0.0f, 1.0f, 1.0f}, 99},
  };
  for (const Case& c : cases) {
    CDialogAreaWindow* area = NewArea();
    area->Show(true);
    EXPECT_TRUE(area->IsDrawn());
    for (size_t i = 0; i < c.updates.size(); ++i) {
      area->Update(c.updates[i]);
      EXPECT_FLOAT_EQ(area->GetAlpha(), c.alphas[i]) << "update " << i;
      EXPECT_EQ(area->GetItem()->IsVisible(), i >= c.settledAt) << "update " << i;
      EXPECT_EQ(area->IsSettled(), i >= c.settledAt) << "update " << i;
    }
    delete area;
  }
}

TEST(DialogAreaWindow, HidingDropsTheTextAtOnceAndTheBackdropAfterItsFade) {
  CDialogAreaWindow* area = NewArea();
  area->SetDrawn(true);
  EXPECT_FLOAT_EQ(area->GetAlpha(), 128.0f);
  // Showing a settled area changes nothing visible.
  area->Show(true);
  EXPECT_TRUE(area->IsSettled());
  EXPECT_TRUE(area->GetItem()->IsVisible());

  area->Show(false);
  EXPECT_FALSE(area->GetItem()->IsVisible());
  EXPECT_TRUE(area->IsDrawn()) << "the backdrop fades out";
  area->Update(5000);
  area->Update(5100);
  EXPECT_FLOAT_EQ(area->GetAlpha(), 64.0f);
  // Showing again in the middle of the fade reverses it from there.
  area->Show(true);
  area->Update(6000);
  area->Update(6050);
  EXPECT_FLOAT_EQ(area->GetAlpha(), 96.0f);
  area->Show(false);
  area->Update(7000);
  area->Update(7200);
  EXPECT_FALSE(area->IsDrawn());
  EXPECT_FLOAT_EQ(area->GetAlpha(), 0.0f);
  EXPECT_TRUE(area->IsSettled());
  delete area;
}

TEST(ObjectFrameWindow, ATakenObjectFadesInHoldsFadesOutAndIsLetGoOnce) {
  CSprItem object;  // owned here: the frame never deletes what it shows
  CObjectFrameWindow frame("Taken", 0.85f, 0.0f, 0.15f, 0.2f, 0, -1, true, false);
  frame.ShowObject(&object, false);
  struct Step {
    int32_t time;
    int32_t transparency;
    bool holding;
  };
  // Each update ramps from the time left before it subtracts its elapsed time.
  const Step steps[] = {{10000, 0, true},  {10500, 0, true},  {11000, 15, true},
                        {11999, 31, true}, {12000, 31, true}, {12500, 31, true},
                        {12990, 15, true}, {13000, 0, false}};
  for (const Step& s : steps) {
    frame.Update(s.time);
    EXPECT_EQ(frame.GetTransparency(), s.transparency) << s.time;
    EXPECT_EQ(frame.GetItem() == &object, s.holding) << s.time;
  }
  EXPECT_TRUE(frame.IsExpired());
  EXPECT_FALSE(frame.IsShown());
  EXPECT_TRUE(frame.IsDrawn()) << "it stays drawn, with nothing to draw";
  frame.Update(20000);
  EXPECT_EQ(frame.GetItem(), nullptr);

  // Held: opaque and without time limit.
  frame.ShowObject(&object, true);
  for (int32_t t : {30000, 31000, 40000, 90000}) {
    frame.Update(t);
    EXPECT_EQ(frame.GetTransparency(), 31);
    EXPECT_EQ(frame.GetItem(), &object);
  }
  frame.DetachObject();
}

}  // namespace
