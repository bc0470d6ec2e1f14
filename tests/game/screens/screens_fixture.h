// The game's screens on a game core started on a data folder written here:
// sprites and pictures made by the repository's writers, the screens'
// scripts recording what they are told in the Lua global `seen`, mouse
// clicks and keys pushed through the window's event queue, and the pixels
// of each frame read back from the headless device.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/widget.h"
#include "game/core/game_core.h"
#include "game/core/game_startup.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "game/screens/game_screens.h"
#include "platform/win32/path.h"
#include "platform/win32/sdl_window.h"
#include "tests/support/core_fixture.h"
#include "tools/sprite/sprite_writer.h"
#include "tools/video/hnm_writer.h"

namespace screenstest {

using ProbeGameCore = coretest::CProbeCoreOf<CGameCore>;

// One frame of a sprite: a box of one colour whose top-left corner is drawn
// at (x, y) of the screen.
inline tools::SpriteFrame Box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb) {
  tools::SpriteFrame frame;
  frame.picture.width = width;
  frame.picture.height = height;
  frame.picture.argb.assign(size_t(width) * size_t(height), 0xFF000000u | rgb);
  frame.exportX = x;
  frame.exportY = y;
  return frame;
}

inline std::string Sprite(const std::vector<tools::SpriteFrame>& frames) {
  const std::vector<uint8_t> bytes = tools::BuildSprite(frames);
  return std::string(bytes.begin(), bytes.end());
}

// A JPEG picture of one colour.
inline std::string Jpeg(int32_t width, int32_t height, uint32_t rgb) {
  std::vector<uint8_t> bgr;
  for (int32_t i = 0; i < width * height; ++i) {
    bgr.push_back(uint8_t(rgb));
    bgr.push_back(uint8_t(rgb >> 8));
    bgr.push_back(uint8_t(rgb >> 16));
  }
  const std::vector<uint8_t> bytes = hnm_tools::EncodeJpeg(bgr.data(), width, height, 95);
  return std::string(bytes.begin(), bytes.end());
}

// An 8-bit mono PCM WAV of that many samples at 8000 a second.
inline std::string Wav(uint32_t samples) {
  const std::string data(samples, char(0x80));
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) +
         le16(8) + "data" + le32(samples) + data;
}

// A script table whose notifications are appended to `seen` as
// "name:event;" (actions) and "widget:event;" (widget clicks and releases).
inline std::string RecordingScript(const std::string& table, const std::string& initialize = "") {
  return table + " = {}\nif seen == nil then seen = \"\" end\n" + "function " + table + ":Initialize()\n" +
         initialize + "return 1\nend\nfunction " + table + ":UnInitialize() return 1 end\nfunction " + table +
         ".ActionNotify(name, event, data, value)\n  seen = seen .. name .. \":\" .. event .. \";\"\n  return 1\nend\n" +
         "function " + table + ".WidgetNotify(widget, event, item, text)\n"
         "  if event == \"Release\" and widget ~= \"Root\" then seen = seen .. widget .. \":\" .. event .. text .. \";\" end\nend\n";
}

class GameScreensTest : public coretest::CoreDataFixture {
 protected:
  explicit GameScreensTest(const char* tag) : CoreDataFixture(tag) {}

  void SetUp() override {
    CoreDataFixture::SetUp();
    InstallScriptApi();
    RegisterGameScreens();
    PutData("Scp/Interface.scp", RecordingScript("INTERFACE"));
  }
  void TearDown() override {
    core_ = nullptr;
    CoreDataFixture::TearDown();
    g_mouse.buttons = 0;
  }

  // Starts the game core on the data with a root interface that shows a
  // white text (or, with gameRoot_ set, the game's own root interface with
  // its heads-up windows), and selects the profile "Profile1".
  void Start() {
    core_ = new ProbeGameCore();
    SetCoreInstance(core_);
    CCoreCreateParams params = Params(gameRoot_ ? static_cast<CInterface*>(new CGameInterface(1024, 768))
                                                : new coretest::CLabelInterface());
    // The screens name the game's fonts by index, up to 9.
    fonts_.assign(kGameFontCount, params_.font);
    params.fontCount = kGameFontCount;
    params.fontTable = fonts_.data();
    ASSERT_TRUE(core_->Create(&params));
    root_ = core_->GetActiveInterface();
    core_->CreateProfile("Profile1");
    ASSERT_TRUE(core_->SetProfile("Profile1"));
    core_->RunFrames(1);
  }
  // The notifications recorded since the last call.
  std::string Seen() {
    std::string seen;
    GetScriptVarString("seen", &seen);
    SetScriptVarString("seen", "");
    return seen;
  }
  uint32_t WindowId() const { return SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle())); }
  // Moves the mouse there and presses or releases a button; one frame runs.
  void Mouse(int x, int y, bool down, uint8_t button = SDL_BUTTON_LEFT) {
    g_mouse.x = x;
    g_mouse.y = y;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    SDL_PushEvent(&e);
    core_->RunFrames(1);
  }
  // A press and a release, a frame each, and one more frame.
  void Click(int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    Mouse(x, y, true, button);
    Mouse(x, y, false, button);
    core_->RunFrames(1);
  }
  void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
    core_->RunFrames(1);
  }
  // Runs frames until the condition holds or the time is up; answers it.
  template <class Condition>
  bool RunUntil(Condition condition, int32_t ms = 4000) {
    const int32_t start = core_->GetCurrentTime();
    while (!condition() && core_->GetCurrentTime() - start < ms) core_->RunFrames(1);
    return condition();
  }
  CGameInterface* GameRoot() const { return dynamic_cast<CGameInterface*>(root_); }
  // Lit pixels of the 640 x 480 screen inside a rectangle of the game's
  // 1024 x 768 space.
  int LitIn(int left, int top, int right, int bottom) const {
    return core_->Lit(left * 640 / 1024, top * 480 / 768, right * 640 / 1024, bottom * 480 / 768);
  }
  CWidget* Widget(CInterface* interface, const char* name) {
    auto* root = interface ? dynamic_cast<CWidgetContainer*>(interface->GetRoot()) : nullptr;
    return root ? root->FindByName(name) : nullptr;
  }
  // The host path of a data path of the profile's folder.
  std::string MediaFile() { return win32::ResolvePath(core_->GetProfileMediaFile("Profile1").c_str()); }

  ProbeGameCore* core_ = nullptr;
  CInterface* root_ = nullptr;
  bool gameRoot_ = false;
  std::vector<CFontTableEntry> fonts_;
};

}  // namespace screenstest
