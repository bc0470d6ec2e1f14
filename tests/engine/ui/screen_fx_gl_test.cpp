// The hardware fade filter and the screen transitions on the real headless
// display: frames are drawn, presented and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "engine/ui/fade_filter.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/transition.h"
#include "platform/win32/window.h"
#include "tests/support/script_test_host.h"

namespace {

// The depth-stencil format id is looked up by name once, for every display the tests create.
const int32_t kD24S8 = CPixelFormat("d24s8").GetId();

class ScreenFxDisplay : public ::testing::Test {
 protected:
  void SetUp() override { CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0)); }
  // Messages left by the destroyed window are drained so none reach the next test.
  void TearDown() override {
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // The new screen: the back buffer cleared to a colour.
  static void Screen(uint32_t rgb) { CDisplay::ClearViewport(3, CColor32(0xFF000000 | rgb), 1.0f, 0); }

  // Presents and reads the frame's pixels (0xRRGGBB).
  std::vector<uint32_t> Present() {
    // The read-back must report the 64 x 48 size the display was created with. Alpha is masked off
    // so comparisons use 0xRRGGBB only.
    CDisplay::Present();
    std::vector<uint32_t> pixels(64 * 48);
    UINT w = 0, h = 0;
    EXPECT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  // Every pixel of the presented frame within `tolerance` of the colour.
  ::testing::AssertionResult PresentedIs(uint32_t rgb, int tolerance = 2) {
    std::vector<uint32_t> pixels = Present();
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int shift : {0, 8, 16}) {
        // The first pixel off by more than the tolerance in any channel ends the check, reported
        // with its index.
        int got = int((pixels[i] >> shift) & 0xFF), want = int((rgb >> shift) & 0xFF);
        if (std::abs(got - want) > tolerance) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel %zu is %06X, expected %06X", i, pixels[i], rgb);
          return ::testing::AssertionFailure() << text;
        }
      }
    return ::testing::AssertionSuccess();
  }

  static uint32_t Grey(int v) { return uint32_t(v) * 0x010101u; }
  // old over new with the opacity of the overlay alpha.
  static uint32_t Mix(uint32_t oldRgb, uint32_t newRgb, int alpha) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      double o = double((oldRgb >> shift) & 0xFF), n = double((newRgb >> shift) & 0xFF), a = alpha / 255.0;
      out |= uint32_t(std::lround(o * a + n * (1 - a))) << shift;
    }
    return out;
  }
};

// The base grey is 100. Mode 0: 100 + 32 = 132. Mode 1: 100 + 155 * 128 / 255 rounds to 178. Mode
// 2: 100 + 64 * 128 / 255 rounds to 132. Mode 3: 100 - 64 = 36. In the last case red saturates to
// 0xFF although alpha is 0.
TEST_F(ScreenFxDisplay, HardwareFadeBlendsTheFilterColourByMode) {
  const struct {
    int32_t mode;
    uint32_t colour;
    int base;
    uint32_t expected;
  } cases[] = {
      {0, 0xFF202020, 100, Grey(132)},  // d + s
      {1, 0x80FFFFFF, 100, Grey(178)},  // about half way to white
      {2, 0x80404040, 100, Grey(132)},  // d + s a
      {3, 0xFF404040, 100, Grey(36)},   // d - s a
      {7, 0x80FFFFFF, 100, Grey(178)},  // any other mode as 1
      {0, 0x00FF0000, 0x10, 0xFF1010},  // mode 0 ignores alpha
  };
  for (const auto& c : cases) {
    Screen(Grey(c.base));
    // The blend stack's depth is recorded so the test can check that Draw pops every state it
    // pushed.
    const int entry = GetRenderStateStacks().blend.GetCurrentEntry();
    CFadeFilter filter(c.mode);
    EXPECT_TRUE(filter.Enable(CColor32(c.colour)));
    EXPECT_EQ(filter.GetWorkingSurface().data, nullptr) << "no software copy in hardware mode";
    filter.Draw();
    EXPECT_EQ(GetRenderStateStacks().blend.GetCurrentEntry(), entry) << "the states are popped";
    EXPECT_FALSE(GetRenderStateStacks().blend.Get().enabled);
    EXPECT_TRUE(PresentedIs(c.expected)) << "mode " << c.mode;
  }
}

