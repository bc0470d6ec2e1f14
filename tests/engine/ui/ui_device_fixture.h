// The interface items on the real headless device: a core started on a
// data folder written by the test, the test's items updated and drawn in
// each frame, the pointer and keys injected through the engine's input
// state, the presented pixels read back and the item notifications
// recorded in order.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/ui/button_item.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/key_focus.h"
#include "engine/ui/list_box_item.h"
#include "engine/ui/save_item.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_input_box.h"
#include "engine/ui/ui_host.h"
#include "engine/world/interface.h"
#include "engine/world/save_manager.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/core_fixture.h"
#include "tools/files/strtable_writer.h"

namespace uiitems_device {

// A sprite part whose frames are plain boxes of one colour each: frame n
// fills the item's pixel rectangle with colours[n].
class BoxSprite : public CItem {
 public:
  BoxSprite(std::vector<uint32_t> colours, int w, int h, int refW, int refH)
      : CItem(kItemSprite), colours_(std::move(colours)), pixelW_(w), pixelH_(h), refW_(refW), refH_(refH) {}
  void OnPaint() override {
    if (!m_visible) return;
    CWorldHost* host = GetWorldHost();
    const int x = ToPixels(m_x, host->GetScreenWidth()), y = ToPixels(m_y, host->GetScreenHeight());
    const int w = ToPixels(m_width, host->GetScreenWidth()), h = ToPixels(m_height, host->GetScreenHeight());
    GetUiHost()->DrawFilledRect(nullptr, CRectangle(x, y, x + w, y + h), CColor32(colours_[size_t(frame)]));
  }
  std::vector<uint32_t> colours_;
  int pixelW_, pixelH_, refW_, refH_;
  int32_t frame = 0;
};

// Sprite files are named "box<w>x<h>": a box of that pixel size.
class BoxMaker : public CSpritePartMaker {
 public:
  CItem* Create(const char* name, const char* file, int32_t, float x, float y, int32_t refW, int32_t refH,
                bool) override {
    int w = 0, h = 0;
    if (std::sscanf(file, "box%dx%d", &w, &h) != 2) return nullptr;
    auto* sprite = new BoxSprite(colours, w, h, refW, refH);
    sprite->Init(name, x, y, float(w) / float(refW), float(h) / float(refH));
    return sprite;
  }
  int32_t GetFrameCount(CItem* s) override { return int32_t(static_cast<BoxSprite*>(s)->colours_.size()); }
  int32_t GetFrame(CItem* s) override { return static_cast<BoxSprite*>(s)->frame; }
  void SetFrame(CItem* s, int32_t f) override { static_cast<BoxSprite*>(s)->frame = f; }
  void SetPixelExact(CItem*, bool) override {}
  void SetAnimated(CItem*, bool) override {}
  // Normal, hovered, disabled, pressed.
  std::vector<uint32_t> colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
};

struct Notice {
  std::string name, event;
  int32_t value;
  bool operator==(const Notice& o) const { return name == o.name && event == o.event && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
  return out << n.name << ":" << n.event << ":" << n.value;
}

// A core that updates and draws the test's items at the end of each frame,
// keeps the presented pixels and records the item notifications.
class ItemsCore : public coretest::CProbeCore {
 public:
  bool OnFrameEnd() override {
    time += 40;
    for (CItem* item : items) item->Update(time);
    for (CItem* item : items) item->OnPaint();
    return coretest::CProbeCore::OnFrameEnd();
  }
  void OnAction(int32_t, const char* name, const char* event, void*, int32_t value) override {
    notices.push_back({name ? name : "", event ? event : "", value});
  }
  uint32_t At(int x, int y) const { return Pixel(x, y); }
  int Count(int left, int top, int right, int bottom, uint32_t rgb) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == rgb;
    return n;
  }
  std::vector<CItem*> items;
  std::vector<Notice> notices;
  int32_t time = 0;
};

class DeviceItems : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
    const char* resolution = screenWidth_ == 1024 ? "2" : screenWidth_ == 800 ? "1" : "0";
    dir_.Put("home/config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n"
                                "bScreenResolution=" + std::string(resolution) + "\r\n");
    dir_.Put("home/CMN/CMN/Scp/Global.scp", "started = 1\n");
    // The interface script records the sprite notifications it receives.
    dir_.Put("home/CMN/CMN/Scp/Interface.scp",
             "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\nnotes = \"\"\n"
             "function INTERFACE.SpriteNotify(name, inside, clicked)\n"
             "  notes = notes .. name .. \":\" .. inside .. clicked .. \" \"\nend\n"
             "answers = \"\"\nfunction INTERFACE.ActionNotify(name, event, data, value)\n"
             "  answers = answers .. name .. \":\" .. event .. \" \"\nend\n");
    dir_.Put("home/CMN/CMN/Txt/Game.bin",
             tools::BuildStringTable({{1, "First text", ""}, {2, "Oui", ""}, {3, "Non", ""}}));
    root_ = (dir_.path() / "home").string() + "/";
    CCoreCreateParams params;
    params.dataRoot = root_.c_str();
    params.rootInterface = new CInterface(screenWidth_, screenWidth_ * 3 / 4);
    params.stringTableFile = "Txt\\Game.bin";
    params.fontCount = 1;
    params.fontTable = &font_;
    core_ = new ItemsCore();
    SetCoreInstance(core_);
    ASSERT_TRUE(core_->Create(&params));
    if (boxes_) core_->GetHost()->ReplaceSpritePartMaker(&maker_);
    Frames(1);
  }
  void TearDown() override {
    for (CItem* item : core_->items) delete item;
    core_->items.clear();
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    g_mouse.buttons = 0;
    g_mouse.wheelDelta = 0;
    unsetenv("ORVEX_SKIP_CPU_CLOCK");
    unsetenv("ORVEX_HOME");
  }
  void Frames(int count) {
    ShowWindow(core_->GetWindowHandle(), SW_SHOWNORMAL);
    const int target = core_->presented + count;
    for (int tick = 0; tick < 2000 && core_->presented < target; ++tick) RunDueTasks();
  }
  uint32_t WindowId() { return SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle())); }
  // The pointer at a pixel with the left button held or not, for one frame;
  // the button goes through the window's input like a real one.
  void Pointer(int x, int y, bool down) {
    g_mouse.x = x;
    g_mouse.y = y;
    if (down != held_) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = WindowId();
      e.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&e);
      held_ = down;
    }
    Frames(1);
  }
  // A data file under the name the engine asks for.
  void PutData(std::string name, const std::vector<uint8_t>& bytes) {
    std::replace(name.begin(), name.end(), '\\', '/');
    dir_.Put("home/CMN/CMN/" + name, bytes);
  }
  // The sprite notifications the interface script received.
  std::string Notes() { return ScriptText("notes"); }
  // The item notifications ("name:event ") the interface script received.
  std::string Answers() { return ScriptText("answers"); }
  std::string ScriptText(const char* name) {
    int kind = 0;
    CScriptManager::Value value;
    core_->GetScriptManager().GetValueWithName(name, &kind, &value);
    return kind == 2 && value.text ? value.text : "";
  }
  // Runs a chunk in the core's script state, which must succeed.
  void Run(const std::string& chunk) { ASSERT_EQ(core_->GetScriptManager().DoString(chunk.c_str()), 0) << chunk; }
  int32_t InterfaceScript() { return core_->GetRootInterface()->GetScriptHandle(); }
  void Wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = notches;
    SDL_PushEvent(&e);
    Frames(1);
  }
  // Codes as the keys put them in the queue, the keys released at once.
  static void Type(std::initializer_list<int32_t> codes) {
    CKeyboardQueue* queue = CKeyboardQueue::Instance();
    for (int32_t code : codes) queue->Push(code);
    queue->StopRepeat(queue->GetHeldKey());
  }
  template <class T>
  T* Add(T* item) {
    item->SetNotify(true, nullptr);
    core_->items.push_back(item);
    return item;
  }

  files_test::ScratchDir dir_{"uiitemsdev"};
  std::string root_;
  CFontTableEntry font_{"DejaVu Sans", -20, 700, 0, 0, 0};
  ItemsCore* core_ = nullptr;
  BoxMaker maker_;
  // Sprite parts are the boxes above; when cleared, the core's sprite items.
  bool boxes_ = true;
  // The width of the screen and interface, 4:3: 640, 800 or 1024.
  int32_t screenWidth_ = 640;
  bool held_ = false;
};

}  // namespace uiitems_device
