// The panorama on the real headless display: generated cubes (TGA written
// here, JP6 through the project's writer) drawn at known yaw and pitch and
// read back; the face loaders' bad input; the view control's timing; the
// face pixel save and restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/base/input.h"
#include "engine/items/warp_item.h"
#include "engine/math3d/rotation.h"
#include "tools/scene3d/db_writer.h"
#include "tests/engine/items/items_host_fixture.h"

namespace itemstest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

CCameraRecord View(float yawDegrees, float pitchDegrees, float fovDegrees = 76.0f) {
  CCameraRecord record;
  const CQuaternion yaw(C3DVector(0, 1, 0), yawDegrees * kPi / 180.0f);
  const CQuaternion pitch(C3DVector(1, 0, 0), pitchDegrees * kPi / 180.0f);
  record.rotation = yaw.Multiply(pitch);
  record.fieldOfView = fovDegrees * kPi / 180.0f;
  return record;
}

// The yaw of a frame's forward axis, degrees: by default the drawn camera's.
float CameraYaw(CFrame& frame = CWarpItem::GetCamera().m_frame) {
  CQuaternion q;
  frame.GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector f = RotateVector(q, C3DVector(0, 0, 1));
  return std::atan2(f.x, f.z) * 180.0f / kPi;
}

class Panorama : public ScriptFixture {
 protected:
  std::unique_ptr<CWarpItem> Make(const std::string& file) {
    auto item = std::make_unique<CWarpItem>();
    EXPECT_TRUE(item->Create("Pano", file.c_str(), 0, 0, float(host_.width), float(host_.height)));
    return item;
  }
  // Every pixel of the frame is a face colour: no gap, no seam of another
  // colour.
  void ExpectOnlyFaceColours(const std::vector<uint32_t>& frame, const char* what) {
    size_t foreign = 0;
    for (uint32_t p : frame) {
      bool known = false;
      for (uint32_t c : kFaceColours) known = known || Near(p, c);
      foreign += !known;
    }
    EXPECT_EQ(foreign, 0u) << what;
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }
};

// Yaw, pitch, and the face expected at the centre; the screen edges stay on
// that face at a 76-degree field of view.
struct Aim {
  float yaw, pitch;
  int face;
};
constexpr Aim kAims[] = {{0, 0, 0}, {180, 0, 1}, {0, 90, 2}, {0, -90, 3}, {-90, 0, 4}, {90, 0, 5}};

TEST_F(Panorama, TgaAndJp6CubesShowTheFaceOfEachDirection) {
  OpenDisplay();
  PutTgaCube("Warp\\Room", 64);
  WriteJp6Cube(DataPath("Warp/Room.jp6"), 64);
  for (const char* file : {"Warp\\Roomft_000.TGA", "Warp\\Room.jp6"}) {
    CWarpItem::ResetStatics();
    auto item = Make(file);
    for (const Aim& aim : kAims) {
      item->CenterCameraOn(View(aim.yaw, aim.pitch), false);
      CWarpItem::SetFocale(76.0f);
      const auto frame = DrawFrame(*item);
      const uint32_t want = kFaceColours[aim.face];
      SCOPED_TRACE(std::string(file) + " yaw " + std::to_string(aim.yaw) + " pitch " + std::to_string(aim.pitch));
      EXPECT_TRUE(Near(At(frame, host_.width / 2, host_.height / 2), want)) << std::hex << At(frame, 160, 120);
      for (auto [x, y] : {std::pair{2, 2}, {host_.width - 3, 2}, {2, host_.height - 3},
                         {host_.width - 3, host_.height - 3}})
        EXPECT_TRUE(Near(At(frame, x, y), want)) << x << "," << y << " " << std::hex << At(frame, x, y);
    }
  }
}

