// The 3D script functions from Lua on a started core whose current scene is
// a fixed view with a real 3D scene (a floor, a ground, a wall, a lamp and a
// camera, written with the scene-database writer) and a 3D character with
// two animation states: the vector helpers, the queries on the view, the
// character's pose and animation, a walk to a clicked point that changes
// the animation on arrival, and the character drawn over the view's picture,
// hidden by the wall where the scene's depth is kept.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/render3d/item3d.h"
#include "engine/render3d/lens_flare.h"
#include "engine/world/panorama_view.h"
#include "engine/world/scene.h"
#include "platform/jpeg/jpeg.h"
#include "platform/win32/sdl_window.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/support/panorama_level.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace {

constexpr float kHalfPi = 1.5707963f;

constexpr uint32_t kRecordTwoSided = 0x20000000;

// The hall: a floor and its ground (y = 0, up is -y) 200 wide, a wall at
// z = 50 from x = -30 to 30 and 60 high, a lamp frame with a user text and
// the camera "Hall" at (0, -50, -200) looking along +z.
tools::CDbContent HallScene() {
  tools::CDbContent c;
  const CMeshRecord floor = tools::FlatMesh("Floor", 100, "Grey");
  CMeshRecord wall = scene_test::Square("Wall", 30.0f, {"Grey"});
  CMaterialRecord grey = scene_test::Material("Grey", "", 0xFF808080u);
  grey.flags = kRecordTwoSided;
  c.materials = {{"Grey", grey}};
  c.meshes = {{"Floor", floor}, {"Wall", wall}};
  CNodeRecord lamp = scene_test::Node("Lamp", "", "", C3DVector(5, -80, 20));
  lamp.user = "lamp on";
  c.nodes = {{"Floor", scene_test::Node("Floor", "Floor", "", C3DVector())},
             {"#Ground", scene_test::Node("#Ground", "Floor", "", C3DVector())},
             {"Wall", scene_test::Node("Wall", "Wall", "", C3DVector(0, -30, 50))},
             {"Lamp", lamp}};
  c.cameras = {{"Hall", tools::CameraRecord("Hall", C3DVector(0, -50, -200), 1.0f, 1.0f, 10000.0f)}};
  return c;
}

level_tool::Item Record(const std::string& name, const std::string& type, std::vector<std::string> texts) {
  level_tool::Item item;
  item.name = name;
  item.type = type;
  for (const std::string& text : texts) level_tool::PutText(item.data, text);
  if (type == "C3DItem") level_tool::PutInt32(item.data, 0);  // no sound entities
  return item;
}

// A level file of one decor holding one scene of the type and items given.
std::vector<uint8_t> OneSceneLevel(const std::string& levelName, const std::string& decorName,
                                   const std::string& database, const std::string& sceneName, int32_t type,
                                   std::vector<level_tool::Item> items) {
  level_tool::Level level;
  level.name = levelName;
  level_tool::Decor decor;
  decor.name = decorName;
  decor.database = database;
  level_tool::Scene scene;
  scene.name = sceneName;
  scene.type = type;
  scene.items = std::move(items);
  decor.scenes = {scene};
  level.decors = {decor};
  return level_tool::Write(level);
}

