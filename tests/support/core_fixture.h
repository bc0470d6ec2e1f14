// A small data folder for starting a whole core, written by code: the
// configuration in developer mode with hardware rendering, the global and
// interface scripts and a string table; an interface that shows texts on
// widgets of its root; and a core that counts (and may keep the pixels of)
// the frames it presents. Shared by the core's tests and benchmarks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/engine/files/test_util.h"
#include "tools/files/strtable_writer.h"

namespace coretest {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes home/config.ini and the loose data under home/CMN/CMN/, and points
// ORVEX_HOME at home. Developer mode reads the data beside the program.
inline void WriteCoreData(const std::filesystem::path& home, const std::string& moreOptions = "") {
  WriteFile(home / "config.ini",
            "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n" + moreOptions);
  const std::filesystem::path data = home / "CMN" / "CMN";
  WriteFile(data / "Scp" / "Global.scp", "started = 1\n");
  WriteFile(data / "Scp" / "Interface.scp",
            "INTERFACE = {}\nfunction INTERFACE:Initialize() initialized = 1 return 1 end\n");
  const std::vector<uint8_t> table = tools::BuildStringTable({{1, "First text", ""}});
  WriteFile(data / "Txt" / "Game.bin", std::string(table.begin(), table.end()));
  setenv("ORVEX_HOME", home.c_str(), 1);
  setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
}

// An interface that shows `count` texts, one under the other.
class CLabelInterface : public CInterface {
 public:
  explicit CLabelInterface(int count = 1) : CInterface(640, 480), m_count(count) {}
  bool Create(const char* script) override {
    if (!CInterface::Create(script)) return false;
    const CColor32 white(0xFFFFFFFFu);
    for (int i = 0; i < m_count; ++i) {
      const float y = 0.1f + 0.8f * float(i) / float(m_count);
      const float h = m_count == 1 ? 0.2f : 0.8f / float(m_count);
      CWidgetBase* widget = NewInterfaceWidget(("Label" + std::to_string(i)).c_str(), 0.1f, y, 0.8f, h, false);
      auto* text = new CTxtItem();
      text->Create(("Label" + std::to_string(i)).c_str(), m_count == 1 ? "HELLO WORLD" : "Line of text", 0, &white,
                   0.1f, y, 0, 0, 0.8f, h);
      widget->SetItem(text);
      GetRoot()->AddChild(widget);
    }
    return true;
  }

 private:
  int m_count;
};

// The 32-bit pixels of a device surface, rows top first (none for another
// depth); answers its width. The device's own surface is locked for reading
// only, so that the pixels read are not sent back to the device.
inline int32_t ReadPixels(Halvane::CDirectDrawSurface& backBuffer, std::vector<uint32_t>& pixels) {
  Halvane::CSurface& surface =
      backBuffer.GetDeviceSurface() ? *backBuffer.GetDeviceSurface() : static_cast<Halvane::CSurface&>(backBuffer);
  surface.VirtualLock(0);
  const size_t count = size_t(surface.width) * size_t(surface.height);
  if (surface.data && surface.BytesPerPixel() == 4) {
    // Every pixel is written below: the vector kept from the last frame is
    // reused as it is, without clearing it first.
    pixels.resize(count);
    for (int32_t y = 0; y < surface.height; ++y)
      std::memcpy(&pixels[size_t(y) * size_t(surface.width)], surface.Row(y), size_t(surface.width) * 4);
  } else {
    pixels.assign(count, 0);
  }
  surface.VirtualUnlock();
  return surface.width;
}

// A core that counts its presented frames and, when asked, keeps the
// pixels of the last one; the engine's core or one derived from it.
template <class Base>
class CProbeCoreOf : public Base {
 public:
  bool OnFrameEnd() override {
    if (keepPixels) {
      width = ReadPixels(this->GetBackBufferSurface(), pixels);
    }
    ++presented;
    return Base::OnFrameEnd();
  }
  // The colour of a pixel of the last frame, without its alpha; a failure
  // and black when no frame holding that pixel was kept.
  uint32_t Pixel(int x, int y) const {
    if (!Holds(x, y)) return 0;
    return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
  }
  // Pixels of the last frame inside a rectangle that are not black.
  int Lit(int left, int top, int right, int bottom) const {
    if (left >= right || top >= bottom || !Holds(left, top) || !Holds(right - 1, bottom - 1)) return 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) != 0;
    return n;
  }
  // Runs the scheduler until that many more frames were presented (the
  // window's pump, which delivers the activation, runs in between). Outside
  // WinMain the window starts hidden; shown, it becomes active.
  void RunFrames(int count) {
    ShowWindow(this->GetWindowHandle(), SW_SHOWNORMAL);
    const int target = presented + count;
    for (int tick = 0; tick < 2000 && presented < target; ++tick) RunDueTasks();
  }
  // Runs frames until the running screen transition (a fade, which lasts a
  // time and not a number of frames) has ended, at most `limit` frames.
  void RunUntilNoTransition(int limit = 300) {
    for (int n = 0; n < limit && this->IsTransitionRunning(); ++n) RunFrames(1);
  }