TEST_F(Panorama, SeamsBetweenFacesLeaveNoGap) {
  OpenDisplay();
  PutTgaCube("Warp\\Room", 64);
  auto item = Make("Warp\\Roomft_000.tga");
  // Looking at a cube corner shows three faces meeting.
  item->CenterCameraOn(View(45, 35), false);
  auto frame = DrawFrame(*item);
  ExpectOnlyFaceColours(frame, "corner");
  EXPECT_TRUE(Near(At(frame, 5, host_.height / 2 + 20), kFaceColours[0]));
  EXPECT_TRUE(Near(At(frame, host_.width - 5, host_.height / 2 + 20), kFaceColours[5]));
  EXPECT_TRUE(Near(At(frame, host_.width / 2, 5), kFaceColours[2]));
  item->CenterCameraOn(View(-135, -30), false);
  frame = DrawFrame(*item);
  ExpectOnlyFaceColours(frame, "back corner");
}

TEST_F(Panorama, HiddenPanoramaFillsTheScreenWithGrey) {
  OpenDisplay();
  PutTgaCube("Warp\\Room", 32);
  auto item = Make("Warp\\Roomft_000.tga");
  item->SetVisible(false);
  const auto frame = DrawFrame(*item);
  EXPECT_EQ(At(frame, 0, 0), 0x808080u);
  EXPECT_EQ(At(frame, 200, 150), 0x808080u);
  EXPECT_FALSE(item->IsInside(0.5f, 0.5f));
}

// Holding a key changes the focal setting by one degree per drawn frame,
// in developer mode only.
TEST_F(Panorama, DeveloperKeysWidenTheFocalSettingPerDrawnFrame) {
  OpenDisplay();
  PutTgaCube("Warp\\Room", 16);
  auto item = Make("Warp\\Roomft_000.tga");
  const CKeyboardState saved = g_keyboard;
  for (bool developer : {true, false}) {
    SCOPED_TRACE(developer);
    MakeCore(developer);
    CWarpItem::SetFocale(76.0f);
    g_keyboard.keyDown[g_keyboard.keyMap[GetKeyCode("numpadAdd")]] = 1;
    for (int i = 0; i < 10; ++i) item->OnPaint();
    g_keyboard = saved;
    EXPECT_NEAR(CWarpItem::GetFocalSetting(), developer ? 86.0f : 76.0f, 1e-4);
    EXPECT_NEAR(item->GetFocale(), developer ? 86.0f : 76.0f, 1e-3);
  }
}

TEST_F(Panorama, SoftwareFacesAreDrawnThroughTheirMemorySurfaces) {
  host_.hardware = false;
  OpenDisplay();
  PutTgaCube("Warp\\Room", 64, 32);
  auto item = Make("Warp\\Roomft_000.tga");
  ASSERT_NE(CWarpItem::GetFaceTable().faces[0], nullptr);
  EXPECT_EQ(CWarpItem::GetFaceTable().faces[0], &item->GetFace(0).Memory());
  EXPECT_EQ(item->GetFace(0).Memory().pitch, 64 + 32);
  item->CenterCameraOn(View(90, 0), false);
  const auto frame = DrawFrame(*item);
  EXPECT_TRUE(Near(At(frame, 160, 120), kFaceColours[5]));
}

TEST_F(Panorama, FaceSizeCacheFollowsTheLoadedFaces) {
  host_.hardware = false;
  PutTgaCube("Warp\\Aaaa", 32);
  PutTgaCube("Warp\\Bbbb", 64);
  auto first = Make("Warp\\Aaaaft_000.tga");
  EXPECT_EQ(CWarpItem::GetFaceTextureSize(), 32);
  auto second = Make("Warp\\Bbbbft_000.tga");
  EXPECT_EQ(CWarpItem::GetFaceTextureSize(), 64);
  EXPECT_EQ(second->GetFace(3).Memory().width, 64);
  second->Refresh();
  EXPECT_EQ(CWarpItem::GetFaceTextureSize(), -1);
}