class Script3D : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    PutData("Models/hero.db", scene_test::PictureSquareModel("red.tga"));
    PutData("Models/red.tga", scene_test::SolidTga(4, 4, 24, 0x00FF0000u));
    PutData("Models/idle.db", scene_test::StillAnimation());
    PutData("Models/walk.db", scene_test::StillAnimation());
    PutData("Models/hero.au2", "idle idle.db { default idle }\nwalk walk.db { default walk }\nend\n");
    tools::CDbContent hallScene = HallScene();
    DecorateHall(hallScene);
    PutData("Models/hall.db", scene_test::Write(hallScene));
    // The picture: blue over the whole screen.
    std::vector<uint8_t> bgr(640 * 480 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 255;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(JpegLib_Encode(bgr.data(), 640, 480, 3, 95, jpeg));
    PutData("Pic/hall.jpg", jpeg);
    PutData("lvl/castle.lvl",
            OneSceneLevel("Castle", "Keep", "KP", "Hall", 2,
                          {Record("view", "CFixedViewItem", {"view", "Pic\\hall.jpg", "Models\\hall.db"}),
                           Record("Hero", "C3DItem", {"Hero", "Models\\hero.db", HeroFlags()})}));
  }
  // What a test adds to the hall, and the hero's flag words.
  virtual void DecorateHall(tools::CDbContent&) {}
  virtual std::string HeroFlags() { return "NoGravity"; }
  void EnterHall() {
    core_->RunFrames(1);
    ASSERT_EQ(Number(R"(LoadLevel("lvl\\castle.lvl") + SetStateLevel("Castle", "Keep", "Hall", ""))"), 0);
    core_->RunFrames(3);
    CScene* scene = core_->GetCurScenePtr();
    ASSERT_NE(scene, nullptr) << Captured();
    view_ = dynamic_cast<CFixedView3DItem*>(scene->GetSceneItem());
    ASSERT_NE(view_, nullptr) << Captured();
    ASSERT_EQ(scene->Get3DItems().size(), 1u);
    hero_ = dynamic_cast<C3DItem*>(scene->Get3DItems()[0]);
    ASSERT_NE(hero_, nullptr);
    camera_ = scene->GetCamera();
    ASSERT_NE(camera_, nullptr);
  }
  // The left button pressed or released through the window's input, for
  // one frame.
  void Button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle()));
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    core_->RunFrames(1);
  }
  // Where a world point shows on the screen (the camera does not turn).
  std::pair<int, int> ScreenOf(const C3DVector& p) {
    const C3DVector s = camera_->Project(p - C3DVector(0, -50, -200));
    return {int(std::lround(s.x)), int(std::lround(s.y))};
  }
  // The channel that dominates a pixel of the last frame: 'r', 'g', 'b' or '-'.
  char Dominant(std::pair<int, int> at) {
    const uint32_t c = core_->Pixel(at.first, at.second);
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    if (r > 150 && g < 80 && b < 80) return 'r';
    if (b > 150 && r < 80 && g < 80) return 'b';
    if (g > 150 && r < 80 && b < 80) return 'g';
    ADD_FAILURE() << std::hex << "pixel " << c << " at " << std::dec << at.first << "," << at.second;
    return '-';
  }

  CFixedView3DItem* view_ = nullptr;
  C3DItem* hero_ = nullptr;
  CCamera* camera_ = nullptr;
};

TEST_F(Script3D, VectorTypesAndHelpers) {
  Run("a = Vector3D:new(1, 2, 3) b = Vector3D:new(4, 5, 6) s = a + b d = b - a");
  EXPECT_EQ(Text("s.x .. ',' .. s.y .. ',' .. s.z"), "5,7,9");
  EXPECT_EQ(Text("d.x .. ',' .. d.y .. ',' .. d.z"), "3,3,3");
  EXPECT_EQ(Number("Distance(a, b)"), std::sqrt(27.0f));
  Run("c = CrossProduct(Vector3D:new(1, 0, 0), Vector3D:new(0, 1, 0))");
  EXPECT_EQ(Text("c.x .. ',' .. c.y .. ',' .. c.z"), "0,0,1");
  Run("q = Quaternion3D:new()");
  EXPECT_EQ(Text("q.x .. q.y .. q.z .. q.w"), "0001");
  // A quarter turn about y takes +x to -z.
  Run("q.y = 0.70710678 q.w = 0.70710678 t = Transform(q, Vector3D:new(1, 0, 0))");
  EXPECT_NEAR(Number("t.z"), -1.0, 1e-5);
  EXPECT_NEAR(Number("t.x"), 0.0, 1e-5);

  // The signed angle: by the side of the axis; 0 for a vector too short.
  const struct {
    const char* call;
    double angle;
  } angles[] = {
      {"SignedAngle(Vector3D:new(1, 0, 0), Vector3D:new(0, 0, 1), Vector3D:new(0, 1, 0))", kHalfPi},
      {"SignedAngle(Vector3D:new(1, 0, 0), Vector3D:new(0, 0, 1), Vector3D:new(0, -1, 0))", -kHalfPi},
      {"SignedAngle(Vector3D:new(0.01, 0, 0), Vector3D:new(0, 0, 1), Vector3D:new(0, 1, 0))", 0.0},
      {"SignedAngle(Vector3D:new(2, 0, 0), Vector3D:new(-3, 0, 0), Vector3D:new(0, 1, 0))", -2 * kHalfPi},
  };
  for (const auto& c : angles) EXPECT_NEAR(Number(c.call), c.angle, 1e-5) << c.call;

  // Misuse: the binding's own error, the program goes on. Nil passes the
  // object check of tolua but is refused rather than read.
  for (const char* call : {"Distance(a, nil)", "Distance(a, 3)", "CrossProduct(q, a)", "Transform(a, q)"}) {
    const std::string name = std::string(call).substr(0, std::string(call).find('('));
    EXPECT_NE(ErrorOf(call).find("error in function '" + name + "'."), std::string::npos) << call;
  }
  Run("MoveCharacter('a', 'b')");
  Run("a:delete() b:delete()");
  // Without a 3D view every query answers its default.
  EXPECT_EQ(Text("GetClic3D().x .. GetRay3D().y .. GetRenderCameraPosition().z"), "000");
  EXPECT_EQ(Text("GetUserInfo3D('Lamp')"), "");
  EXPECT_EQ(Number("FrameExists('Lamp')"), 0);
}