// ---- Transitions -----------------------------------------------------------------------

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

// A notify handle of -1, the default, is the case the no-handle test below expects to notify no
// one.
template <class T>
std::unique_ptr<T> MakeTransition(int32_t duration, int32_t handle = -1) {
  auto t = std::make_unique<T>();
  CTransitionParams params;
  params.duration = duration;
  params.notifyHandle = handle;
  t->SetParams(&params);
  return t;
}

// Before Start there are no textures, and the transition reads as both finished and active with a
// 1000 ms duration. Start captures the old picture at the display's 64 x 48.
TEST_F(ScreenFxDisplay, TransitionsTakeScreenSizeTexturesWhenFirstNeeded) {
  CCrossFadeTransition t;
  EXPECT_EQ(t.GetOldPicture(), nullptr);
  EXPECT_EQ(t.GetNewPicture(), nullptr);
  EXPECT_EQ(t.GetDuration(), 1000);
  EXPECT_TRUE(t.IsFinished());
  EXPECT_TRUE(t.IsActive());
  t.Start();
  ASSERT_NE(t.GetOldPicture(), nullptr);
  EXPECT_EQ(t.GetOldPicture()->m_width, 64u);
  EXPECT_EQ(t.GetOldPicture()->m_height, 48u);
  EXPECT_EQ(t.GetNewPicture(), nullptr) << "a back buffer without alpha never needs the new frame";
  t.CaptureNewFrame();
  ASSERT_NE(t.GetNewPicture(), nullptr);
  EXPECT_EQ(t.GetNewPicture()->m_format, CPixelFormat(CPixelFormat::X8R8G8B8));
  EXPECT_NE(t.GetOldPicture(), t.GetNewPicture());
}

TEST_F(ScreenFxDisplay, TheNextTransitionTakesTheTexturesTheLastOneGaveBack) {
  auto first = std::make_unique<CCrossFadeTransition>();
  first->Start();
  first->CaptureNewFrame();
  // The two textures the first transition holds, to be recognised when a later transition reuses
  // them.
  const std::set<C2DTexture*> kept = {first->GetOldPicture(), first->GetNewPicture()};
  ASSERT_EQ(kept.size(), 2u);
  // Started while the first runs, the next has its own.
  auto second = MakeTransition<CCrossFadeTransition>(200);
  second->Start();
  EXPECT_EQ(kept.count(second->GetOldPicture()), 0u);
  first.reset();
  second.reset();
  auto third = MakeTransition<CCrossFadeTransition>(200);
  Screen(kRed);
  third->Start();
  third->CaptureNewFrame();
  // With both earlier transitions destroyed, the third gets both kept textures back, one for each
  // picture.
  EXPECT_EQ(kept.count(third->GetOldPicture()) + kept.count(third->GetNewPicture()), 2u);
  EXPECT_NE(third->GetOldPicture(), third->GetNewPicture());
  // Taken again, they serve as new ones: the first frame shows the old
  // screen captured at the start.
  Screen(kBlue);
  // The first update sets the start time, so progress is 0 and alpha 255, and only the red old
  // picture shows over blue.
  third->Update(1000);
  EXPECT_FALSE(third->Draw());
  EXPECT_TRUE(PresentedIs(Mix(kRed, kBlue, 255)));
  // As the core does it: the next is made while one runs, that one ends,
  // then the next starts and takes the picture it gave back.
  auto fourth = MakeTransition<CCrossFadeTransition>(200);
  third.reset();
  fourth->Start();
  EXPECT_EQ(kept.count(fourth->GetOldPicture()), 1u);
  fourth.reset();

  // A display of another size: the kept textures no longer fit.
  CDisplay::Destroy();
  CDisplay::Create(CDisplaySettings(32, 24, CPixelFormat::X8R8G8B8, kD24S8, 0));
  CCrossFadeTransition resized;
  resized.Start();
  resized.CaptureNewFrame();
  ASSERT_NE(resized.GetOldPicture(), nullptr);
  EXPECT_EQ(resized.GetOldPicture()->m_width, 32u);
  EXPECT_EQ(resized.GetNewPicture()->m_height, 24u);
}

