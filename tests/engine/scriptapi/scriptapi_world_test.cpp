// The script API's world families run from Lua snippets on a started core:
// levels loaded and changed at the next frame, the warp state saved and
// brought back; the menu's pages built, activated and drawn with their
// items; items created at run time, set up and destroyed; the inventory,
// the drag and the widgets of the interfaces; and handles that are stale,
// foreign or of another kind answered without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/audio/sound_entity.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/frame.h"
#include "engine/base/input_recorder.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/transition.h"
#include "engine/world/decor.h"
#include "engine/ui/button_item.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_item.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/level.h"
#include "engine/world/menu.h"
#include "engine/world/scene.h"
#include "engine/world/world_host.h"
#include "engine/script/script_manager.h"
#include "lua40/tolua/tolua.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tools/video/hnm_writer.h"

namespace {

using namespace level_test;

// A silent 16 x 16 movie of grey pictures at 25 frames per second.
std::vector<uint8_t> SmallMovie(int32_t frames) {
  hnm_tools::CHnmWriter writer;
  writer.width = writer.height = 16;
  writer.frameDuration = 8;
  const std::vector<uint8_t> grey(16 * 16 * 3, 128);
  const hnm_tools::Chunk picture = hnm_tools::MakeChunk("JP", 0, hnm_tools::EncodeJpeg(grey.data(), 16, 16));
  for (int32_t k = 0; k < frames; ++k) writer.AddFrame({picture});
  return writer.Build();
}

// A still sprite of a file named "box<w>x<h>": that many pixels of the
// reference screen; any other file makes none.
class BoxSprite : public CItem {
 public:
  BoxSprite() : CItem(kItemSprite) {}
};
class BoxMaker : public CSpritePartMaker {
 public:
  CItem* Create(const char* name, const char* file, int32_t, float x, float y, int32_t refW, int32_t refH,
                bool) override {
    int w = 0, h = 0;
    if (!file || std::sscanf(file, "box%dx%d", &w, &h) != 2) return nullptr;
    auto* sprite = new BoxSprite();
    sprite->Init(name, x, y, float(w) / float(refW), float(h) / float(refH));
    return sprite;
  }
  int32_t GetFrameCount(CItem*) override { return 1; }
  int32_t GetFrame(CItem*) override { return 0; }
  void SetFrame(CItem*, int32_t) override {}
  void SetPixelExact(CItem*, bool) override {}
  void SetAnimated(CItem*, bool) override {}
};

// The root interface: one text on the widget "Label0" of its root, and the
// commands it receives.
class RootInterface : public coretest::CLabelInterface {
 public:
  const char* Command(const char* command, const char* argument) override {
    commands.push_back(std::string(command ? command : "") + " " + (argument ? argument : ""));
    return nullptr;
  }
  std::vector<std::string> commands;
};

// A puzzle screen of the game's, named at its creation.
class PuzzleScreen : public CScreen {
 public:
  explicit PuzzleScreen(const char* name) { BaseCreate(name, nullptr, 100.0f); }
  bool Load() override { return true; }
  void Update(int32_t) override { ++Updates(); }
  static int& Updates() {
    static int updates = 0;
    return updates;
  }
};

// A puzzle screen that shows an item it does not own. Its update runs the
// script lines it is given, which may end it and delete that item; its own
// code then goes on with what it shows.
class VaultScreen : public CScreen {
 public:
  explicit VaultScreen(const char* name) { BaseCreate(name, nullptr, 100.0f); }
  bool Load() override { return true; }
  void Update(int32_t) override {
    if (lines.empty()) return;
    GetWorldHost()->GetScriptManager()->DoString(lines.c_str());
    lines.clear();
    Seen() = shown ? shown->GetName() : "";
  }
  void ForgetItem(const CItem* item) override {
    if (shown == item) shown = nullptr;
  }
  // The name of the item shown after the lines ran; empty when none.
  static std::string& Seen() {
    static std::string seen;
    return seen;
  }
  CItem* shown = nullptr;
  std::string lines;
};

// The game layer: it knows two puzzles, "Chess" and "Vault".
class GameCore : public coretest::CProbeCore {
 public:
  CScreen* CreateScreen(const char* name) override {
    // As the game's factory does, the screen made is queued for the next
    // frame.
    CScreen* screen = std::string(name) == "Chess"   ? static_cast<CScreen*>(new PuzzleScreen(name))
                      : std::string(name) == "Vault" ? new VaultScreen(name)
                                                     : nullptr;
    if (screen) QueueSetInterface(screen);
    return screen;
  }
  // Kind 1 is a short cross-fade; the others make none.
  CScreenTransition* CreateTransition(int32_t kind) override {
    if (kind != 1) return nullptr;
    CTransitionParams params;
    params.duration = 150;
    auto* transition = new CCrossFadeTransition();
    transition->SetParams(&params);
    return transition;
  }
};

class ScriptWorld : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    auto item = [](const std::string& name, int32_t kind) { return Item(name, kind, 0, 0.0f, "", "CTestItem"); };
    level_tool::Level level = OneDecor({Scene("Warp_1", 0, {item("pano", kItemWarp), item("Door", kItemSpw)}),
                                        Scene("Inside", 2, {item("view", kItemFixedView)})},
                                       "DE");
    PutData("lvl/town.lvl", level_tool::Write(level));
    // A second level of two decors, its items of the types their kinds
    // have in real levels.
    level_tool::Level port = OneDecor({Scene("Warp_1", 0,
                                             {Item("pano", kItemWarp), Item("Lamp", kItemSpw),
                                              Item("Gate", kItemZone), Item("Crate", kItem3D)}),
                                       Scene("Cabin", 2, {Item("view", kItemFixedView), Item("Chest", kItemSpw)})},
                                      "DE");
    port.name = "Port";
    port.decors[0].name = "Quay";
    level_tool::Decor hold;
    hold.name = "Hold";
    hold.scenes.push_back(Scene("Warp_2", 0, {Item("pano2", kItemWarp)}));
    port.decors.push_back(std::move(hold));
    PutData("lvl/port.lvl", level_tool::Write(port));
    PutData("Vid/Clip.hnm", SmallMovie(8));
    PutData("Wav/Tone2.wav", scriptapi_test::ToneWav());
    // One recorded key press, 5 s into the recording, and the end event.
    std::vector<uint8_t> recording(32, 0);
    recording[0] = 1, recording[1] = 57, recording[4] = 1;
    recording[12] = 0x88, recording[13] = 0x13;
    PutData("Scp/Keys.rec", recording);
    PutData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() return 1 end\n");
    // A page's background: the whole screen in black.
    const std::vector<uint8_t> black(size_t(640) * 480 * 3, 0);
    PutData("Pic/main.jpg", hnm_tools::EncodeJpeg(black.data(), 640, 480));
    // Two plain pictures, the second in its small version only.
    const std::vector<uint8_t> white(size_t(32) * 24 * 3, 255);
    std::vector<uint8_t> green(size_t(16) * 12 * 3, 0);
    for (size_t i = 1; i < green.size(); i += 3) green[i] = 255;
    PutData("Pic/White.jpg", hnm_tools::EncodeJpeg(white.data(), 32, 24));
    PutData("Pic/Green_S.jpg", hnm_tools::EncodeJpeg(green.data(), 16, 12));
    PutData("Scp/Page.scp", "PAGE = {}\nfunction PAGE:Initialize() return 1 end\n"
                            "function PAGE.ActionNotify(name, event, data, value) heard = name .. '/' .. event .. "
                            "'/' .. value return 1 end\n");
  }
  CInterface* NewRootInterface() override { return root_ = new RootInterface(); }
  coretest::CProbeCore* NewCore() override { return new GameCore(); }
  void SetUp() override {
    ScriptApi::SetUp();
    // After the core started: its host installs the real makers, which
    // the test's boxes and backdrop replace.
    core_->GetHost()->ReplaceSpritePartMaker(&maker_);
    CItem::ClearLoaders();
    CItem::AddLoader("CTestItem", TestLoader, TestCreater, TestDestroyer, 16);
  }
  void TearDown() override {
    ScriptApi::TearDown();
    CItem::ClearLoaders();
  }
  void Frames(int count) { core_->RunFrames(count); }
  // A core whose current scene is Warp_1 of the town, reached by script.
  void EnterTown() {
    Frames(1);
    EXPECT_EQ(Number(R"(LoadLevel("lvl\\town.lvl") + SetStateLevel("Town", "Harbour", "Warp_1", ""))"), 0);
    Frames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  }
  // Sets a global to a user-type object owned by the test.
  void SetObject(const char* global, void* object, const char* type) {
    tolua_pushusertype(L_, object, tolua_tag(L_, type));
    lua_setglobal(L_, global);
  }

  BoxMaker maker_;
  RootInterface* root_ = nullptr;
};