TEST_F(Script3D, TheViewItsFramesAndTheCharactersPoseAndAnimation) {
  EnterHall();
  EXPECT_EQ(hero_->GetOwner(), view_);
  EXPECT_EQ(view_->grounds.count("#Ground"), 1u);
  EXPECT_EQ(Text("GetUserInfo3D('Lamp')"), "lamp on");
  EXPECT_EQ(Text("GetUserInfo3D('Nothing')"), "");
  EXPECT_EQ(Text("FrameExists('Lamp') .. FrameExists('Nothing')"), "10");
  Run("p = GetRenderCameraPosition()");
  EXPECT_EQ(Text("p.x .. ',' .. p.y .. ',' .. p.z"), "0,-50,-200");

  // A name that is no item gives the frame of that name, else the default
  // with the message.
  Run("SetPosition3D('Hero', Vector3D:new(10, 0, 20))");
  EXPECT_EQ(Text("GetPosition3D('Hero').x .. ',' .. GetPosition3D('Hero').z"), "10,20");
  EXPECT_EQ(Text("GetPosition3D('Lamp').x .. ',' .. GetPosition3D('Lamp').y"), "5,-80");
  Captured().clear();
  EXPECT_EQ(Text("GetPosition3D('Ghost').x .. GetRotation3D('Ghost').w"), "01");
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ GetPosition3D ) : Ghost est introuvable"), std::string::npos);
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ GetRotation3D ) : Ghost est introuvable"), std::string::npos);

  // Unknown items: each function's message and default; nothing changes.
  const struct {
    const char* call;
    const char* message;
  } unknown[] = {
      {"r = GetAngle3D('Ghost', Vector3D:new(1, 0, 0))", "GetAngle3D ) : l'item Ghost"},
      {"SetPosition3D('Ghost', Vector3D:new())", "Set3DPosition ) : l'item Ghost"},
      {"PlayAnim3D('Ghost', 'walk', 0)", "PlayAnim3DItem ) : l'item Ghost"},
      {"PauseAnim3D('Ghost', 1)", "PauseAnim3DItem ) : l'item Ghost"},
      {"r = ComputePathNextPosition3D('Ghost', 1)", "ComputeNextPathPosition3D ) : l'item Ghost"},
      {"r = GetPathNextPosition3D('Ghost')", "NextPathPosition3D ) : l'item Ghost"},
      {"SetAnimBehavior3D('Ghost', 'x')", "SetAnimBahavior3D ) : l'item Ghost"},
      {"GotoPosition3D('Ghost', Vector3D:new(), '#Ground', 'b', 'n')", "GotoPosition3D ) : l'item Ghost"},
      {"r = GetAnim3D('Lamp')", "GetAnim3D ) : l'item Lamp"},
  };
  for (const auto& c : unknown) {
    Captured().clear();
    Run(c.call);
    EXPECT_NE(Captured().find(c.message), std::string::npos) << c.call << "\n" << Captured();
  }
  EXPECT_EQ(Number("ComputePathNextPosition3D('Ghost', 1) == nil and 1 or 0"), 1);

  // Orientation: by a direction (the second overload), by a rotation (the
  // first, reached through the second), and the error of the first.
  Run("SetOrientation3D('Hero', Vector3D:new(0, 0, 1))");
  EXPECT_NEAR(Number("GetAngle3D('Hero', Vector3D:new(10, 0, -100))"), 0.0, 1e-3);
  Run("SetOrientation3D('Hero', Vector3D:new(1, 0, 0))");
  EXPECT_NEAR(std::fabs(Number("GetAngle3D('Hero', Vector3D:new(10, 0, -100))")), kHalfPi, 1e-3);
  Run("SetOrientation3D('Hero', GetRotation3D('Hero'))");
  EXPECT_NE(ErrorOf("SetOrientation3D('Hero', 5)").find("error in function 'SetOrientation3D'."), std::string::npos);
  EXPECT_NE(ErrorOf("GotoPosition3D('Hero', 5, 'a', 'b', 'c')").find("error in function 'GotoPosition3D'."),
            std::string::npos);

  // Animation: the automaton's states, the speed, the pause flag.
  EXPECT_EQ(Text("GetAnim3D('Hero')"), "idle");
  Run("PlayAnim3D('Hero', 'walk', 0) SetAnimSpeed3D('Hero', 12) SetAnimBehavior3D('Hero', 'roam')");
  EXPECT_EQ(Text("GetAnim3D('Hero') .. GetAnimSpeed3D('Hero') .. GetAnimBehavior3D('Hero')"), "walk12roam");
  Run("PauseAnim3D('Hero', 0)");
  EXPECT_FALSE(hero_->animating);
  Run("PauseAnim3D('Hero', 1)");
  EXPECT_TRUE(hero_->animating);
  EXPECT_NE(ErrorOf("PlayAnim3D('Hero', 'walk')").find("error in function 'PlayAnim3D'."), std::string::npos);
}