  bool keepPixels = true;
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int presented = 0;

 private:
  // Whether the kept frame has that pixel; a test failure when it has not
  // (no frame kept yet, or a point outside the screen).
  bool Holds(int x, int y) const {
    if (x >= 0 && y >= 0 && x < width && size_t(y) * size_t(width) + size_t(x) < pixels.size()) return true;
    ADD_FAILURE() << "no pixel (" << x << ", " << y << ") in the kept frame of width " << width << " and "
                  << pixels.size() << " pixels";
    return false;
  }
};
using CProbeCore = CProbeCoreOf<CCore>;

// Deletes the core and the display, and empties the window's message queue.
inline void EndCore() {
  SetCoreInstance(nullptr);
  CDisplay::Destroy();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Create's parameters for the data of WriteCoreData.
struct CCoreFixtureParams {
  std::string root;
  CFontTableEntry font{"DejaVu Sans", -32, 700, 0, 0, 0};
  CCoreCreateParams Make(const std::filesystem::path& home, CInterface* interface) {
    root = home.string() + "/";
    CCoreCreateParams params;
    params.dataRoot = root.c_str();
    params.rootInterface = interface;
    params.stringTableFile = "Txt\\Game.bin";
    params.fontCount = 1;
    params.fontTable = &font;
    return params;
  }
};

// A core of the benchmarks: started on the data of `home` with the root
// interface, keeping no pixels; false when Create fails (the core is still
// the instance, for EndCore).
inline bool StartFrameCore(const std::filesystem::path& home, CInterface* root, CProbeCore*& core) {
  core = new CProbeCore();
  core->keepPixels = false;
  SetCoreInstance(core);
  CCoreFixtureParams params;
  CCoreCreateParams create = params.Make(home, root);
  return core->Create(&create);
}

// Tests that start the core on a data folder they write: the folder (the
// program's own in developer mode) with the data of WriteCoreData, which a
// test may replace file by file, the engine log captured as text, and the
// core, display and window taken down after each test.
class CoreDataFixture : public ::testing::Test {
 protected:
  explicit CoreDataFixture(const char* tag) : dir_(tag) {}

  void SetUp() override {
    Captured().clear();
    win32::SetDebugOutputSink(&Capture);
    WriteCoreData(dir_.path() / "home");
  }
  void TearDown() override {
    EndCore();
    win32::SetDebugOutputSink(nullptr);
    unsetenv("ORVEX_SKIP_CPU_CLOCK");
    unsetenv("ORVEX_HOME");
  }

  // The log as one text since the last clear.
  static std::string& Captured() {
    static std::string log;
    return log;
  }
  template <class T>
  void PutData(const std::string& name, const T& data) {
    // In developer mode the data is loose under the program's folder.
    dir_.Put("home/CMN/CMN/" + name, data);
  }
  CCoreCreateParams Params(CInterface* root) { return params_.Make(dir_.path() / "home", root); }
  // Creates `core` on the label interface and enters scene "Warp_1" of the
  // level file "lvl\town.lvl" (decor "Town", "Harbour"), three frames on.
  template <class Core>
  void StartInTown(Core* core) {
    SetCoreInstance(core);
    CCoreCreateParams params = Params(new CLabelInterface());
    ASSERT_TRUE(core->Create(&params)) << Captured();
    core->QueueLoadLevel("lvl\\town.lvl");
    core->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
    core->RunFrames(3);
    ASSERT_NE(core->GetCurScenePtr(), nullptr) << Captured();
  }

  files_test::ScratchDir dir_;
  CCoreFixtureParams params_;

 private:
  static void Capture(const char* text) { Captured() += text; }
};

}  // namespace coretest
