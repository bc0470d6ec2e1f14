// Tests that start the core on a data folder they write: the folder (the
// program's own in developer mode), the environment that points the program
// at it, the engine log captured as text, and the core, display and window
// taken down after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/core.h"
#include "engine/render/display.h"
#include "engine/ui/font_manager.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/engine/files/test_util.h"

class CoreDataFixture : public ::testing::Test {
 protected:
  explicit CoreDataFixture(const char* tag) : dir_(tag) {}

  void SetUp() override {
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
    Captured().clear();
    win32::SetDebugOutputSink(&Capture);
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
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
  // Create parameters on the folder: one string table and one font.
  CCoreCreateParams Params(CInterface* root) {
    root_ = (dir_.path() / "home").string() + "/";
    CCoreCreateParams params;
    params.dataRoot = root_.c_str();
    params.rootInterface = root;
    params.stringTableFile = "Txt\\Game.bin";
    params.fontCount = 1;
    params.fontTable = &font_;
    return params;
  }

  files_test::ScratchDir dir_;
  std::string root_;
  CFontTableEntry font_{"DejaVu Sans", -32, 700, 0, 0, 0};

 private:
  static void Capture(const char* text) { Captured() += text; }
};