TEST_F(Script3D, TheCharacterWalksToAClickedPointAndStopsThere) {
  EnterHall();
  // Click: walk there; each update steps along the path; at its end the
  // final interpolation tells the script, which plays the idle state.
  Run(R"(
    function DefaultFixedViewClicNotify()
      clicks = (clicks or 0) + 1
      GotoPosition3D("Hero", GetClic3D(), "#Ground", "walking", "Arrived")
      PlayAnim3D("Hero", "walk", 0)
    end
    function DefaultPostUpdate(name)
      if GetPathEndPosition3D(name).x == 0 then return end
      if ComputePathNextPosition3D(name, 5) then
        if FinalizeInterpolation3D(name, 1, 1) then ClearPath3D(name) end
      else
        SetPosition3D(name, GetPathNextPosition3D(name))
      end
    end
    function DefaultInterpolationNotify(name, what) arrived = name .. ":" .. what PlayAnim3D(name, "idle", 0) end
  )");
  Run("SetPosition3D('Hero', Vector3D:new(-50, 0, -50))");
  const auto target = ScreenOf(C3DVector(40, 0, 30));
  g_mouse.x = target.first;
  g_mouse.y = target.second;
  core_->RunFrames(1);
  EXPECT_EQ(Text("clicks"), "<nil>");  // no button yet: no click
  EXPECT_NEAR(view_->pointerPoint.x, 40.0f, 1.0f);  // within a pixel
  EXPECT_NEAR(view_->pointerPoint.z, 30.0f, 1.0f);
  Button(true);
  Button(false);
  EXPECT_EQ(Number("clicks"), 1);
  EXPECT_NEAR(Number("GetClic3D().x"), 40.0, 1.0);
  EXPECT_EQ(Text("GetAnim3D('Hero') .. GetAnimBehavior3D('Hero')"), "walkwalking");
  core_->RunFrames(60);
  EXPECT_EQ(Text("arrived"), "Hero:Arrived");
  EXPECT_EQ(Text("GetAnim3D('Hero')"), "idle");
  EXPECT_NEAR(hero_->GetPosition().x, 40.0f, 1.0f);
  EXPECT_NEAR(hero_->GetPosition().z, 30.0f, 1.0f);
}