TEST_F(ScriptWorld, NamesChangesAndTheWarpStateOfLevels) {
  // No level yet: empty texts, or nil where the names say so.
  Captured().clear();
  EXPECT_EQ(Text("GetCurLevelName()"), "<nil>");
  EXPECT_NE(Captured().find("Erreur( CCore \\ GetCurLevelName ) : Erreur curlevel invalide !"), std::string::npos);
  EXPECT_EQ(Text("GetCurDecorName() .. GetCurSceneName() .. GetCurLevelFileName() .. GetCurSceneName2()"), "");
  EXPECT_EQ(Text("GetCurDecorShortCut()"), "<nil>");
  EXPECT_EQ(Text("GetLastDecorName() .. GetLastSceneName() .. GetLastDecorShortCut()"), "");
  EXPECT_EQ(Number(R"(LoadLevel("..\\town.lvl"))"), -1);

  // The level is read and made current at the next frame, not in the call.
  Frames(1);
  EXPECT_EQ(Number(R"(LoadLevel("lvl\\town.lvl") + SetStateLevel("Town", "Harbour", "Warp_1", ""))"), 0);
  EXPECT_FALSE(core_->HasCurLevel());
  EXPECT_EQ(root_->commands, std::vector<std::string>{"SetHandleIsolatedZone 1"});
  Frames(3);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(Text("GetCurLevelName()"), "Town");
  EXPECT_EQ(Text("GetLevelName()"), "<nil>");
  EXPECT_EQ(Text("GetCurLevelFileName()"), "lvl\\town.lvl");
  EXPECT_EQ(Text("GetCurSceneName2()"), "DEWarp_1");
  EXPECT_EQ(Text("GetCurDecorShortCut()"), "DE");

  // The warp state of a panorama: the place and the camera.
  core_->GetCurScenePtr()->SetCameraView(CQuaternion(0.0f, 0.0f, 0.0f, 1.0f), C3DVector(1.0f, 2.0f, 3.0f), 0.75f);
  EXPECT_EQ(Number("SaveWarpState()"), 0);
  EXPECT_EQ(Text("CurLevelFile .. CurLevel .. CurDecor .. CurScene"), "lvl\\town.lvlTownHarbourWarp_1");
  EXPECT_EQ(Number("CurViewFOV"), 0.75);
  EXPECT_EQ(Number("CurViewQuaternion3"), 1);

  // A change of scene within the decor at the next frame; the place before
  // it becomes the last place.
  EXPECT_EQ(Number(R"(SetStateDecor("Harbour", "Inside", ""))"), 0);
  EXPECT_EQ(Text("GetCurSceneName()"), "Warp_1");
  Frames(2);
  EXPECT_EQ(Text("GetCurSceneName()"), "Inside");
  EXPECT_EQ(Text("GetLastSceneName() .. GetLastDecorName() .. GetLastDecorShortCut()"), "Warp_1HarbourDE");

  // A fixed view updates the names only; the orientation is not restored.
  Run("CurViewFOV = 9 CurLevel = 'Elsewhere'");
  EXPECT_EQ(Number("SaveWarpState() + RestaureOrientation()"), 0);
  EXPECT_EQ(Text("CurScene .. CurLevel"), "InsideTown");
  EXPECT_EQ(Number("CurViewFOV"), 9);

  // Back to the saved place at the next frame, then to the saved view.
  CQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
  C3DVector position(0.0f, 0.0f, 0.0f);
  SetObject("q", &rotation, "CQuaternion");
  SetObject("v", &position, "C3DVector");
  Run(R"(SaveWarpState("lvl\\town.lvl", "Town", "Harbour", "Warp_1", q, v, 0.5))");
  EXPECT_EQ(Number("RestaureWarpState()"), 0);
  EXPECT_EQ(Text("GetCurSceneName()"), "Inside");
  Frames(3);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(Text("GetCurSceneName()"), "Warp_1");
  Run("CurViewFOV = 0.5");
  EXPECT_EQ(Number("RestaureOrientation()"), 0);
  Frames(2);
  EXPECT_FLOAT_EQ(core_->GetCurScenePtr()->GetCameraFOV(), 0.5f);

  // A view named with a change of scene is looked for once it is applied.
  Captured().clear();
  EXPECT_EQ(Number(R"(SetStateDecor("Harbour", "Warp_1", "nowhere"))"), 0);
  EXPECT_EQ(Captured().find("Erreur view introuvable"), std::string::npos);
  Frames(2);
  EXPECT_NE(Captured().find("Erreur view introuvable"), std::string::npos) << Captured();

  // The current scene let go first, then the same place again.
  EXPECT_EQ(Number("RestaureWarpStateSceneUnactivate()"), 0);
  Frames(3);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(Text("GetCurSceneName()"), "Warp_1");

  // Destroying: the immediate form does nothing, the others wait.
  EXPECT_EQ(Number("DestroyAllLevelIm()"), -1);
  EXPECT_EQ(Number("DestroyLevel(nil)"), -1);
  EXPECT_EQ(core_->GetLevels().size(), 1u);
  EXPECT_EQ(Number("DestroyAllLevel()"), 0);
  EXPECT_EQ(core_->GetLevels().size(), 1u);
  Frames(1);
  EXPECT_TRUE(core_->GetLevels().empty());
  EXPECT_EQ(Number("SaveWarpState()"), 0);
  EXPECT_EQ(Text("CurScene"), "<nil>");
  Captured().clear();
  EXPECT_EQ(Number("RestaureOrientation()"), 0);
  EXPECT_NE(Captured().find("Bad scene ptr : resaureorientation"), std::string::npos);
  // Globals that do not hold a place queue nothing.
  Run("CurLevel = {}");
  EXPECT_EQ(Number("RestaureWarpState()"), -1);
}

TEST_F(ScriptWorld, TheSevenArgumentWarpStateAndItsOverloads) {
  CQuaternion rotation(0.1f, 0.2f, 0.3f, 0.9f);
  C3DVector position(4.0f, 5.0f, 6.0f);
  SetObject("q", &rotation, "CQuaternion");
  SetObject("v", &position, "C3DVector");
  EXPECT_EQ(Number(R"(SaveWarpState("f.lvl", "L", "D", "S", q, v, 0.25))"), 0);
  EXPECT_EQ(Text("CurLevelFile .. CurLevel .. CurDecor .. CurScene"), "f.lvlLDS");
  EXPECT_FLOAT_EQ(float(Number("CurViewQuaternion1")), 0.2f);
  EXPECT_EQ(Number("CurViewTranslation2"), 6);
  EXPECT_EQ(Number("CurViewFOV"), 0.25);
  // Anything else is refused by the first registration's text.
  for (const char* call : {"SaveWarpState(1)", R"(SaveWarpState("f", "L", "D", "S", v, q, 0.25))",
                           R"(SaveWarpState("f", "L", "D", "S", nil, v, 0.25))",
                           R"(SaveWarpState("f", "L", "D", "S", q, v, 0.25, 1))"})
    EXPECT_NE(ErrorOf(call).find("error in function 'SaveWarpState'."), std::string::npos) << call;
}