// A JP6 cube of detailed faces (so that the decoder's rounding shows), the
// faces in file order 1 and 4 with an alpha plane of runs.
void WriteDetailedJp6(const std::string& path, int32_t size, int seed) {
  CJP6Loader writer;
  ASSERT_TRUE(writer.CheckVersion("v2.00.00"));
  CMemorySurface shape(size, size, CPixelFormat::R8G8B8);
  shape.VirtualLock(0);
  ASSERT_TRUE(writer.OpenWrite(path.c_str(), &shape));
  for (int face = 0; face < 6; ++face) {
    std::vector<uint8_t> bgr(size_t(size) * size_t(size) * 3);
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        uint8_t* p = &bgr[(size_t(y) * size_t(size) + size_t(x)) * 3];
        p[0] = uint8_t(x * 7 + seed), p[1] = uint8_t(y * 5 + face * 40), p[2] = uint8_t((x ^ y) + seed * 3);
      }
    const auto jpg = hnm_tools::EncodeJpeg(bgr.data(), size, size, 80);
    ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), uint32_t(jpg.size())));
    if (face == 1 || face == 4) {
      std::vector<uint8_t> alpha;
      for (int32_t run = 0; run < size * size / 16; ++run) alpha.push_back(15), alpha.push_back(uint8_t(run * 37));
      ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kAlpha, alpha.data(), uint32_t(alpha.size())));
    }
  }
  ASSERT_TRUE(writer.FinishWrite());
  writer.Close();
  shape.VirtualUnlock();
}

// The bytes of the six face textures of an item.
std::vector<std::vector<uint8_t>> FaceBytes(CWarpItem& item) {
  std::vector<std::vector<uint8_t>> faces;
  for (int face = 0; face < 6; ++face) {
    Halvane::CDirectDrawSurface& texture = item.GetFace(face).Device();
    texture.VirtualLock(0);
    const size_t bytes = size_t(texture.pitch) * size_t(texture.height) * texture.BytesPerPixel();
    faces.emplace_back(texture.data, texture.data + (texture.data ? bytes : 0));
    texture.VirtualUnlock();
  }
  return faces;
}

// The faces decoded one after the other by the loader itself, brought to
// the texture formats as the panorama brings them: the colours over a
// cleared X byte, or over the face's alpha plane.
std::vector<std::vector<uint8_t>> ReferenceFaceBytes(const std::string& path, int32_t size) {
  CJP6Loader loader;
  EXPECT_TRUE(loader.CheckVersion("v2.00.00"));
  EXPECT_TRUE(loader.OpenRead(path.c_str()));
  std::vector<std::vector<uint8_t>> faces;
  CMemorySurface picture(size, size, CPixelFormat::R8G8B8), alpha(size, size, CPixelFormat::A8R8G8B8);
  picture.VirtualLock(0);
  alpha.VirtualLock(0);
  for (int face = 0; face < 6; ++face) {
    EXPECT_TRUE(loader.ReadFace(&picture));
    std::memset(alpha.data, 0, size_t(alpha.pitch) * size_t(size) * 4);
    const bool hasAlpha = loader.ReadExtra(&alpha, CJP6Loader::kAlpha);
    std::vector<uint8_t> bytes(size_t(size) * size_t(size) * 4);
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        const uint8_t* c = picture.Row(y) + 3 * x;
        uint8_t* out = &bytes[(size_t(y) * size_t(size) + size_t(x)) * 4];
        out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = hasAlpha ? alpha.Row(y)[4 * x + 3] : 0;
      }
    faces.push_back(std::move(bytes));
  }
  picture.VirtualUnlock();
  alpha.VirtualUnlock();
  loader.Close();
  return faces;
}