TEST_F(Script3D, TheCharacterIsDrawnOverThePictureAndHiddenBehindTheWall) {
  EnterHall();
  // In front of the wall: red over the blue picture.
  Run("SetPosition3D('Hero', Vector3D:new(0, -10, 0))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(0, -10, 0))), 'r');
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(70, -10, 0))), 'b');
  // Behind it: the wall's depth hides the character, the picture shows.
  Run("SetPosition3D('Hero', Vector3D:new(0, -10, 90))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(0, -10, 90))), 'b');
  // Beside the wall it shows again.
  Run("SetPosition3D('Hero', Vector3D:new(60, -10, 90))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(60, -10, 90))), 'r');
  // The wall hides it only in developer mode (this core's) while the
  // toggle of Z is off; with it on the depth is cleared before the items.
  Run("SetPosition3D('Hero', Vector3D:new(0, -10, 90))");
  uint8_t& toggle = g_keyboard.toggle[g_keyboard.keyMap[44]];
  toggle = 1;
  core_->RunFrames(2);
  toggle = 0;
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(0, -10, 90))), 'r');
}

// The hall with a mirror behind the character: a one-sided square 120 wide
// facing the camera at z = 150, named after the decor and the scene.
class MirrorHall : public Script3D {
 protected:
  void DecorateHall(tools::CDbContent& c) override {
    CMeshRecord glass = scene_test::Square("Glass", 60.0f, {"Grey"});
    glass.indices = {0, 1, 2, 0, 2, 3};  // its front towards its +z
    c.meshes.push_back({"Glass", glass});
    CNodeRecord mirror = scene_test::Node("KPHall_Mirror", "Glass", "", C3DVector(0, -50, 150));
    mirror.rotation = CQuaternion(0, 1, 0, 0);  // its +z towards the camera
    c.nodes.push_back({"KPHall_Mirror", mirror});
  }
};

TEST_F(MirrorHall, TheCharacterIsReflectedUnlessItStandsBehindTheGlass) {
  EnterHall();
  EXPECT_EQ(view_->GetMirrorName(), "KPHall_Mirror");
  // Before the glass: the character and its image, as far behind the glass
  // as it stands before it.
  Run("SetPosition3D('Hero', Vector3D:new(70, -10, 0))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(70, -10, 0))), 'r');
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(70, -10, 300))), 'r');
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(-70, -10, 300))), 'b');
  // An image that would show beyond the glass's edge is not drawn.
  Run("SetPosition3D('Hero', Vector3D:new(100, -10, 0))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(100, -10, 0))), 'r');
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(100, -10, 300))), 'b');
  // Behind the glass it has no image.
  Run("SetPosition3D('Hero', Vector3D:new(70, -10, 200))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(70, -10, 100))), 'b');
}

// The hall with a shadow light above, before and left of the character.
class ShadowHall : public Script3D {
 protected:
  void DecorateHall(tools::CDbContent& c) override {
    CLightRecord lamp;
    lamp.name = "Lamp#Shadow#KP1";  // other text on both sides
    lamp.flags = 8;                 // a point light, no attenuation
    lamp.diffuse = 0xFFFFFFFFu;
    lamp.intensity = 1.0f;
    lamp.position = C3DVector(-300, -300, -300);
    CLightRecord other = lamp;
    other.name = "Lamp#Shadow#XY";  // another decor's: an ordinary light
    other.position = C3DVector(300, -300, -300);
    c.lights = {{lamp.name, lamp}, {other.name, other}};
  }
  std::string HeroFlags() override { return "NoGravity Shadow"; }
};

TEST_F(ShadowHall, AShadowCasterDarkensTheFloorBehindIt) {
  EnterHall();
  ASSERT_EQ(view_->GetShadowLights().size(), 1u);
  EXPECT_EQ(view_->GetLights().size(), 1u);
  EXPECT_TRUE(hero_->flags & k3DItemShadow);
  // The square's top edge falls on the floor about 21 behind it, leaning
  // away from the light: (21, 0, 15) is in its shadow and seen beside it.
  Run("SetPosition3D('Hero', Vector3D:new(0, -10, 0))");
  core_->RunFrames(2);
  const std::pair<int, int> shade = ScreenOf(C3DVector(21, 0, 15));
  const uint32_t dark = core_->Pixel(shade.first, shade.second);
  EXPECT_LT(dark & 0xFF, 0x40u) << std::hex << dark;
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(-21, 0, 15))), 'b');  // away from its shadow
  // Hidden, it casts nothing.
  hero_->SetVisible(false);
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(shade), 'b');
}

// The hall with a projector where its camera stands, casting a dark grey.
class ProjectorHall : public Script3D {
 protected:
  void DecorateHall(tools::CDbContent& c) override {
    c.cameras.push_back({"KPHall_Projector", tools::CameraRecord("KPHall_Projector", C3DVector(0, -50, -200), 1.0f,
                                                                 1.0f, 10000.0f)});
    PutData("Models/KPHall_Projector.tga", scene_test::SolidTga(4, 4, 24, 0x00404040u));
  }
};