TEST_F(ScriptWorld, MenuPagesShowTheirItems) {
  EXPECT_EQ(Text("GetMenuPtr()"), "<nil>");
  EXPECT_EQ(Number("PauseSoundMenu('x') + ResumeSoundMenu('x')"), -2);
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run("m = GetMenuPtr()");
  Run(R"(p = CreatePageMenu(m, "Main", "Pic\\main.jpg", "", "Scp\\Page.scp"))");
  EXPECT_EQ(Text("type(p)"), "userdata");
  EXPECT_NE(core_->GetMenu()->FindPagePtr("Main"), nullptr);
  EXPECT_EQ(Text(R"(CreatePageMenu(m, "Main", "Pic\\main.jpg", "", ""))"), "<nil>");  // the name is taken
  EXPECT_EQ(Text(R"(CreatePageMenu(m, "Other", "..\\main.jpg", "", ""))"), "<nil>");
  Run(R"(CreatePageMenu(m, "Plain", "Pic\\plain.jpg", "", ""))");
  const double handle = Number("GetScriptPage(m, 'Main')");
  EXPECT_GE(handle, 0);
  EXPECT_EQ(Number("GetScriptPage(m, 'Plain')"), -1);
  EXPECT_EQ(Number("GetScriptPage(m, 'Nowhere')"), -1);
  Captured().clear();
  EXPECT_EQ(Number("ChangeScriptPage(m, 'Nowhere', 'Scp\\\\Page.scp')"), 0);
  EXPECT_NE(Captured().find("Erreur( CMenu \\ ChangeScriptPage ) : Erreur page inexistant !"), std::string::npos);

  // A red title on the page, drawn once the page is active and the menu shown.
  Run("t = CreateTextItem('Title', -1, 0, 0.1, 0.1, 0.5, 0.2, 255, 0, 0, 'HA_LEFT', 'VA_TOP')");
  EXPECT_EQ(Number("SetTxtTxtItem('Menu', 'Main', 'Title', 'HELLO')"), -1);  // not on the page yet
  EXPECT_EQ(Number("AddItemMenu(m, 'Main', 'Title')"), 0);
  EXPECT_EQ(Number("AddItemMenu(m, 'Main', 'Title')"), -1);
  EXPECT_EQ(Number("AddItemMenu(m, 'Main', 'Nothing')"), -1);
  EXPECT_EQ(Number("SetTxtTxtItem('menu', 'Main', 'Title', 'HELLO')"), -1);  // the name's case counts
  EXPECT_EQ(Number("SetTxtTxtItem('Menu', 'Main', 'Title', 'HELLO')"), 0);
  EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  EXPECT_TRUE(core_->IsMenuActive());
  EXPECT_TRUE(core_->IsTempCursor());  // the menu shows its own cursor
  // The title's red pixels over the black picture (a decoded picture is
  // only nearly black).
  auto titlePixels = [this] {
    int n = 0;
    for (int y = 48; y < 144; ++y)
      for (int x = 64; x < 384; ++x) n += (core_->Pixel(x, y) >> 16) >= 0x80;
    return n;
  };
  Frames(2);
  EXPECT_GT(titlePixels(), 0);
  EXPECT_EQ(Number("ShowItemMenu('Menu', 'Main', 'Title', 2)"), 0);  // only 1 shows
  Frames(2);
  EXPECT_EQ(titlePixels(), 0);
  EXPECT_EQ(Number("EnableItemMenu('Menu', 'Main', 'Title', 0)"), 0);
  EXPECT_FALSE(core_->FindItem("Title")->IsEnabled());

  // A slider's level: clamped to its range, and the page's script hears of it.
  Run("CreateVerticalSliderItem('Volume', 'box10x10', 0.8, 0.1, 0.05, 0.5)");
  Run("AddItemMenu(m, 'Main', 'Volume') SetNotifyItem('Volume', m, 1)");
  Run("SetScriptItem('Volume', " + std::to_string(int(handle)) + ")");
  EXPECT_EQ(Number("SetSliderLevel(m, 'Main', 'Volume', -5)"), 0);
  EXPECT_EQ(Number("GetSliderLevel(m, 'Main', 'Volume')"), 0);
  Frames(2);
  EXPECT_EQ(Text("heard"), "Volume/Scroll/0");
  EXPECT_EQ(Number("SetSliderLevel(m, 'Main', 'Volume', 250) + GetSliderLevel(m, 'Main', 'Volume')"), 100);
  EXPECT_EQ(Number("GetSliderLevel(m, 'Main', 'Title')"), -1);  // not a slider

  // Link texts on a page.
  Run("CreateLinkTextItem('Links', 'Go @1[north] or @2[south]', 0, 0.1, 0.5, 0.5, 0.05)");
  Run("AddItemMenu(m, 'Main', 'Links')");
  EXPECT_EQ(Number("SetLinkTxtItem('Menu', 'Main', 'Links', '@3[west]')"), 0);
  EXPECT_EQ(static_cast<CLinkTextItem*>(core_->FindItem("Links"))->GetLinkCount(), 1);
  EXPECT_EQ(Number("SetLinkTextLevel(m, 'Main', 'Links', 50)"), 0);
  EXPECT_EQ(static_cast<CLinkTextItem*>(core_->FindItem("Links"))->GetLevel(), 50.0f);

  // A run-time item destroyed while a page shows it leaves the page first.
  EXPECT_EQ(Number("DestroyItemByName('Links')"), 0);
  EXPECT_EQ(core_->GetMenu()->FindPagePtr("Main")->GetItems().size(), 2u);
  Frames(2);

  // Menus that are not the core's, pictures and sounds.
  EXPECT_EQ(Number("ActivatePage(nil, 'Main') + ActivatePage(t, 'Main') + GetScriptPage(t, 'Main')"), -3);
  EXPECT_EQ(Number("ChangeImageItem('Menu', 'Main', 'Title', 'Pic01.jpg', 1)"), -1);
  EXPECT_EQ(Number("PauseSoundMenu('nothing') + ResumeSoundMenu('nothing')"), 0);
  EXPECT_EQ(Number("ActivatePage(m, 'Nowhere')"), -1);
  EXPECT_EQ(Number("RefreshPage(m, 'Main') + RefreshPage(m, 'Nowhere')"), -1);
  EXPECT_EQ(Number("DisplayMenu(0)"), 0);
  EXPECT_FALSE(core_->IsMenuActive());
  EXPECT_FALSE(core_->IsTempCursor());
}