// Updates come every 20 ms, so progress climbs 0.1 per frame over 200 ms. Times 1000 to 1200 draw
// 11 blended frames with falling alpha, and 1220 is the finishing draw.
TEST_F(ScreenFxDisplay, CrossFadeOf200msAt50FramesPerSecond) {
  auto t = MakeTransition<CCrossFadeTransition>(200);
  Screen(kRed);  // the last frame of the old screen
  t->Start();
  // Between Start and the first Update the transition is neither finished nor active and has no
  // start time.
  EXPECT_FALSE(t->IsFinished());
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(t->GetStartTime(), -1);

  int32_t time = 1000;
  int frames = 0;
  int lastAlpha = 256;
  for (;; time += 20) {
    Screen(kBlue);
    EXPECT_TRUE(t->Update(time));
    const int alpha = CCaptureTransition::OverlayAlpha(t->GetProgress());
    const bool finished = t->Draw();
    if (finished) {
      // The finishing draw shows the new picture alone.
      EXPECT_TRUE(PresentedIs(kBlue));
      break;
    }
    ++frames;
    EXPECT_LT(alpha, lastAlpha);
    lastAlpha = alpha;
    EXPECT_TRUE(PresentedIs(Mix(kRed, kBlue, alpha))) << "frame " << frames << " alpha " << alpha;
    // Stops a transition that never finishes from looping forever.
    ASSERT_LT(frames, 50);
  }
  EXPECT_EQ(t->GetStartTime(), 1000);
  EXPECT_EQ(time, 1220) << "the first draw after an update at more than 200 ms finishes";
  EXPECT_EQ(frames, 11) << "progress 0, 0.1 ... 1.0";
  EXPECT_TRUE(t->IsFinished());
  EXPECT_EQ(t->GetProgress(), 1.0f);
  EXPECT_TRUE(t->Stop()) << "Stop answers the previous finished flag";

  // Started again, the cross-fade begins from progress 0.
  Screen(kGreen);
  // A restart puts progress back to 0. Stop then reports not finished and forces progress to 1.
  t->Start();
  EXPECT_EQ(t->GetProgress(), 0.0f);
  EXPECT_FALSE(t->Stop());
  EXPECT_EQ(t->GetProgress(), 1.0f);
}

TEST_F(ScreenFxDisplay, AnInactiveTransitionDrawsNothingAndNeverFinishes) {
  auto t = MakeTransition<CCrossFadeTransition>(100);
  Screen(kRed);
  t->Start();
  Screen(kBlue);
  t->Update(0);
  // While inactive, updates return false, progress stays 0 and nothing is overlaid, so only the
  // blue new screen is presented.
  t->SetActive(false);
  for (int32_t time = 50; time <= 1000; time += 50) {
    Screen(kBlue);
    EXPECT_FALSE(t->Update(time));
    EXPECT_EQ(t->GetProgress(), 0.0f);
    EXPECT_FALSE(t->Draw());
  }
  EXPECT_TRUE(PresentedIs(kBlue));
  // Active again, the progress resumes from the first update's start time.
  t->SetActive(true);
  // The start time stays at 0. At 1050 ms the 100 ms duration has long passed, so this draw
  // finishes.
  t->Update(1050);
  EXPECT_TRUE(t->Draw());
}

TEST_F(ScreenFxDisplay, AZeroDurationFinishesAtItsFirstDraw) {
  auto t = MakeTransition<CCrossFadeTransition>(0);
  Screen(kRed);
  t->Start();
  Screen(kBlue);
  t->Update(500);
  // With a zero duration the progress is NaN after the update, yet the first draw still finishes
  // and sets it to 1.
  EXPECT_TRUE(std::isnan(t->GetProgress()));
  EXPECT_TRUE(t->Draw());
  EXPECT_EQ(t->GetProgress(), 1.0f);
  EXPECT_TRUE(PresentedIs(kBlue));
}