TEST_F(ProjectorHall, TheProjectorsPictureFallsOnTheCharacter) {
  EnterHall();
  ASSERT_NE(view_->projectorCamera, nullptr);
  ASSERT_NE(view_->GetProjectorTexture(), nullptr);
  Run("SetPosition3D('Hero', Vector3D:new(0, -10, 0))");
  core_->RunFrames(2);
  // Red times twice the grey: half red.
  const std::pair<int, int> at = ScreenOf(C3DVector(0, -10, 0));
  const uint32_t c = core_->Pixel(at.first, at.second);
  EXPECT_NEAR(int(c >> 16 & 0xFF), 0x80, 0x10) << std::hex << c;
  EXPECT_LT(c & 0xFFFF, 0x1010u) << std::hex << c;
}

// The hall with a green fog from 100 to 300 ahead of the camera, set by the
// user text of the node named after the decor and the scene.
class FoggyHall : public Script3D {
 protected:
  void DecorateHall(tools::CDbContent& c) override {
    CNodeRecord fog = scene_test::Node("KPHall", "", "", C3DVector());
    fog.user = "fog 100 300 0 255 0";
    c.nodes.push_back({"KPHall", fog});
  }
};

TEST_F(FoggyHall, TheCharacterFadesIntoTheFogWithDistance) {
  EnterHall();
  EXPECT_EQ(view_->fogEnd, 300.0f);
  const auto colourAt = [&](float z) {
    Run("SetPosition3D('Hero', Vector3D:new(0, -10, " + std::to_string(z) + "))");
    core_->RunFrames(2);
    const std::pair<int, int> at = ScreenOf(C3DVector(0, -10, z));
    return core_->Pixel(at.first, at.second);
  };
  // 150 ahead of the camera: a quarter of the way into the fog; 200: half.
  const uint32_t near = colourAt(-50), half = colourAt(0);
  EXPECT_NEAR(int(near >> 16 & 0xFF), 0xBF, 0x10) << std::hex << near;
  EXPECT_NEAR(int(near >> 8 & 0xFF), 0x40, 0x10) << std::hex << near;
  EXPECT_NEAR(int(half >> 16 & 0xFF), 0x80, 0x10) << std::hex << half;
  EXPECT_NEAR(int(half >> 8 & 0xFF), 0x80, 0x10) << std::hex << half;
  // Beyond its end (behind the wall's edge, seen beside it): all fog.
  Run("SetPosition3D('Hero', Vector3D:new(70, -10, 150))");
  core_->RunFrames(2);
  EXPECT_EQ(Dominant(ScreenOf(C3DVector(70, -10, 150))), 'g');
}

// A panorama scene with a green wall and a sun, both 3D items: the core's
// lens flare of the sun's light frame, shown by the scripts, drawn on the
// sun and hidden while the wall, drawn by the mesh render list, stands in
// front of it.
class ScriptFlare : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    tools::CDbContent wall;
    CMeshRecord square = scene_test::Square("Square", 30.0f, {"Green"});
    CMaterialRecord green = scene_test::Material("Green", "", 0xFF00FF00u);
    green.flags = kRecordTwoSided;
    wall.materials = {{"Green", green}};
    wall.meshes = {{"Square", square}};
    wall.nodes = {{"Body", scene_test::Node("Body", "Square", "", C3DVector())}};
    PutData("Models/wall.db", scene_test::Write(wall));
    // The sun: a mesh that is never drawn ("#") and the light frame.
    tools::CDbContent sun = wall;
    sun.nodes = {{"#Disc", scene_test::Node("#Disc", "Square", "", C3DVector())},
                 {"light0", scene_test::Node("light0", "", "", C3DVector(0, 0, 10))}};
    PutData("Models/sun.db", scene_test::Write(sun));
    PutData("Pic/flare.tga", scene_test::SolidTga(8, 8, 32, 0xFFFF0000u));
    PutData("lvl/land.lvl", OneSceneLevel("Land", "Hill", "HL", "Sky", 0,
                                          {Record("Wall", "C3DItem", {"Wall", "Models\\wall.db", "NoGravity"}),
                                           Record("Sun", "C3DItem", {"Sun", "Models\\sun.db", "NoGravity"})}));
  }
  // The panorama camera at the origin looking along +z.
  void AimCamera() {
    CCamera& camera = GetPanoramaView().camera;
    camera.SetCenter(320, 240);
    camera.SetViewport(0, 0, 639, 479);
    camera.SetFieldOfView(1.0f, 640, 480, 640, 480);
    camera.SetNear(1.0f);
    camera.SetFar(100000.0f);
    camera.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector());
    camera.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion());
  }
  // The colour at the centre of the screen after the frames.
  uint32_t Centre(int frames) {
    AimCamera();
    core_->RunFrames(frames);
    return core_->Pixel(320, 240);
  }
};