TEST_F(ScriptWorld, APagePictureIsChangedInPlace) {
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run(R"(m = GetMenuPtr() CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  // A white picture scaled to 100 x 80 pixels at (200, 120) on the page.
  auto* photo = new CJpegItem();
  ASSERT_TRUE(photo->Create("Photo", "Pic\\White.jpg", &core_->GetScreenSurface(), 200, 120, 100, 80)) << Captured();
  core_->RegisterItem(photo);
  // The activated page makes entry 14 the cursor shown over the menu.
  core_->SetTempCursorIndex(3);
  EXPECT_EQ(Number("AddItemMenu(m, 'Main', 'Photo') + ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  EXPECT_EQ(core_->GetTempCursorIndex(), 14);
  EXPECT_TRUE(core_->IsTempCursor());
  auto colourAt = [this](int x, int y) { return core_->Pixel(x, y) & 0xFFFFFF; };
  auto green = [](uint32_t c) { return ((c >> 8) & 0xFF) > 0xA0 && (c >> 16) < 0x60; };
  auto white = [](uint32_t c) { return (c >> 16) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0; };
  Frames(2);
  EXPECT_TRUE(white(colourAt(250, 160))) << std::hex << colourAt(250, 160);

  // The small version of the file, at the old place and size.
  EXPECT_EQ(Number("ChangeImageItem('Menu', 'Main', 'Photo', 'Pic\\\\Green.jpg', 1)"), 0) << Captured();
  EXPECT_STREQ(photo->GetFileName(), "Pic\\Green_S.jpg");
  EXPECT_EQ(photo->GetName(), "Photo");
  EXPECT_EQ(photo->GetPictureWidth(), 16u);
  Frames(2);
  for (const auto& [x, y] : {std::pair{202, 122}, {250, 160}, {297, 197}})
    EXPECT_TRUE(green(colourAt(x, y))) << x << "," << y << " " << std::hex << colourAt(x, y);
  EXPECT_FALSE(green(colourAt(196, 160)));
  EXPECT_FALSE(green(colourAt(304, 160)));

  // Refusals: the menu's name, the page, the item, its kind and a file
  // outside the data; a picture that cannot be read leaves it released.
  Run("CreateTextItem('Title', -1, 0, 0.1, 0.1, 0.5, 0.2, 255, 0, 0, 'HA_LEFT', 'VA_TOP') AddItemMenu(m, 'Main', 'Title')");
  Captured().clear();
  struct Case {
    const char* call;
    const char* logged;
  } const cases[] = {
      {"ChangeImageItem('menu', 'Main', 'Photo', 'Pic\\\\White.jpg', 0)", ""},
      {"ChangeImageItem('Menu', 'Nowhere', 'Photo', 'Pic\\\\White.jpg', 0)", "Erreur page Nowhere inexistant"},
      {"ChangeImageItem('Menu', 'Main', 'Nothing', 'Pic\\\\White.jpg', 0)", "Erreur item Nothing introuvable"},
      {"ChangeImageItem('Menu', 'Main', 'Title', 'Pic\\\\White.jpg', 0)", "ChangeImageItem"},
      {"ChangeImageItem('Menu', 'Main', 'Photo', '..\\\\Red.jpg', 0)", "ChangeImageItem"},
      {"ChangeImageItem('Menu', 'Main', 'Photo', nil, 0)", "ChangeImageItem"},
      {"ChangeImageItem('Menu', 'Main', 'Photo', 'Pic\\\\Missing.jpg', 0)", "Erreur lecture image jpg"},
  };
  for (const Case& c : cases) {
    Captured().clear();
    EXPECT_EQ(Number(c.call), -1) << c.call;
    EXPECT_NE(Captured().find(c.logged), std::string::npos) << c.call << "\n" << Captured();
  }
  Frames(2);
  EXPECT_FALSE(green(colourAt(250, 160)));
  EXPECT_EQ(Number("ChangeImageItem('Menu', 'Main', 'Photo', 'Pic\\\\White.jpg', 0)"), 0);
  EXPECT_EQ(photo->GetPictureWidth(), 32u);
}

TEST_F(ScriptWorld, ItemsMadeAtRunTime) {
  // Texts: -1 is one blank, the size follows the text; alignments exactly.
  Run("t = CreateTextItem('Blank', -1, 0, 0.1, 0.1, 0, 0, 255, 255, 255, 'HA_CENTER', 'VA_BOTTOM')");
  auto* blank = static_cast<CTxtItem*>(core_->FindItem("Blank"));
  ASSERT_NE(blank, nullptr);
  EXPECT_STREQ(blank->GetText(), " ");
  EXPECT_GT(blank->GetW(), 0.0f);
  EXPECT_EQ(Text("GetItemName(t)"), "Blank");
  EXPECT_EQ(Text("CreateTextItem('Low', 1, 0, 0, 0, 0, 0, 0, 0, 0, 'ha_left', 'VA_TOP')"), "<nil>");
  EXPECT_EQ(core_->FindItem("Low"), nullptr);

  // A list box without a line limit.
  Run("CreateLstBoxItem('List', 'box200x150', 0, 0.1, 0.1, 0.4, 0.5)");
  EXPECT_EQ(Number("AddLstLine('List', 'one') + AddLstLine('List', 'two') + AddLstLine('List', 'three')"), 6);
  for (int i = 0; i < 40; ++i) Run("AddLstLine('List', 'more')");
  EXPECT_EQ(Number("AddLstLine('List', 'last')"), 44);
  EXPECT_EQ(Number("SetLstPos('List', 99) + GetLstPos('List')"), 43);
  EXPECT_EQ(Number("ClearLstLines('List') + GetLstPos('List')"), 0);
  EXPECT_EQ(Number("AddLstLine('Blank', 'x') + GetLstPos('Nothing')"), -2);  // not a list, no item

  // Buttons and link texts take their colours modulo 256.
  Run("CreateButtonItem('Ok', 'box20x20', 1, 0, 0.01, 0.5, 0.5, 0.0, 640, 480)");
  ASSERT_NE(core_->FindItem("Ok"), nullptr) << Captured();
  EXPECT_EQ(Number("SetColorTxtButtonItem('Ok', 257, -1, 0, 1, 2, 3, 4, 5, 6)"), 0);
  auto* ok = static_cast<CButtonItem*>(core_->FindItem("Ok"));
  EXPECT_EQ(ok->GetNormalColour().value, 0xFF01FF00u);
  EXPECT_EQ(ok->GetDisabledColour().value, 0xFF040506u);
  EXPECT_EQ(Number("SetColorTxtButtonItem('Blank', 1, 2, 3, 4, 5, 6, 7, 8, 9)"), -1);
  Run("CreateLinkTextItem('Links', '@1[north]', 0, 0.1, 0.5, 0.5, 0.05)");
  EXPECT_EQ(Number("SetColorLinkTextItem('Links', 255, 0, 0, 0, 255, 0, 0, 0, 255)"), 0);
  EXPECT_EQ(static_cast<CLinkTextItem*>(core_->FindItem("Links"))->GetStateColour(1).value & 0xFFFFFF, 0x00FF00u);

  // Settings by name.
  EXPECT_EQ(Number("EnableItem('Ok', 0) + SetScriptItem('Ok', 7)"), 0);
  EXPECT_FALSE(ok->IsEnabled());
  EXPECT_EQ(ok->GetScriptHandle(), 7);
  EXPECT_EQ(Number("SetNotifyZone('Ok', 1)"), -1);  // no current scene
  EXPECT_EQ(Number("SetNotifyItem('Ok', nil, 1)"), -1);
  EXPECT_EQ(Text("type(CreateSaveItem('Slot', 0.1, 0.1))"), core_->GetSaveManager() ? "userdata" : "nil");
  // Pictures: a JPEG at its own size unless both sides are given, then
  // stretched to them; one that cannot be read is not made. A TGA that
  // cannot be read is still made, as a checkerboard.
  EXPECT_EQ(Text("GetItemName(CreateJpegItem('Pic', 'Pic\\\\main.jpg', 0.5, 0, 0, 0.5))"), "Pic");
  auto* natural = dynamic_cast<CJpegItem*>(core_->FindItem("Pic"));
  ASSERT_NE(natural, nullptr);
  EXPECT_EQ(natural->GetForm(), CJpegItem::kNatural);
  EXPECT_EQ(natural->GetDisplayedWidth(), 640u);
  EXPECT_FLOAT_EQ(natural->GetX(), 0.5f);
  Run("CreateJpegItem('Small', 'Pic\\\\main.jpg', 0.5, 0.25, 0.25, 0.5)");
  auto* scaled = dynamic_cast<CJpegItem*>(core_->FindItem("Small"));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->GetForm(), CJpegItem::kScaled);
  EXPECT_EQ(scaled->GetDisplayedWidth(), uint32_t(core_->GetScreenWidth() / 4));
  EXPECT_FLOAT_EQ(scaled->GetY(), 0.25f);
  EXPECT_EQ(Text("CreateJpegItem('Gone', 'Pic\\\\gone.jpg', 0, 0, 0, 0)"), "<nil>");
  EXPECT_EQ(core_->FindItem("Gone"), nullptr);
  Run("CreateTgaItem('Board', 'Pic\\\\gone.tga', 0, 0, 255, 0, 255)");
  auto* board = dynamic_cast<CTgaItem*>(core_->FindItem("Board"));
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->IsLoaded());
  EXPECT_EQ(board->GetPicture().width, 32);
  // Only a sprite-world item is copied.
  EXPECT_EQ(Text("CreateSpwItemInstance('Blank', 'Copy')"), "<nil>");

  // Destruction: a stale handle is compared, never followed.
  EXPECT_EQ(Number("DestroyItem(t)"), 0);
  EXPECT_EQ(core_->FindItem("Blank"), nullptr);
  EXPECT_EQ(Number("DestroyItem(t)"), -1);
  EXPECT_EQ(Text("GetItemName(t)"), "<nil>");
  EXPECT_EQ(Number("DestroyItemByName('Ok') + DestroyItemByName('Ok')"), -1);
  EXPECT_EQ(core_->FindItem("Ok"), nullptr);
}

TEST_F(ScriptWorld, APageThatDeletesItsItemsLeavesNoOtherHolderWithThem) {
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run("m = GetMenuPtr()");
  Run(R"(CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  Run(R"(CreatePageMenu(m, "Other", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  Run("CreateSprItem('Coin', 'box16x16', 1, 0.5, 0.5, 0)");
  EXPECT_EQ(Number("AddInventoryItem('Coin') + AddItemMenu(m, 'Main', 'Coin') + AddItemMenu(m, 'Other', 'Coin')"), 0);
  EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  Frames(2);
  // Leaving the page deletes its items, which the inventory and the other
  // page let go of.
  EXPECT_EQ(Number("ActivatePage(m, 'Other')"), 0);
  EXPECT_EQ(core_->FindItem("Coin"), nullptr);
  EXPECT_TRUE(root_->GetInventory().empty());
  EXPECT_TRUE(core_->GetMenu()->FindPagePtr("Other")->GetItems().empty());
  EXPECT_EQ(Number("IsItemInInventory('Coin') + SupInventoryItem('Coin')"), -1);
  Frames(2);
}

TEST_F(ScriptWorld, ASceneItemHeldElsewhereIsLetGoWhenItsSceneIsLeft) {
  EnterTown();
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run("m = GetMenuPtr()");
  Run(R"(CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  // The scene's sprite is carried, listed in the inventory and on a page.
  EXPECT_EQ(Number("SetDraggedItem('Door') + AddInventoryItem('Door') + AddItemMenu(m, 'Main', 'Door')"), 0);
  EXPECT_EQ(Text("GetDraggedItemName()"), "Door");
  Frames(2);
  // Leaving the scene deletes the sprite: nothing else keeps it.
  EXPECT_EQ(Number(R"(SetStateDecor("Harbour", "Inside", ""))"), 0);
  Frames(3);
  ASSERT_EQ(Text("GetCurSceneName()"), "Inside");
  EXPECT_EQ(Text("GetDraggedItemName() or 'nil'"), "nil");
  EXPECT_TRUE(root_->GetInventory().empty());
  EXPECT_TRUE(core_->GetMenu()->FindPagePtr("Main")->GetItems().empty());
  EXPECT_EQ(Number("IsItemInInventory('Door')"), 0);
  EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  Frames(3);
  // The drag ended with its item: the next one starts at once.
  EXPECT_EQ(Number("SetDraggedItem('view')"), 0);
  EXPECT_EQ(Text("GetDraggedItemName() or 'nil'"), "view");
}

// However a scene's item is deleted (hidden and the scene's items built
// again, flushed from the cache, left behind by its scene, kept by the decor
// for the next scene, with its level, or kept and its scene deactivated
// again), whatever else held it lets it go
// first, and it is deleted exactly once.
TEST_F(ScriptWorld, AnItemHeldElsewhereIsLetGoWhicheverWayItsSceneDeletesIt) {
  struct Case {
    const char* what;
    const char* scene;
    const char* item;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"a hidden sprite", "Warp_1", "Lamp", {"AddIgnoredItem('Lamp')"}},
      {"a hidden zone", "Warp_1", "Gate", {"AddIgnoredItem('Gate')"}},
      {"a hidden panorama", "Warp_1", "pano", {"AddIgnoredItem('pano')"}},
      {"a hidden 3D item", "Warp_1", "Crate", {"AddIgnoredItem('Crate')"}},
      {"a hidden fixed view", "Cabin", "view", {"AddIgnoredItem('view')"}},
      {"hidden in a cached scene, then flushed", "Cabin", "Chest",
       {"CacheScene('Cabin')", "AddIgnoredItem('Chest')", "FlushScene('Cabin')"}},
      {"a fixed view hidden in a cached scene, the decor changed, the level unloaded", "Cabin", "view",
       {"CacheScene('Cabin')", "AddIgnoredItem('view')", "SetStateLevel('Port', 'Hold', 'Warp_2', '')",
        "DestroyAllLevel()"}},
      {"cached, its scene left, then flushed", "Cabin", "Chest",
       {"CacheScene('Cabin')", "SetStateDecor('Quay', 'Warp_1', '')", "FlushScene('Cabin')"}},
      {"cached, its level unloaded", "Warp_1", "Gate", {"CacheScene('Warp_1')", "DestroyAllLevel()"}},
      {"a 3D item kept for the next scene of the decor", "Warp_1", "Crate", {"SetStateDecor('Quay', 'Cabin', '')"}},
      {"a 3D item kept, the decor changed, the level unloaded", "Warp_1", "Crate",
       {"SetStateLevel('Port', 'Hold', 'Warp_2', '')", "DestroyAllLevel()"}},
      {"a 3D item kept, its scene deactivated again before another took it", "Warp_1", "Crate",
       {"RestaureWarpStateSceneUnactivate()", "SetStateDecor('Quay', 'Cabin', '')"}},
  };
  level_test::RegisterTestLoaders();
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run("m = GetMenuPtr()");
  Run(R"(CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  const int alive = TestSceneItem::Alive();
  Frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string item = c.item;
    EXPECT_EQ(Number(std::string(R"(LoadLevel("lvl\\port.lvl") + SetStateLevel("Port", "Quay", ")") + c.scene +
                     "\", \"\")"),
              0);
    Frames(3);
    ASSERT_EQ(Text("GetCurSceneName()"), c.scene) << Captured();
    // Carried, listed in the inventory and on a page.
    EXPECT_EQ(Number("SetDraggedItem('" + item + "') + AddInventoryItem('" + item + "') + AddItemMenu(m, 'Main', '" +
                     item + "')"),
              0);
    ASSERT_EQ(Text("GetDraggedItemName()"), item);
    Frames(2);
    for (const std::string& step : c.steps) {
      Run(step);
      Frames(3);
    }
    // Deleted: nothing keeps it, and the drag, the inventory and the page
    // are drawn without it.
    EXPECT_EQ(Text("GetDraggedItemName() or 'nil'"), "nil");
    EXPECT_TRUE(root_->GetInventory().empty());
    EXPECT_TRUE(core_->GetMenu()->FindPagePtr("Main")->GetItems().empty());
    EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
    Frames(2);
    // The emptied drag ends before the next case.
    Run("DisplayMenu(0) DestroyAllLevel() RemoveIgnoredItem('" + item + "')");
    Frames(2);
    EXPECT_EQ(TestSceneItem::Alive(), alive) << "every item of the level deleted once";
  }
}

// A screen ended while its own code runs is deleted once that code has
// returned; an item it shows that is deleted meanwhile is let go of first.
TEST_F(ScriptWorld, AScreenEndedDuringItsUpdateLetsGoOfAnItemDeletedMeanwhile) {
  Frames(1);
  Run("CreateSprItem('Key', 'box16x16', 1, 0.5, 0.5, 1)");
  ASSERT_NE(core_->FindItem("Key"), nullptr);
  Run("StartPuzzle('Vault')");
  Frames(2);
  auto* vault = dynamic_cast<VaultScreen*>(core_->GetTopScreen());
  ASSERT_NE(vault, nullptr);
  vault->shown = core_->FindItem("Key");
  vault->lines = "StopPuzzleIm() DestroyItemByName('Key')";
  VaultScreen::Seen() = "?";
  Frames(1);
  EXPECT_EQ(VaultScreen::Seen(), "");
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_EQ(core_->FindItem("Key"), nullptr);
  Frames(2);
}

TEST_F(ScriptWorld, ItemsFarOutsideTheScreenAreMadeAndDrawnWithoutOverflow) {
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run("m = GetMenuPtr()");
  Run(R"(CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  const char* const calls[] = {
      "CreateTextItem('Far', -1, 0, 1e9, 0.1, 0, 0, 255, 255, 255, 'HA_LEFT', 'VA_TOP')",
      "CreateTextItem('Wide', 1, 0, -1e9, -1e9, 1e9, 1e9, 255, 255, 255, 'HA_CENTER', 'VA_CENTER')",
      "CreateTextItem('Huge', 1, 0, 0.1, 0.1, 1e30, -1e30, 255, 255, 255, 'HA_RIGHT', 'VA_BOTTOM')",
      "CreateLstBoxItem('Low', 'box200x150', 0, 0.1, 0.1, 0.4, -2147483648)",
      "CreateLstBoxItem('High', 'box200x150', 0, 1e9, -1e9, 2147483648, 1e12)",
      "CreateButtonItem('Away', 'box20x20', 1, 0, 1e9, -1e9, 1e9, 1e9, 640, 480)",
      "CreateLinkTextItem('Links', '@1[north]', 0, 1e9, 1e9, -1e9, 1e9)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    Run(call);
  }
  for (const char* name : {"Far", "Wide", "Huge", "Low", "High", "Away", "Links"})
    Run(std::string("AddItemMenu(m, 'Main', '") + name + "')");
  for (const char* list : {"Low", "High"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(Number(std::string("AddLstLine('") + list + "', 'one') + AddLstLine('" + list + "', 'two')"), 3);
    EXPECT_EQ(Number(std::string("SetLstPos('") + list + "', 1) + GetLstPos('" + list + "')"), 1);
  }
  EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  g_mouse.x = 100, g_mouse.y = 100;
  Frames(3);
}

// A link text keeps a private surface for its text item; whatever size the
// script gives, it never holds more than the screen can show.
TEST_F(ScriptWorld, LinkTextsOfAnySizeKeepASurfaceNoLargerThanTheScreen) {
  const int32_t sw = core_->GetScreenWidth(), sh = core_->GetScreenHeight();
  struct Case {
    const char* call;
    int32_t links;  // entries laid out; -1: at least one (a one-pixel column has one per letter)
  } cases[] = {
      {"CreateLinkTextItem('Tall', '@1[north]\\r\\n@2[south]', 0, 0.1, 0.1, 0.5, 40)", 2},
      {"CreateLinkTextItem('Wide', '@1[north]\\r\\n@2[south]', 0, 0, 0, 30, 0.2)", 2},
      {"CreateLinkTextItem('Links', '@1[north]', 0, 1e9, 1e9, -1e9, 1e9)", -1},
      {"CreateLinkTextItem('Vast', '@1[north]', 0, -1e9, -1e9, 1e9, 1e9)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    const std::string name = std::string(c.call).substr(20, std::string(c.call).find('\'', 20) - 20);
    auto* item = dynamic_cast<CLinkTextItem*>(core_->FindItem(name.c_str()));
    ASSERT_NE(item, nullptr) << Captured();
    if (c.links < 0)
      EXPECT_GE(item->GetLinkCount(), 1);
    else
      EXPECT_EQ(item->GetLinkCount(), c.links);
    const Halvane::CSurface* surface = item->GetTextItem().GetTargetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_GE(surface->width, 1);
    EXPECT_GE(surface->height, 1);
    EXPECT_LE(surface->width, sw);
    EXPECT_LE(surface->height, sh);
    // The layout keeps the item's own size: a tall item still scrolls over
    // its whole height.
    EXPECT_GE(item->GetTextHeight(), std::min<int64_t>(int64_t(item->GetH() * float(sh)), INT32_MAX) - 1);
    item->OnPaint();
  }
}

// A scaled picture's displayed size is whole pixels in 32 bits: past that
// range it stops at the range's end, below one pixel it is 0.
TEST_F(ScriptWorld, ScaledPicturesKeepTheirDisplayedSizeInRange) {
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run(R"(m = GetMenuPtr() CreatePageMenu(m, "Main", "Pic\\main.jpg", "Scp\\Extra.scp", ""))");
  struct Case {
    const char* name;
    const char* size;
    uint32_t width, height;
  } const cases[] = {
      {"Half", "0.5, 0.5", 320, 240},
      {"Vast", "1e9, 1e30", UINT32_MAX, UINT32_MAX},
      {"Back", "-1e9, -0.5", 0, 0},
      {"Void", "0/0, 1e9", 0, UINT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(std::string("CreateJpegItem('") + c.name + "', 'Pic\\\\White.jpg', 0.1, 0.1, " + c.size + ")");
    auto* picture = dynamic_cast<CJpegItem*>(core_->FindItem(c.name));
    ASSERT_NE(picture, nullptr) << Captured();
    EXPECT_EQ(picture->GetDisplayedWidth(), c.width);
    EXPECT_EQ(picture->GetDisplayedHeight(), c.height);
    Run(std::string("AddItemMenu(m, 'Main', '") + c.name + "')");
  }
  EXPECT_EQ(Number("ActivatePage(m, 'Main') + DisplayMenu(1)"), 0);
  Frames(2);
}

TEST_F(ScriptWorld, SceneItemsInventoryDragAndWidgets) {
  EnterTown();
  // Scene items are found after the run-time ones; level items are not the
  // script's to destroy.
  EXPECT_EQ(Number("IsSpwInScene('Door') + IsSpwInScene('pano') + IsSpwInScene('None')"), 1);
  EXPECT_EQ(Number("SetNotifyZone('Door', 1)"), 0);
  CItem* door = core_->GetCurScenePtr()->FindItem("Door");
  EXPECT_TRUE(door->GetNotify());
  EXPECT_EQ(door->GetUserData(), core_->GetCurScenePtr());
  Run("d = CreateSprItem('Door', 'other', 1, 0, 0, 0)");  // the existing item
  EXPECT_EQ(Text("GetItemName(d)"), "Door");
  EXPECT_EQ(Number("DestroyItem(d)"), -1);
  EXPECT_EQ(core_->GetCurScenePtr()->FindItem("Door"), door);

  // Visibility and position.
  EXPECT_EQ(Number("SetVisibleItem('Door', 0) + IsVisibleItem('Door')"), 0);
  EXPECT_EQ(Number("SetVisibleItemCond('Door', 0) + SetVisibleItemCond('Door', 5) + IsVisibleItem('Door')"), 1);
  EXPECT_EQ(Number("IsVisibleItem('None') + SetVisibleItem('None', 1)"), -2);
  EXPECT_EQ(Number("MoveItem('Door', 0.3, 0.4)"), 1);
  EXPECT_FLOAT_EQ(door->GetX(), 0.3f);
  EXPECT_EQ(Number("MoveItem('None', 0, 0)"), 0);

  // Descriptions.
  EXPECT_EQ(Number("GetItemLocDescr('Door') + GetItemLocDescr('None')"), -2);
  EXPECT_EQ(Number("SetItemLocDescr2('Door', 1, 2, 3) + SetItemLocDescr('Door', 4, 5)"), 0);
  EXPECT_EQ(Number("GetItemLocDescr('Door') * 10 + GetItemLocLongDescr('Door')"), 45);
  EXPECT_EQ(door->GetThirdDescription(), -1);

  // A sprite item made at run time, then destroyed as an instance.
  Run("s = CreateSprItem('Key', 'box16x16', 1, 0.5, 0.5, 1)");
  ASSERT_NE(core_->FindItem("Key"), nullptr);
  EXPECT_EQ(Text("CreateSprItem('Nothing', 'missing', 1, 0, 0, 0)"), "<nil>");
  EXPECT_EQ(Number("DestroySpwItemInstance('Key') + DestroySpwItemInstance('Key')"), 1);
  EXPECT_EQ(core_->FindItem("Key"), nullptr);

  // The root interface's inventory.
  Run("CreateSprItem('ML_Key', 'box16x16', 1, 0.5, 0.5, 0)");
  EXPECT_EQ(Number("AddInventoryItem('ML_Key')"), 0);
  EXPECT_EQ(Number("AddInventoryItem('ML_Key') + AddInventoryItem('None')"), -2);
  EXPECT_EQ(Number("IsItemInInventory('ML_Key')"), 1);
  EXPECT_EQ(Number("SupInventoryItem('ML_Key') + IsItemInInventory('ML_Key')"), 0);
  EXPECT_EQ(Number("SupInventoryItem('ML_Key')"), -1);
  Run("AddInventoryItem('ML_Key') DestroyItemByName('ML_Key') CreateSprItem('ML_Key', 'box16x16', 1, 0.5, 0.5, 0)");
  EXPECT_TRUE(root_->GetInventory().empty());

  // The drag of the active interface.
  EXPECT_EQ(Text("HasDraggedItem() .. '|' .. (GetDraggedItemName() or 'nil')"), "0|nil");
  EXPECT_EQ(Number("SetDraggedItem('ML_Key')"), 0);
  EXPECT_EQ(Text("GetDraggedItemName()"), "ML_Key");
  EXPECT_EQ(Text("IsDraggedItem('Key') .. IsDraggedItem('ml_key') .. IsDraggedItem('key') .. HasDraggedItem()"),
            "1101");
  EXPECT_EQ(Number("RemDraggedItem('anything') + HasDraggedItem()"), 0);
  Run("UndoDrag()");

  // The widgets held by "Root".
  EXPECT_EQ(Text("GetWidgetItem('Label0')"), "Label0");
  EXPECT_EQ(Text("GetWidgetItem('label0') .. GetWidgetItem('None')"), "");
  EXPECT_EQ(Number("SetNotifyWidget('Label0', 0) + SetNotifyWidget('Label0', 0)"), 0);
  EXPECT_EQ(Number("SetNotifyWidget('None', 1)"), -1);

  // Ignored names, and kinds the functions do not serve.
  Run("AddIgnoredItem('Door') AddIgnoredItem('Wall') RemoveIgnoredItem('Wall')");
  EXPECT_EQ(Text("IsIgnoredItem('Door') .. IsIgnoredItem('Wall')"), "10");
  Run("ResetIgnoredItemsList()");
  EXPECT_EQ(Number("IsIgnoredItem('Door')"), 0);
  EXPECT_EQ(Number("SetMemoSelectionLinkTextItem('Door', 1) + GetTransparence('Door')"), -1);
  Run("SetTransparence('Door', 5) SetTransparence255('Door', 7)");
}

TEST_F(ScriptWorld, MessageBoxesVideosAndPuzzles) {
  EXPECT_EQ(Number("ShowMessageHBox(-1, 'Spr\\\\Box.spr', 1, 1, 1)"), -1);
  EXPECT_EQ(Number("ShowMessageHBox(3, nil, 1, 1, 0) + ShowMessageTBox(3, nil, 'Sure?', 1, 1)"), 0);
  EXPECT_EQ(Number("CloseMessageBox()"), 0);
  EXPECT_FALSE(core_->GetActiveInterface()->IsMessageBoxShown());
  EXPECT_EQ(Number("SetStateTransition(1)"), 0);
  Run("CreateColorFilter(1, 2, 3) DestroyColorFilter() DestroyMask()");

  // Videos are queued with their colour; names outside the data refused.
  const size_t queued = core_->GetDeferredCommands().size();
  EXPECT_EQ(Number("StartVideo2('Vid\\\\Intro.avi', nil, 300, -1, 16)"), 0);
  ASSERT_EQ(core_->GetDeferredCommands().size(), queued + 1);
  const CDeferredCommand& video = core_->GetDeferredCommands().back();
  EXPECT_EQ(video.m_kind, CDeferredCommand::kPlayVideo);
  EXPECT_EQ(video.m_arguments, (std::vector<std::string>{"Vid\\Intro.avi", "-1", "-1", "-1", "-1", "", "255", "255",
                                                         "16"}));
  EXPECT_EQ(Number("StartVideo('..\\\\Intro.avi', nil) + StartVideo('Vid\\\\a.avi', '\\\\etc\\\\x.srt')"), -2);
  EXPECT_EQ(core_->GetDeferredCommands().size(), queued + 1);

  // A puzzle starts and stops at the next frame; the immediate stop ends it
  // during the call.
  Frames(1);
  EXPECT_EQ(Text("GetPuzzle()"), "");
  EXPECT_EQ(Number("StartPuzzle('Unknown') + StartPuzzle('Chess')"), 0);
  EXPECT_EQ(Text("GetPuzzle()"), "");
  Frames(2);
  EXPECT_EQ(Text("GetPuzzle()"), "Chess");
  // While a puzzle runs the active interface's script is the current one;
  // otherwise the menu's.
  EXPECT_EQ(Number("GetCurScript()"), core_->GetActiveInterface()->GetScriptHandle());
  // Paused, the puzzle is not updated.
  Run("PausePuzzle()");
  Frames(1);
  const int updates = PuzzleScreen::Updates();
  Frames(2);
  EXPECT_EQ(PuzzleScreen::Updates(), updates);
  Run("ResumePuzzle()");
  Frames(2);
  EXPECT_GT(PuzzleScreen::Updates(), updates);
  EXPECT_EQ(Number("StopPuzzle()"), 0);
  EXPECT_EQ(Text("GetPuzzle()"), "Chess");
  Frames(2);
  EXPECT_EQ(Text("GetPuzzle()"), "");
  Run("StartPuzzle('Chess')");
  Frames(2);
  EXPECT_EQ(Text("GetPuzzle()"), "Chess");
  EXPECT_EQ(Number("StopPuzzleIm()"), 0);
  EXPECT_EQ(Text("GetPuzzle()"), "");
  EXPECT_EQ(Number("StopPuzzleIm()"), 0);
  EXPECT_EQ(Number("GetCurScript()"), -1);  // no menu yet
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  ASSERT_NE(core_->GetMenu()->GetScriptHandle(), -1);
  EXPECT_EQ(Number("GetCurScript()"), core_->GetMenu()->GetScriptHandle());
}

}  // namespace

namespace {

// A paused puzzle over a level: the level stage suspends the level under
// it once, and the frames go on being presented (the level is not reloaded
// and suspended again every frame); it comes back when the puzzle ends.
TEST_F(ScriptWorld, APausedPuzzleOverALevelLeavesItSuspendedAndFramesPresented) {
  EnterTown();
  Run("StartPuzzle('Chess')");
  Frames(2);
  ASSERT_EQ(Text("GetPuzzle()"), "Chess");
  Run("PausePuzzle()");
  for (int frame = 0; frame < 4; ++frame) {
    const int presented = core_->presented;
    Frames(1);
    ASSERT_EQ(core_->presented, presented + 1) << "frame " << frame << " was never presented";
  }
  EXPECT_FALSE(core_->HasCurLevel()) << "suspended under the puzzle";
  Run("ResumePuzzle()");
  Frames(2);
  EXPECT_EQ(Number("StopPuzzleIm()"), 0);
  Frames(4);
  EXPECT_EQ(Text("GetPuzzle()"), "");
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(Text("GetCurLevelName() .. GetCurSceneName()"), "TownWarp_1");
}

// The level's return, told as the paused puzzle over it ends, runs the scripts'
// restore, which may end the top screen once more: the puzzle has left the
// stack by then, so it goes once and the level is told once, whether the
// puzzle was stopped from the frame or at once. The restore sees no puzzle,
// before and after its own stop, which ends nothing.
TEST_F(ScriptWorld, TheLevelsReturnMayEndTheTopScreenAgain) {
  EnterTown();
  Run("restored = 0 restore = RestaureWarpState\n"
      "function RestaureWarpState()\n"
      "  restored = restored + 1 seen = '[' .. GetPuzzle() .. ']' StopPuzzleIm() seen = seen .. '[' .. GetPuzzle() .. ']'\n"
      "  return restore()\n"
      "end");
  for (const char* stop : {"StopPuzzle()", "StopPuzzleIm()"}) {
    SCOPED_TRACE(stop);
    Run("restored = 0 StartPuzzle('Chess')");
    Frames(2);
    ASSERT_EQ(Text("GetPuzzle()"), "Chess");
    Run("PausePuzzle()");
    Frames(2);
    ASSERT_FALSE(core_->HasCurLevel()) << "suspended under the puzzle";
    Run(stop);
    Frames(4);
    EXPECT_EQ(Text("GetPuzzle()"), "");
    EXPECT_EQ(Number("restored"), 1);
    EXPECT_EQ(Text("seen"), "[][]");
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    EXPECT_EQ(Text("GetCurLevelName() .. GetCurSceneName()"), "TownWarp_1");
  }
}

TEST_F(ScriptWorld, VideoSettingsTransitionsAndInputSequences) {
  Run("SubTitleBaseTime(60) DisableAmbianceDuringVideo()");
  EXPECT_FLOAT_EQ(core_->GetSubTitleBaseTime(), 60.0f);
  EXPECT_FALSE(core_->IsAmbianceDuringVideo());
  Run("EnableAmbianceDuringVideo()");
  EXPECT_TRUE(core_->IsAmbianceDuringVideo());

  // A movie plays from the next frame to its end.
  Frames(1);
  EXPECT_EQ(Number("IsVideoPlaying()"), 0);
  EXPECT_EQ(Number("StartVideo('Vid\\\\Clip.hnm', nil)"), 0);
  for (int tick = 0; tick < 400 && !core_->GetDeferredCommands().empty(); ++tick) RunDueTasks();
  EXPECT_EQ(Number("IsVideoPlaying()"), 1) << Captured();
  for (int tick = 0; tick < 4000 && core_->IsVideoPlaying(); ++tick) RunDueTasks();
  EXPECT_EQ(Number("IsVideoPlaying()"), 0);

  // The game's factory makes the transition of kind 1 only.
  Frames(1);
  Run("StartTransition(7)");
  EXPECT_EQ(Number("IsTransitionRunning()"), 0);
  Run("StartTransition(1)");
  EXPECT_EQ(Number("IsTransitionRunning()"), 1);
  for (int tick = 0; tick < 4000 && core_->IsTransitionRunning(); ++tick) RunDueTasks();
  EXPECT_EQ(Number("IsTransitionRunning()"), 0);

  // A recorded sequence replays through the file manager; names that leave
  // the data folder and missing files replay nothing.
  Run("PlaySequence('..\\\\Keys.rec') PlaySequence('Scp\\\\Missing.rec')");
  EXPECT_EQ(Number("IsSequenceRunning()"), 0);
  Run("PlaySequence('Scp\\\\Keys.rec')");
  Frames(1);
  EXPECT_EQ(Number("IsSequenceRunning()"), 1);
  EXPECT_TRUE(core_->GetInputRecorder()->IsPlaying());

  // The flares show only for 1; the Lua stack position survives a call.
  Run("SetFlareVisible(1)");
  EXPECT_TRUE(core_->IsFlareVisible());
  Run("SetFlareVisible(2)");
  EXPECT_FALSE(core_->IsFlareVisible());
  Run("function StackTest() SaveStackPosition() local a, b = 1, 2 RestoreStackPosition() return a + b end");
  EXPECT_EQ(Number("StackTest()"), 3);
}

TEST_F(ScriptWorld, SoundEntitiesAtTheCameraAndTheSceneCache) {
  // Without a scene only the flag changes; runs of blanks give no names.
  Run("CreateSndEntity('Birds', '  Wav\\\\Tone.wav    Wav\\\\Tone2.wav ', 80, 2, 10, 500, 100, -1)");
  CSoundEntity* birds = core_->FindSoundEntity("Birds");
  ASSERT_NE(birds, nullptr);
  EXPECT_EQ(birds->GetSounds().size(), 2u);
  EXPECT_EQ(birds->GetSounds().count("Wav\\Tone.wav"), 1u);
  EXPECT_EQ(birds->GetVolume(), 80);
  EXPECT_EQ(birds->GetPitch(), 2);
  EXPECT_FLOAT_EQ(birds->GetMinDistance(), 10.0f);
  EXPECT_FLOAT_EQ(birds->GetMaxDistance(), 500.0f);
  EXPECT_TRUE(birds->IsOneShot());
  EXPECT_TRUE(core_->GetSoundManager()->HasSound("Wav\\Tone.wav"));
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds') + IsSndEntityPlaying('Nobody')"), 0);
  Run("PlaySndEntity('Nobody', 0, 0, 0) StopSndEntity('Nobody') DestroySndEntity('Nobody') "
      "PositionSndEntity('Nobody', 1, 1, 1)");
  Run("PlaySndEntity('Birds', 0, 0, 100)");
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 1);

  // In a scene the entity sounds 100 units along z from the camera.
  EnterTown();
  Run("StopSndEntity('Birds')");
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 0);
  Run("PlaySndEntity('Birds', 0, 0, 100)");
  C3DVector camera;
  core_->GetCurScenePtr()->GetCameraFrame()->GetPosition(camera, CFrame::s_pRootFrame);
  const float* at = birds->GetPosition();
  EXPECT_FLOAT_EQ(at[0], camera.x);
  EXPECT_FLOAT_EQ(at[1], camera.y);
  EXPECT_FLOAT_EQ(at[2], camera.z + 100.0f);
  // One of its two sounds, drawn at random, plays.
  EXPECT_TRUE(core_->GetSoundManager()->IsSndPlaying("Wav\\Tone.wav") ||
              core_->GetSoundManager()->IsSndPlaying("Wav\\Tone2.wav"));
  Run("PositionSndEntity('Birds', 5, 0, 0)");
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 1);
  Frames(2);
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 1);

  // A name in use takes the new entity; destroying frees its sounds.
  Run("CreateSndEntity('Birds', 'Wav\\\\Tone.wav', 50, 0, 1, 2, 100, 3)");
  birds = core_->FindSoundEntity("Birds");
  ASSERT_NE(birds, nullptr);
  EXPECT_EQ(birds->GetPeriod(), 3);
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 0);
  Run("DestroySndEntity('Birds')");
  EXPECT_EQ(core_->FindSoundEntity("Birds"), nullptr);
  EXPECT_EQ(Number("IsSndEntityPlaying('Birds')"), 0);

  // The current decor caches and drops its scenes; unknown names do nothing.
  CScene* inside = core_->GetCurDecorPtr()->FindScene("Inside");
  ASSERT_NE(inside, nullptr);
  Run("CacheScene('Inside') CacheScene('Nowhere')");
  EXPECT_TRUE(inside->IsCached());
  Run("FlushScene('Inside') FlushScene('Nowhere')");
  EXPECT_FALSE(inside->IsCached());
}

}  // namespace