// The faces decoded side by side land in their textures with exactly the
// bytes of a one-by-one decode, whether the textures are new or taken over
// from the panorama of the previous scene.
TEST_F(Panorama, ParallelFaceLoadGivesTheBytesOfTheSequentialDecode) {
  OpenDisplay();
  constexpr int32_t kSize = 64;
  std::filesystem::create_directories(DataPath("Warp"));
  WriteDetailedJp6(DataPath("Warp/First.jp6"), kSize, 1);
  WriteDetailedJp6(DataPath("Warp/Second.jp6"), kSize, 2);
  const auto first = ReferenceFaceBytes(DataPath("Warp/First.jp6"), kSize);
  const auto second = ReferenceFaceBytes(DataPath("Warp/Second.jp6"), kSize);
  ASSERT_NE(first, second);
  std::vector<const void*> textures;
  {
    auto item = Make("Warp\\First.jp6");
    EXPECT_TRUE(item->HasAlpha());
    EXPECT_EQ(FaceBytes(*item), first);
    for (int face = 0; face < 6; ++face) textures.push_back(item->GetFace(face).Device().GetTexture());
  }
  // The next scene's panorama takes the released textures over.
  auto item = Make("Warp\\Second.jp6");
  EXPECT_EQ(FaceBytes(*item), second);
  size_t reused = 0;
  for (int face = 0; face < 6; ++face)
    reused += std::count(textures.begin(), textures.end(), item->GetFace(face).Device().GetTexture());
  EXPECT_EQ(reused, 6u);
  // After the statics are freed every texture is made again.
  item.reset();
  CWarpItem::FreeStatics();
  item = Make("Warp\\First.jp6");
  EXPECT_EQ(FaceBytes(*item), first);
}

// Bad input: one log line of its own and the panorama not created.
TEST_F(Panorama, BadFacesAreRefusedWithALogLine) {
  host_.hardware = false;
  struct Case {
    const char* what;
    std::function<void()> put;
    const char* file;
    const char* logged;
  };
  const Case cases[] = {
      {"missing face", [&] { PutTgaCube("Warp\\Miss", 16), RemoveFile("Warp/Missdn_000.tga"); },
       "Warp\\Missft_000.tga", nullptr},
      {"faces of two sizes", [&] {
         PutTgaCube("Warp\\Size", 16);
         PutFile("Warp/Sizeup_000.tga", MakeTga(32, 32, 24, 0x112233));
       }, "Warp\\Sizeft_000.tga", "Sizeup_000.tga invalide"},
      {"face not square", [&] {
         PutTgaCube("Warp\\Wide", 16);
         PutFile("Warp/Widelf_000.tga", MakeTga(32, 16, 24, 0x112233));
       }, "Warp\\Wideft_000.tga", "Widelf_000.tga invalide"},
      {"16-bit face", [&] {
         PutTgaCube("Warp\\Deep", 16);
         std::string tga = MakeTga(16, 16, 24, 0);
         tga[16] = 16;
         tga.resize(18 + 16 * 16 * 2);
         PutFile("Warp/Deepft_000.tga", tga);
       }, "Warp\\Deepft_000.tga", "Deepft_000.tga invalide"},
      {"truncated face", [&] {
         PutTgaCube("Warp\\Cut", 16);
         PutFile("Warp/Cutrt_000.tga", MakeTga(16, 16, 24, 0).substr(0, 100));
       }, "Warp\\Cutft_000.tga", "Cutrt_000.tga invalide"},
      {"JP6 that does not open", [] {}, "Warp\\None.jp6", "Erreur ouverture fichier Warp\\None.jp6 !"},
      {"name too short", [] {}, "a.tga", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines().clear();
    c.put();
    CWarpItem item;
    EXPECT_FALSE(item.Create("Pano", c.file, 0, 0, 320, 240));
    if (c.logged) {
      EXPECT_EQ(CountLogged(c.logged), 1u);
    }
    EXPECT_EQ(CountLogged("Lecture panarama impossible !"), 1u);
    EXPECT_EQ(CWarpItem::GetFaceTextureSize(), -1);
  }
}

TEST_F(Panorama, Jp6WithAMissingFaceIsRefused) {
  host_.hardware = false;
  // A cube whose last faces were never written.
  CJP6Loader writer;
  ASSERT_TRUE(writer.CheckVersion("v2.00.00"));
  CMemorySurface shape(16, 16, CPixelFormat::R8G8B8);
  shape.VirtualLock(0);
  std::filesystem::create_directories(root_ / "data" / "Warp");
  ASSERT_TRUE(writer.OpenWrite(DataPath("Warp/Half.jp6").c_str(), &shape));
  std::vector<uint8_t> bgr(16 * 16 * 3, 0x40);
  const auto jpg = hnm_tools::EncodeJpeg(bgr.data(), 16, 16, 90);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), uint32_t(jpg.size())));
  writer.FinishWrite();
  writer.Close();
  shape.VirtualUnlock();
  CWarpItem item;
  EXPECT_FALSE(item.Create("Pano", "Warp\\Half.jp6", 0, 0, 320, 240));
  EXPECT_EQ(CountLogged("illisible dans Warp\\Half.jp6"), 1u);
}