TEST_F(ScriptFlare, TheSunsFlareShowsAndHidesBehindTheWall) {
  core_->RunFrames(1);
  ASSERT_EQ(Number(R"(LoadLevel("lvl\\land.lvl") + SetStateLevel("Land", "Hill", "Sky", ""))"), 0);
  core_->RunFrames(3);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  ASSERT_EQ(core_->GetCurScenePtr()->Get3DItems().size(), 2u) << Captured();

  ASSERT_NE(core_->CreateLensFlare("sun"), nullptr);
  CLensFlare* flare = core_->CreateLensFlare("sun");  // the first one is replaced
  EXPECT_EQ(core_->FindLensFlare("sun"), flare);
  flare->Configure({{"flare0", "Pic\\flare.tga"}, {"skyname", "Sun"}});
  const CLensFlare::CEntry table[] = {{0, 1.0f, 0.05f}, {-1, 0.0f, 0.0f}};
  flare->SetFlareTable(table);
  Run("SetPosition3D('Sun', Vector3D:new(0, 0, 4990))");
  Run("SetPosition3D('Wall', Vector3D:new(400, 0, 100))");

  // Hidden from the scripts: nothing is drawn.
  Run("SetFlareVisible(0)");
  EXPECT_NE(Centre(3) & 0xFF0000u, 0xFF0000u);
  // Shown, with the wall aside: the flare on the sun.
  Run("SetFlareVisible(1)");
  EXPECT_EQ(Centre(3), 0xFF0000u);
  EXPECT_TRUE(flare->onScreen);
  // The wall across the line of sight: it shows, the flare does not.
  Run("SetPosition3D('Wall', Vector3D:new(0, 0, 100))");
  EXPECT_EQ(Centre(3), 0x00FF00u);
  EXPECT_FALSE(flare->onScreen);
  // The wall behind the sun hides nothing.
  Run("SetPosition3D('Wall', Vector3D:new(0, 0, 6000))");
  EXPECT_EQ(Centre(3), 0xFF0000u);
}

// The sprites of a 3D scene take their anchors from the nodes of the
// scene's own database: at creation under the item's name followed by the
// end of its file's name, and by name from the scripts.
class Script3DSprites : public Script3D {
 protected:
  void WriteData() override {
    Script3D::WriteData();
    std::vector<tools::SpriteFrame> frames(2, tools::SpriteFrame{{4, 4, std::vector<uint32_t>(16, 0xFFFFFF00u)}});
    PutData("Spr/KLaO01.spr", tools::BuildSprite(frames));
  }
  void DecorateHall(tools::CDbContent& c) override {
    c.nodes.push_back({"Owl01", scene_test::Node("Owl01", "", "", C3DVector(10, -20, 300))});
    c.nodes.push_back({"Perch", scene_test::Node("Perch", "", "", C3DVector(-40, -60, 120))});
  }
  void TearDown() override {
    if (CScene* scene = core_->GetCurScenePtr()) scene->RemoveSpriteItem(owl_.get());
    owl_.reset();
    description_.reset();
    Script3D::TearDown();
  }
  C3DVector Anchor() {
    C3DVector p;
    owl_->GetAnchorFrame().GetPosition(p, CFrame::s_pRootFrame);
    return p;
  }
  CSpwItemDescriptionRef description_;
  std::unique_ptr<CSpwItem> owl_;
};

