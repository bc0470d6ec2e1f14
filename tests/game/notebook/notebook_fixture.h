// The notebook on the real device: a game core started on a data folder
// that the test writes (a 1024 x 768 screen, the journal's fonts, page
// pictures written with the sprite writer, the string table), a desk
// interface standing for the workshop (its root holds the notebook area,
// it passes widget events and frames to the open book and answers the
// workshop's commands about the object in hand), a host that records the
// remarks, sounds, bonuses, voice lines and videos, and the pointer and
// buttons injected through the engine's input.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/notebook/book.h"
#include "game/notebook/book_page.h"
#include "game/notebook/notebook_host.h"
#include "platform/win32/sdl_window.h"
#include "tests/support/core_fixture.h"
#include "tools/files/strtable_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace notebooktest {

// The workshop's part for the notebook: the notebook area in its root, the
// open book fed with the widget events and the frame's update, the object
// in hand, and every text command it receives.
class CDeskInterface : public CInterface {
 public:
  CDeskInterface() : CInterface(1024, 768) {}
  bool Create(const char* script) override {
    if (!CInterface::Create(script)) return false;
    area = new CWidgetContainer("WNotebook", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    area->Enable(false);
    if (auto* root = dynamic_cast<CWidgetContainer*>(GetRoot())) root->AddChild(area, false);
    return true;
  }
  const char* Command(const char* name, const char* argument) override {
    const std::string arg = argument ? argument : "";
    commands.push_back(std::string(name) + "(" + arg + ")");
    const std::string command = name;
    if (command == "IsDraggedItem") return dragged == arg ? "1" : "0";
    if (command == "HasDraggedItem") return dragged.empty() ? "0" : "1";
    if (command == "IsCursorVisible") return cursorVisible ? "1" : "0";
    if (command == "LeaveDraggedItem" || command == "UndoDragTool") {
      dragged.clear();
      return "1";
    }
    // The books closed, as the root interface does, and one opened at a
    // spread, as the workshop's commands do.
    if (command == "CloseBooks" && book) {
      book->Close();
      return "1";
    }
    if (command == "OpenBook" && book) return book->Open(std::atoi(arg.c_str())) ? "1" : "0";
    return nullptr;
  }
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override {
    CInterface::OnWidgetEvent(widget, code, argument);
    if (book) book->OnEvent(dynamic_cast<CWidget*>(widget), code, int32_t(argument));
  }
  void Update(int32_t ms) override {
    CInterface::Update(ms);
    if (book) book->Update(ms);
  }
  // As the root interface does, it answers "IsCursorVisible" from the
  // core's cursor.
  void OnShowCursor(bool show) override {
    CInterface::OnShowCursor(show);
    cursorVisible = show;
  }
  // The cursor commands only, in order.
  std::vector<std::string> Cursors() const {
    std::vector<std::string> out;
    for (const std::string& c : commands)
      if (c.rfind("SetCursor(", 0) == 0) out.push_back(c.substr(10, c.size() - 11));
    return out;
  }

  CWidgetContainer* area = nullptr;
  CBook* book = nullptr;
  std::string dragged;
  bool cursorVisible = true;
  std::vector<std::string> commands;
};

// Records what the root interface and the workshop would do.
class CRecordingHost : public CNotebookHost {
 public:
  explicit CRecordingHost(CDeskInterface* desk) : desk_(desk) {}
  std::string GetDraggedItemName() override { return desk_->dragged; }
  void DisplayText(const char* text, CColor32 colour, int32_t code) override {
    char line[64];
    std::snprintf(line, sizeof line, " %08X %d", unsigned(colour), code);
    notes.push_back(std::string("Text:") + text + line);
  }
  // The root interface tells its script of the sound: here the line of
  // script set for that sound, if any, runs once.
  void SoundEvent(const char* name, int32_t value) override {
    notes.push_back("Sound:" + std::string(name) + " " + std::to_string(value));
    auto it = onSound.find(name);
    if (it == onSound.end()) return;
    const std::string script = it->second;
    onSound.erase(it);
    RunScript(script.c_str());
  }
  void Bonus(const char* name) override { notes.push_back("Bonus:" + std::string(name)); }
  void StartVoixOffCharacter(int32_t text, const char* speaker) override {
    notes.push_back("Voice:" + std::to_string(text) + " " + speaker);
  }
  void PlayBookVideo(const char* video, const char* subtitles) override {
    notes.push_back("Video:" + std::string(video) + " " + subtitles);
  }
  bool HoldsObject(const char* name) override { return held.count(name) != 0; }
  CWidget* FindRootWindow(const char* name) override {
    auto it = rootWindows.find(name);
    return it == rootWindows.end() ? CNotebookHost::FindRootWindow(name) : it->second;
  }
  // The notes of one kind ("Sound:", "Text:" ...), in order.
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& n : notes)
      if (n.rfind(kind, 0) == 0) out.push_back(n.substr(kind.size()));
    return out;
  }

  std::vector<std::string> notes;
  std::map<std::string, std::string> onSound;
  std::set<std::string> held;
  std::map<std::string, CWidget*> rootWindows;

 private:
  CDeskInterface* desk_;
};