TEST_F(Panorama, TgaFaceNamesReplaceTheTwoLettersTenFromTheEnd) {
  const auto names = CWarpItem::TgaFaceNames("Warp\\Hallft_001.tga");
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], "Warp\\Hallft_001.tga");
  EXPECT_EQ(names[2], "Warp\\Hallup_001.tga");
  EXPECT_EQ(names[5], "Warp\\Hallrt_001.tga");
  EXPECT_TRUE(CWarpItem::TgaFaceNames("ft_01.tga").empty());
}

// ---- View control ------------------------------------------------------------------------

class ViewControl : public Panorama {
 protected:
  // A scene script that records the end of camera tracks, for the item.
  void ScriptsFor(CWarpItem& item) {
    item.SetScriptHandle(StartScripts("ROOM = {}\n"
                                      "function ROOM.ActionNotify(n, e, d, v) Ended = n .. ' ' .. e end\n"));
  }

 protected:
  void SetUp() override {
    Panorama::SetUp();
    host_.hardware = false;
    PutTgaCube("Warp\\Room", 16);
    item_ = Make("Warp\\Roomft_000.tga");
    CWarpItem::SetDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    CWarpItem::SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
    const int32_t cursors[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    item_->SetHoverCursors(cursors);
  }
  static float ViewYaw() { return CameraYaw(CWarpItem::GetViewFrame()); }
  std::unique_ptr<CWarpItem> item_;
};

TEST_F(ViewControl, MouseAtTheLeftEdgeTurnsAQuarterTurnPerSecond) {
  int32_t t = 1000;
  item_->Update(t);
  host_.mouseX = 0;  // the left edge: the yaw rate is -step
  host_.mouseY = host_.height / 2;
  for (int i = 0; i < 10; ++i) item_->Update(t += 50);  // 500 ms
  EXPECT_NEAR(std::fabs(ViewYaw()), 45.0f, 0.01f);
  // The drawn camera trails, halving the gap at every update.
  EXPECT_NEAR(std::fabs(CameraYaw()), 45.0f - 4.5f, 0.01f);
  // The left-region cursor (the 8th) was set directly: no script.
  ASSERT_FALSE(host_.cursors.empty());
  EXPECT_EQ(host_.cursors.front(), 7);
  // Double speed, the other side: back through zero to +45.
  CWarpItem::SetSpeed(2.0f);
  host_.mouseX = host_.width;  // fx = 1: the rate is step x (1 - right) / left = step
  const float before = ViewYaw();
  for (int i = 0; i < 10; ++i) item_->Update(t += 50);
  EXPECT_NEAR(std::fabs(ViewYaw() - before), 90.0f, 0.02f);
  EXPECT_EQ(host_.cursors.back(), 3);  // the right region's cursor
}

TEST_F(ViewControl, RestingInsideTheDeadRectangleTurnsNothing) {
  int32_t t = 0;
  item_->Update(t);
  host_.mouseX = host_.width / 2;
  for (int i = 0; i < 20; ++i) item_->Update(t += 50);
  EXPECT_NEAR(ViewYaw(), 0.0f, 1e-3);
  EXPECT_TRUE(host_.cursors.empty());
  // A dead rectangle whose left is 0 never turns the view either.
  CWarpItem::SetDeadScreen(0.0f, 0.9f, 0.0f, 0.9f);
  host_.mouseX = host_.width;
  for (int i = 0; i < 20; ++i) item_->Update(t += 50);
  EXPECT_NEAR(ViewYaw(), 0.0f, 1e-3);
  // LockWarp twice, then UnlockWarp: the whole screen stays dead.
  CWarpItem::SetDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
  CWarpItem::LockWarp();
  CWarpItem::LockWarp();
  CWarpItem::UnlockWarp();
  for (int i = 0; i < 20; ++i) item_->Update(t += 50);
  EXPECT_NEAR(ViewYaw(), 0.0f, 1e-3);
}

TEST_F(ViewControl, LookingUpStopsAtTheVertical) {
  int32_t t = 0;
  item_->Update(t);
  host_.mouseX = host_.width / 2;
  host_.mouseY = 0;
  for (int i = 0; i < 100; ++i) item_->Update(t += 50);  // far more than a quarter turn
  CQuaternion q;
  CWarpItem::GetViewFrame().GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector up = RotateVector(q, C3DVector(0, 1, 0));
  EXPECT_GE(up.y, -1e-3f);
  EXPECT_NEAR(up.y, 0.0f, 0.02f);
}

TEST_F(ViewControl, SmoothChangeReachesItsTargetInTheSmoothTime) {
  for (int32_t setting : {6000, 600}) {
    SCOPED_TRACE(setting);
    ASSERT_TRUE(CWarpItem::SetSmoothViewTime(setting));
    item_->CenterCameraOn(View(0, 0), false);
    int32_t t = 0;
    item_->Update(t);
    host_.mouseX = host_.width / 2;
    item_->CenterCameraOn(View(90, 0, 60), true);
    const int32_t duration = setting / 6;
    const int32_t step = duration / 10;
    for (int i = 0; i < 9; ++i) item_->Update(t += step);
    EXPECT_TRUE(item_->IsSmoothActive());
    // Slow at first: after 90 % of the time the factor is cos(0.1 x pi / 2).
    EXPECT_NEAR(CameraYaw(), 90.0f * std::cos(0.1f * 1.5707985f), 1.0f);
    item_->Update(t += step);
    EXPECT_FALSE(item_->IsSmoothActive());
    EXPECT_NEAR(CameraYaw(), 90.0f, 0.2f);
    EXPECT_NEAR(item_->GetFocale(), 60.0f, 0.01f);
  }
  // Times of 1 to 5 store 0: the change completes at its first update.
  EXPECT_TRUE(CWarpItem::SetSmoothViewTime(5));
  EXPECT_EQ(CWarpItem::GetSmoothViewTime(), 0);
  item_->CenterCameraOn(View(-90, 0), true);
  item_->Update(5000);
  EXPECT_FALSE(item_->IsSmoothActive());
  EXPECT_NEAR(CameraYaw(), -90.0f, 0.2f);
  LogLines().clear();
  EXPECT_FALSE(CWarpItem::SetSmoothViewTime(0));
  EXPECT_EQ(CountLogged("Time invalide( > 0 )"), 1u);
  EXPECT_EQ(CWarpItem::GetSmoothViewTime(), 0);
}

TEST_F(ViewControl, ShakeMovesTheCentreWithinItsAmplitude) {
  int32_t t = 0;
  item_->Update(t);
  CWarpItem::StartShake(0.1f, 100.0f);
  CWarpItem::StartShake(0.4f, 1.0f);  // ignored while one runs
  float highest = 0.0f, lowest = 1.0f;
  for (int i = 0; i < 50; ++i) {
    item_->Update(t += 20);
    const float y = CWarpItem::GetCamera().m_centerY / float(host_.height);
    highest = std::max(highest, y);
    lowest = std::min(lowest, y);
  }
  EXPECT_NEAR(highest, 0.6f, 1e-4);
  EXPECT_NEAR(lowest, 0.4f, 1e-4);
  CWarpItem::StopShake();
}

TEST_F(ViewControl, EmptyCameraTracksEndAtTheNextUpdateWithALogLine) {
  CAnimationRecord still;
  still.version = 18;
  still.name = "Still";
  tools::CDbContent content;
  content.animations.push_back({"Still", still});
  const auto db = tools::WriteDbFile(content, 18, 18);
  PutFile("db\\Still.db", std::string(db.begin(), db.end()));
  PutFile("db\\Broken.db", "not a database");
  for (const char* name : {"NoSuchTrack", "Still", "Broken"}) {
    SCOPED_TRACE(name);
    LogLines().clear();
    host_.gameTime = 10.0;
    item_->CameraTrack(name);
    EXPECT_TRUE(item_->IsTrackRunning());
    EXPECT_EQ(CountLogged("vide ou illisible"), 1u);
    item_->Update(100);
    EXPECT_FALSE(item_->IsTrackRunning());
  }
}

TEST_F(ViewControl, CameraTrackTurnsTowardsItsPointAndEndsOnTime) {
  ScriptsFor(*item_);
  CAnimationRecord point;
  point.version = 18;
  point.name = "Target";
  point.frameCount = 30;
  point.linearPositionKeys = {{0, C3DVector(100, 0, 0)}, {29, C3DVector(100, 0, 0)}};
  tools::CDbContent content;
  content.animations.push_back({"Target", point});
  const auto db = tools::WriteDbFile(content, 18, 18);
  PutFile("db\\Track.db", std::string(db.begin(), db.end()));
  host_.gameTime = 100.0;
  item_->CameraTrack("Track");
  ASSERT_TRUE(item_->IsTrackRunning());
  // Every update restarts the smooth change towards the point (+x: yaw 90).
  int32_t t = 0;
  for (int32_t ms = 0; ms < 1990; ms += 100) {
    host_.gameTime = 100.0 + ms / 1000.0;
    item_->Update(t += 100);
    EXPECT_TRUE(item_->IsTrackRunning()) << ms;
  }
  EXPECT_GT(CameraYaw(), 10.0f);
  EXPECT_EQ(Global("Ended"), "<nil>");
  host_.gameTime = 102.0;  // frame 30 of 30
  item_->Update(t += 100);
  EXPECT_FALSE(item_->IsTrackRunning());
  EXPECT_EQ(Global("Ended"), "Target CameraTrackEnd");
}

// ---- Face pixel save and restore ----------------------------------------------------------------

TEST(FaceTable, SavesAndRestoresExactlyTheMarkedBlocks) {
  CMemorySurface face(1024, 4, CPixelFormat::X8R8G8B8);
  face.VirtualLock(0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 1024; ++x) reinterpret_cast<uint32_t*>(face.Row(y))[x] = uint32_t(y * 4096 + x);
  CSpanRegion regions[6];
  for (auto& r : regions) r.Resize(1024, 1024);
  CFaceTable table;
  table.faces[2] = &face;
  // No region marked: nothing is saved, the buffer still gets its first size.
  table.SaveDirtyPixels(regions);
  EXPECT_EQ(table.saved.size(), 4096u);
  // The four leftmost blocks of row 1 (bits 60..63): pixels 0 to 63.
  regions[2].Add(CRectangle::FromLTRB(0, 1, 63, 1));
  table.SaveDirtyPixels(regions);
  EXPECT_EQ(std::memcmp(table.saved.data(), face.Row(1), 64 * 4), 0);
  for (int32_t x = 0; x < 100; ++x) reinterpret_cast<uint32_t*>(face.Row(1))[x] = 0xDEAD;
  table.RestoreDirtyPixels(regions);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(reinterpret_cast<uint32_t*>(face.Row(1))[x], uint32_t(4096 + x));
  EXPECT_EQ(reinterpret_cast<uint32_t*>(face.Row(1))[64], 0xDEADu);
  // 5000 bytes in one frame: the buffer grows to 8192 and keeps that size.
  regions[2].Clear();
  regions[2].Add(CRectangle::FromLTRB(0, 0, 1023, 0));
  regions[2].Add(CRectangle::FromLTRB(0, 1, 255, 1));
  table.SaveDirtyPixels(regions);
  EXPECT_EQ(table.saved.size(), 8192u);
  regions[2].Clear();
  table.SaveDirtyPixels(regions);
  EXPECT_EQ(table.saved.size(), 8192u);
  face.VirtualUnlock();
}

}  // namespace
}  // namespace itemstest