TEST_F(Script3DSprites, AnchorsComeFromTheScenesOwnDatabase) {
  EnterHall();
  description_ = std::make_shared<CSpwItemDescription>();
  description_->name = "Owl";
  description_->file = "Spr\\KLaO01.spr";
  CSpwStateRecord sit;
  sit.hasLoopPart = 1, sit.loopFirst = 0, sit.loopLast = 1, sit.loopCount = -1, sit.isDefault = 1;
  description_->states["Sit"] = sit;
  description_->defaultState = "Sit";
  CScene* scene = core_->GetCurScenePtr();
  owl_.reset(static_cast<CSpwItem*>(CSpwItem::Creater(&description_, scene)));
  ASSERT_NE(owl_, nullptr) << Captured();
  scene->AddSpriteItem(owl_.get());
  EXPECT_TRUE(owl_->IsFlat());
  C3DVector p = Anchor();
  EXPECT_NEAR(p.x, 10.0f, 1e-3);
  EXPECT_NEAR(p.y, -20.0f, 1e-3);
  EXPECT_NEAR(p.z, 300.0f, 1e-3);
  // A node of the scene's database by name; a missing one changes nothing.
  EXPECT_EQ(Number("SetDummyFrameSprite('Owl', 'Perch')"), 0);
  p = Anchor();
  EXPECT_NEAR(p.x, -40.0f, 1e-3);
  EXPECT_NEAR(p.z, 120.0f, 1e-3);
  EXPECT_EQ(Number("SetDummyFrameSprite('Owl', 'Nowhere')"), -1);
  EXPECT_NEAR(Anchor().z, 120.0f, 1e-3);
  // The scene draws and updates it with its camera.
  core_->RunFrames(2);
  EXPECT_EQ(owl_->GetCurrentStateName(), "Sit");
}

// The decor keeps the character for its next scene, a panorama that holds
// a character of the same name: there it stands in no view, and neither
// falls to a ground nor looks for triggers of the view it left.
class Script3DLeavingTheView : public Script3D {
 protected:
  void WriteData() override {
    Script3D::WriteData();
    for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Court")) PutData(name, tga);
    level_tool::Level level;
    level.name = "Castle";
    level_tool::Decor decor;
    decor.name = "Keep";
    decor.database = "KP";
    level_tool::Scene hall, court;
    hall.name = "Hall", hall.type = 2;
    hall.items = {Record("view", "CFixedViewItem", {"view", "Pic\\hall.jpg", "Models\\hall.db"}),
                  Record("Hero", "C3DItem", {"Hero", "Models\\hero.db", HeroFlags()})};
    court.name = "Court", court.type = 0;
    court.items = {panorama_level::Panorama("pano", "Warp\\Courtft_000.tga"),
                   Record("Hero", "C3DItem", {"Hero", "Models\\hero.db", HeroFlags()})};
    decor.scenes = {hall, court};
    level.decors = {decor};
    PutData("lvl/castle.lvl", level_tool::Write(level));
  }
  // Gravity and the trigger step both read the view's database.
  std::string HeroFlags() override { return ""; }
};

TEST_F(Script3DLeavingTheView, AKeptCharacterInAPanoramaHasNoView) {
  EnterHall();
  core_->RunFrames(2);
  C3DItem* kept = hero_;
  // Just above the floor: in the view, gravity pulls it down onto it.
  Run("SetPosition3D('Hero', Vector3D:new(10, -3, 20))");
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Court", ""))"), 0);
  core_->RunFrames(3);
  CScene* court = core_->GetCurScenePtr();
  ASSERT_NE(court, nullptr);
  ASSERT_EQ(std::string(court->GetName()), "Court");
  ASSERT_EQ(court->Get3DItems().size(), 1u);
  EXPECT_EQ(court->Get3DItems()[0], kept);
  EXPECT_EQ(kept->GetOwner(), nullptr);
  // Its frames run without the view: it stays where it came in.
  const C3DVector arrived = kept->GetPosition();
  EXPECT_LT(arrived.y, 0.0f);
  core_->RunFrames(3);
  EXPECT_EQ(kept->GetPosition(), arrived);
  // Back in the view it stands on its ground again.
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Hall", ""))"), 0);
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetCurScenePtr()->Get3DItems().size(), 1u);
  auto* back = dynamic_cast<C3DItem*>(core_->GetCurScenePtr()->Get3DItems()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back, kept);
  EXPECT_NE(back->GetOwner(), nullptr);
  EXPECT_GT(back->GetPosition().y, arrived.y);
}

}  // namespace