// Points the test script host at its own script manager and a hook that records each action as
// text. Flush runs the queued actions and hands over what was recorded.
class RecordedActions {
 public:
  RecordedActions() {
    TestScriptHost().manager = &m_scripts;
    TestScriptHost().action = &Hook;
    s_seen.clear();
  }
  ~RecordedActions() {
    TestScriptHost().action = nullptr;
    TestScriptHost().manager = nullptr;
  }
  std::vector<std::string> Flush() {
    m_scripts.FlushActions();
    return std::move(s_seen);
  }

 private:
  // Static because the host takes a plain function pointer. Null strings and data are spelt out so
  // the expected lines are exact.
  static void Hook(int32_t handle, const char* name, const char* event, void* data, uint32_t value) {
    s_seen.push_back(std::to_string(handle) + " " + (name ? name : "(null)") + " " + (event ? event : "(null)") + " " +
                     (data ? "data" : "null") + " " + std::to_string(value));
  }
  CScriptManager m_scripts;
  static std::vector<std::string> s_seen;
};
std::vector<std::string> RecordedActions::s_seen;

// Notify handle 7. Over a green new screen the steps are: opaque black at 1000, half way at 1100,
// fully transparent at exactly 1200 (not yet finished, but notified), then the finishing draw at
// 1220, notified again.
TEST_F(ScreenFxDisplay, BlackFadeRevealsTheNewScreenAndTellsItsScript) {
  RecordedActions actions;
  auto t = MakeTransition<CBlackFadeTransition>(200, 7);
  EXPECT_EQ(t->GetNotifyHandle(), 7);
  EXPECT_EQ(t->GetDuration(), 200);
  Screen(kRed);
  t->Start();

  const struct {
    int32_t time;
    bool finished;
    uint32_t shown;
    size_t notifications;
  } steps[] = {
      {1000, false, 0x000000, 0},             // opaque black
      {1100, false, Mix(0, kGreen, 128), 0},  // half way
      {1200, false, kGreen, 1},               // exactly 1: transparent, not finished, told
      {1220, true, kGreen, 1},                // finishing draw, told again
  };
  for (const auto& s : steps) {
    Screen(kGreen);
    t->Update(s.time);
    EXPECT_EQ(t->Draw(), s.finished) << s.time;
    EXPECT_TRUE(PresentedIs(s.shown)) << s.time;
    std::vector<std::string> seen = actions.Flush();
    ASSERT_EQ(seen.size(), s.notifications) << s.time;
    if (!seen.empty()) {
      EXPECT_EQ(seen[0], "7 Fader Black null 0");
    }
  }
}

// Runs until the finishing draw or 300 ms and expects the default handle to queue no action.
TEST_F(ScreenFxDisplay, BlackFadeWithoutAHandleTellsNoOne) {
  RecordedActions actions;
  auto t = MakeTransition<CBlackFadeTransition>(100);
  Screen(kRed);
  t->Start();
  for (int32_t time = 0; time <= 300; time += 50) {
    Screen(kBlue);
    t->Update(time);
    if (t->Draw()) break;
  }
  EXPECT_TRUE(actions.Flush().empty());
}

// Alpha is 255 * (1 - progress) rounded: 0.5 gives 127.5, so 128, and 0.1 gives 229.5, so 230.
// Progress below 0, above 1 or NaN gives full opacity.
TEST(ScreenTransition, OverlayAlpha) {
  const struct {
    float progress;
    int32_t alpha;
  } cases[] = {{0.0f, 255}, {0.5f, 128}, {0.1f, 230}, {1.0f, 0}, {1.5f, 255}, {-0.1f, 255}, {NAN, 255}};
  for (const auto& c : cases) EXPECT_EQ(CCaptureTransition::OverlayAlpha(c.progress), c.alpha) << c.progress;
}

}  // namespace