using CNotebookCore = coretest::CProbeCoreOf<CGameCore>;

// One frame of a flat colour, w x h pixels, drawn at (x, y) of the screen.
inline tools::SpriteFrame Box(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb) {
  return {{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF000000 | rgb)}, x, y};
}

class NotebookFixture : public coretest::CoreDataFixture {
 protected:
  NotebookFixture() : CoreDataFixture("notebook") {}

  void SetUp() override {
    CoreDataFixture::SetUp();
    dir_.Put("home/config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n"
                                "bScreenResolution=2\r\n");
    fonts_.assign(20, CFontTableEntry{"DejaVu Sans", -14, 400, 0, 0, 0});
    // The scripts the pages run reach the game as the program's do.
    InstallScriptApi();
  }
  void TearDown() override {
    SetNotebookHost(nullptr);
    if (desk_) desk_->book = nullptr;
    g_mouse.buttons = 0;
    CoreDataFixture::TearDown();
  }

  // Writes the string table; texts not listed read "T<number>".
  void PutTexts(const std::vector<int32_t>& numbers) {
    std::vector<tools::StringEntry> entries;
    for (int32_t n : numbers) entries.push_back({uint32_t(n), "T" + std::to_string(n), ""});
    PutData("Txt/Game.bin", tools::BuildStringTable(entries));
  }
  // Every text the journal names, each "T<number>".
  void PutJournalTexts() {
    std::vector<int32_t> numbers;
    for (int32_t n = 1000; n <= 3700; ++n) numbers.push_back(n);
    PutTexts(numbers);
  }
  void PutSprite(std::string file, const std::vector<tools::SpriteFrame>& frames) {
    std::replace(file.begin(), file.end(), '\\', '/');
    PutData(file, tools::BuildSprite(frames));
  }
  // A page background covering its page rectangle in one colour.
  void PutPageBackground(const char* letter, int32_t number, uint32_t rgb) {
    const float* r = number % 2 == 1 ? CBookPage::kLeftRect : CBookPage::kRightRect;
    PutSprite("SPR/" + std::string(letter) + "_" + std::to_string(number) + "_page.SPR",
              {Box(int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), rgb)});
  }

  // Starts the game core with the desk as its root and active interface.
  void Start() {
    desk_ = new CDeskInterface();
    CCoreCreateParams params = Params(desk_);
    params.fontCount = int32_t(fonts_.size());
    params.fontTable = fonts_.data();
    core_ = new CNotebookCore();
    SetCoreInstance(core_);
    ASSERT_TRUE(core_->Create(&params));
    core_->SetDialogManager(new CGameDialogManager());
    host_ = std::make_unique<CRecordingHost>(desk_);
    SetNotebookHost(host_.get());
    Frames(1);
  }
  void Frames(int count) { core_->RunFrames(count); }
  uint32_t WindowId() { return SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle())); }
  // The pointer at a pixel of the 1024 x 768 screen, a button held or not,
  // for one frame; the buttons go through the window's input.
  void Pointer(int x, int y, bool left = false, bool right = false) {
    g_mouse.x = x;
    g_mouse.y = y;
    PushButton(SDL_BUTTON_LEFT, left, leftHeld_);
    PushButton(SDL_BUTTON_RIGHT, right, rightHeld_);
    Frames(1);
  }
  // A left click: pressed for one frame, released the next.
  void Click(int x, int y) {
    Pointer(x, y, true);
    Pointer(x, y, false);
  }
  void Run(const char* script) { core_->GetScriptManager().DoString(script); }
  float Var(const char* name) { return notebook::ScriptVar(name); }
  void Tell(const char* line) { core_->GetDialogManager()->SetRetortTold(line); }
  // The book on the desk, with the notebook area as its parent.
  void Attach(CBook& book) {
    book.SetParent(desk_->area);
    desk_->book = &book;
  }
  // A save of the book and its read-back into another book.
  std::string SaveBytes(CBook& book) {
    const std::string path = (dir_.path() / "book.sav").string();
    win32::FILE* file = win32::fopen(path.c_str(), "wb");
    EXPECT_TRUE(book.Save(file));
    win32::fclose(file);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool LoadBytes(CBook& book, const std::string& bytes) {
    const std::string path = (dir_.path() / "book.sav").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    win32::FILE* file = win32::fopen(path.c_str(), "rb");
    const bool ok = book.Load(file);
    win32::fclose(file);
    return ok;
  }
  // A window of the notebook area's tree by name, containers included.
  CWidget* Window(const char* name) { return Named(desk_->area, name); }
  // A window's rectangle on the screen, in pixels; false when it is not in
  // the notebook area's tree.
  bool ScreenRect(CWidget* target, float out[4]) { return Find(desk_->area, target, 0, 0, 1024, 768, out); }
  // A click in the middle of a window.
  void ClickOn(CWidget* window) {
    float r[4] = {};
    ASSERT_TRUE(ScreenRect(window, r)) << (window ? window->GetName() : "null");
    Click(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2));
  }
  // The pointer moved over a window (no button).
  void HoverOn(CWidget* window) {
    float r[4] = {};
    ASSERT_TRUE(ScreenRect(window, r)) << (window ? window->GetName() : "null");
    Pointer(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2));
  }
  // The paragraphs of a text block, in order: "text/font".
  std::vector<std::string> Paragraphs(const char* block) {
    std::vector<std::string> out;
    auto* container = dynamic_cast<CWidgetContainer*>(Window(block));
    if (!container) return out;
    for (CWidget* run : container->GetChildren()) {
      auto* text = dynamic_cast<CTxtItem*>(run->GetItem());
      out.push_back(text ? std::string(text->GetText()) + "/" + std::to_string(text->font) : "?");
    }
    return out;
  }
  static std::string TextOf(CWidget* window) {
    auto* text = window ? dynamic_cast<CTxtItem*>(window->GetItem()) : nullptr;
    return text && text->GetText() ? text->GetText() : "";
  }
  static int32_t FrameOf(CWidget* window) {
    CSprItem* sprite = CBookPage::SpriteOf(window);
    return sprite ? sprite->GetFrame() : -1;
  }
  int CountLog(const std::string& text) {
    int n = 0;
    for (size_t at = Captured().find(text); at != std::string::npos; at = Captured().find(text, at + 1)) ++n;
    return n;
  }

  std::vector<CFontTableEntry> fonts_;
  CNotebookCore* core_ = nullptr;
  CDeskInterface* desk_ = nullptr;
  std::unique_ptr<CRecordingHost> host_;

 private:
  static CWidget* Named(CWidget* node, const char* name) {
    if (notebook::SameName(node->GetName(), name)) return node;
    if (auto* container = dynamic_cast<CWidgetContainer*>(node))
      for (CWidget* child : container->GetChildren())
        if (CWidget* found = Named(child, name)) return found;
    return nullptr;
  }
  static bool Find(CWidget* node, CWidget* target, float px, float py, float pw, float ph, float out[4]) {
    const float x = px + node->GetX() * pw, y = py + node->GetY() * ph, w = node->GetW() * pw,
                h = node->GetH() * ph;
    if (node == target) {
      out[0] = x, out[1] = y, out[2] = w, out[3] = h;
      return true;
    }
    auto* container = dynamic_cast<CWidgetContainer*>(node);
    if (!container) return false;
    for (CWidget* child : container->GetChildren())
      if (Find(child, target, x, y, w, h, out)) return true;
    return false;
  }
  void PushButton(uint8_t button, bool down, bool& held) {
    if (down == held) return;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    SDL_PushEvent(&e);
    held = down;
  }
  bool leftHeld_ = false;
  bool rightHeld_ = false;
};

}  // namespace notebooktest
