// Sprite items: sprite files written with the project's writer, states
// stepped by game time, notifications heard by a real script, tics between
// family members, the per-decor state memory, and sprite worlds drawn onto
// the panorama's software faces with their pixels saved and put back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_seams.h"
#include "tests/engine/audio/audio_test_host.h"
#include "engine/items/spw_item.h"
#include "tests/engine/items/items_host_fixture.h"
#include "tests/engine/render/spr_test_support.h"
#include "tools/sprite/sprite_writer.h"

namespace itemstest {
namespace {

constexpr uint32_t kMark = 0xFF10F010;  // opaque green of the animations

// A sprite world of `frames` frames, each a 16 x 16 square of kMark on
// face 0 at (100 + 4 x frame, 100).
std::vector<uint8_t> World(int32_t frames) {
  std::vector<tools::WorldFrame> out;
  for (int32_t i = 0; i < frames; ++i) {
    tools::SpritePicture picture{16, 16, std::vector<uint32_t>(256, kMark)};
    out.push_back(tools::WorldFrame{{tools::WorldPart{0, 100 + 4 * i, 100, picture}}});
  }
  return tools::BuildWorld(out, 512);
}

CSpwStateRecord Loop(int32_t first, int32_t last, int32_t count, bool isDefault = false) {
  CSpwStateRecord r;
  r.hasLoopPart = 1;
  r.loopFirst = first, r.loopLast = last, r.loopCount = count;
  r.isDefault = isDefault;
  return r;
}

// Turns the panorama camera to a pixel of a cube face.
void LookAtFacePixel(CWarpItem& pano, int face, float x, float y) {
  CCamera& cube = CWarpItem::GetCubeView()->SelectFace(face);
  CQuaternion q;
  cube.m_frame.GetRotation(q, CFrame::s_pRootFrame);
  CCameraRecord view;
  view.rotation.SetLookAt(RotateVector(q, cube.Unproject(x, y, 0.01f)), C3DVector(0, -1, 0));
  view.fieldOfView = 1.3264503f;
  pano.CenterCameraOn(view, false);
}

class Sprites : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    scope_ = std::make_unique<sprtest::SpriteLibraryScope>(spriteFiles_, spriteHost_);
    CSpwItem::SetFPS(10);  // 100 ms a frame
    g_SpwTicManager.Reset();
    g_SpwTicManager.SetLastStep(true);
    scene_.states = &memory_;
    scenes_.current = TestSceneHost::Handle(scene_);
  }
  void TearDown() override {
    items_.clear();
    descriptions_.clear();
    scope_.reset();
    CSpwItem::SetFPS(15);
    ScriptFixture::TearDown();
  }
  // A scene-file item over a new sprite-world file of that name.
  CSpwItem* Make(const std::string& name, const std::string& file, CSpwStateTable states,
                 const std::string& defaultState, std::vector<CSpwTicRecord> tics = {}, int32_t frames = 20) {
    spriteFiles_.Write(file, World(frames));
    auto d = std::make_shared<CSpwItemDescription>();
    d->name = name;
    d->file = file;
    d->states = std::move(states);
    d->defaultState = defaultState;
    d->tics = std::move(tics);
    auto* item = static_cast<CSpwItem*>(CSpwItem::Creater(&d, TestSceneHost::Handle(scene_)));
    EXPECT_NE(item, nullptr) << file;
    descriptions_.push_back(std::move(d));
    items_.emplace_back(item);
    scene_.sprites.push_back(item);
    return item;
  }
  // An arm looping "Idle" whose tic makes the head of its family blink,
  // every time (probability 100, no period); the head stands meanwhile.
  std::pair<CSpwItem*, CSpwItem*> MakeBlinkTic() {
    CSpwStateRecord blink;
    blink.hasEndPart = 1, blink.endFirst = 2, blink.endLast = 3;
    CSpwTicRecord tic;
    tic.partner = "M_Blink";
    tic.state = "Idle";
    tic.probability = 100;
    tic.period = 0;
    CSpwItem* initiator = Make("Arm", "KLaA01.spw", {{"Idle", Loop(0, 1, -1, true)}}, "Idle", {tic});
    CSpwItem* partner =
        Make("Head", "KLaM01.spw", {{"Idle", Loop(0, 1, -1, true)}, {"Stand", Loop(4, 5, -1)}, {"Blink", blink}},
             "Stand");
    return {initiator, partner};
  }
  int32_t Frame(CSpwItem* item) { return item->GetCurrentState() ? item->GetCurrentState()->currentFrame : -1; }

  sprtest::DiskFiles spriteFiles_;
  sprtest::TestHost spriteHost_;
  std::unique_ptr<sprtest::SpriteLibraryScope> scope_;
  TestScene scene_;
  CSpwStateMemory memory_;
  std::vector<CSpwItemDescriptionRef> descriptions_;
  std::vector<std::unique_ptr<CSpwItem>> items_;
};

TEST_F(Sprites, FramesStepWithTheGameTime) {
  CSpwItem* item = Make("Bird", "KLaB01.spw", {{"Fly", Loop(0, 19, -1, true)}}, "Fly");
  ASSERT_TRUE(item->HasState());
  EXPECT_EQ(item->GetFramePeriod(), 100);
  // The first update only arms the countdown; the second's first step only
  // clears the first-step flag; then 2 or 3 frames for every 250 ms.
  const int32_t expected[] = {0, 1, 4, 6, 9, 11};
  for (int32_t i = 0; i < 6; ++i) {
    item->Update(250 * i);
    EXPECT_EQ(Frame(item), expected[i]) << "update " << i;
  }
  // A long pause runs many frames at once, across the loop's end.
  item->Update(250 * 5 + 1000);
  EXPECT_EQ(Frame(item), 1);
  // Paused, nothing moves.
  item->SetPaused(true);
  item->Update(5000);
  EXPECT_EQ(Frame(item), 1);
}

TEST_F(Sprites, PartsNotifyTheSceneScriptAndChain) {
  scene_.script = StartScripts(
      "ROOM = {}\n"
      "function ROOM.SpriteAnimNotify(n, s, a, b, c) Got = (Got or '') .. n .. ' ' .. s .. a .. b .. c .. ';' end\n");
  CSpwStateRecord thrice = Loop(0, 1, 3);
  thrice.notifyLoop = 1;
  CSpwStateRecord opening;
  opening.hasStartPart = 1, opening.startFirst = 5, opening.startLast = 6, opening.notifyStart = 1;
  opening.hasLoopPart = 1, opening.loopFirst = 10, opening.loopLast = 11, opening.loopCount = -1;
  CSpwItem* item = Make("Bird", "KLaB01.spw", {{"Peck", thrice}, {"Open", opening}}, "Peck");
  item->Update(0);
  item->Update(10000);
  // Loop notifications after passes 1 and 2, none after pass 3; no state left.
  EXPECT_EQ(Global("Got"), "Bird Peck010;Bird Peck010;");
  EXPECT_FALSE(item->HasState());
  // A start part plays once, then the loop runs.
  scripts_->DoString("Got = nil");
  ASSERT_TRUE(item->PlayAnim("Open", -1, true));
  EXPECT_EQ(Frame(item), 5);
  item->Update(20000);
  item->Update(20000 + 450);
  EXPECT_EQ(Global("Got"), "Bird Open100;");
  EXPECT_EQ(item->GetCurrentState()->playPart, 2);
  EXPECT_GE(Frame(item), 10);
  EXPECT_LE(Frame(item), 11);
  EXPECT_FALSE(item->PlayAnim("NoSuchState", -1, true));
  EXPECT_FALSE(item->HasState());
  EXPECT_EQ(item->SetStatePlayType("NoSuchState", 2), 0);
}

TEST_F(Sprites, AutomatonMovesOnEventsAndRunsTheArmedText) {
  scene_.script = StartScripts(
      "ROOM = {}\n"
      "function ROOM.SpriteAnimNotify(n, s, a, b, c) Got = (Got or '') .. n .. ' ' .. s .. a .. b .. c .. ';' end\n");
  PutFile("KLaB01.au2",
          "Idle \"1 4\" \"loop -1\" default break {\n  go Walk\n}\n"
          "Walk \"5 8\" notifyend {\n  default Idle\n}\n"
          "Rest \"9 10\" \"loop -1\" {\n  go Walk\n}\n");
  CSpwItem* item = Make("Bird", "KLaB01.spw", {}, "");
  ASSERT_EQ(item->GetCurrentStateName(), "Idle");
  // A break state moves at once; the text waits for the next step.
  item->SetAnimEvent("go", "Ran = 1");
  EXPECT_EQ(item->GetCurrentStateName(), "Walk");
  EXPECT_EQ(Frame(item), 4);
  EXPECT_EQ(Global("Ran"), "<nil>");
  item->Update(0);
  item->Update(1000);
  EXPECT_EQ(item->GetCurrentStateName(), "Idle");
  EXPECT_EQ(Global("Got"), "Bird Walk001;");
  EXPECT_EQ(Global("Ran"), "1");
  // Without the break flag an event waits for the end of the part.
  ASSERT_TRUE(item->PlayAnim("Rest", -1, true));
  item->SetAnimEvent("go", nullptr);
  EXPECT_EQ(item->GetCurrentStateName(), "Rest");
}

TEST_F(Sprites, TicMakesThePartnerPlayAndGoBack) {
  scene_.script = StartScripts(
      "ROOM = {}\n"
      "function ROOM.ActionNotify(n, e, d, v) Got = (Got or '') .. n .. ':' .. e .. ';' end\n");
  auto [initiator, partner] = MakeBlinkTic();
  EXPECT_EQ(partner->GetStateKey(), "KLM");
  // The initiator's first pass: the tic starts on the partner.
  initiator->Update(0);
  initiator->Update(250);
  EXPECT_EQ(partner->GetCurrentStateName(), "Stand");
  initiator->Update(500);
  EXPECT_EQ(partner->GetCurrentStateName(), "Blink");
  EXPECT_EQ(Global("Got"), "KLM Blink:StartTic;");
  EXPECT_EQ(g_SpwTicManager.GetTable().count("KLMBlink"), 1u);
  // The initiator keeps looping over its own frames.
  EXPECT_EQ(Frame(initiator), 0);
  initiator->Update(600);
  EXPECT_EQ(Frame(initiator), 1);
  // The partner's tic state ends: it plays what the initiator played.
  partner->Update(600);
  partner->Update(1000);
  EXPECT_EQ(partner->GetCurrentStateName(), "Idle");
  EXPECT_TRUE(g_SpwTicManager.GetTable().empty());
  // A partner missing from the scene starts nothing.
  g_SpwTicManager.SetLastStep(true);
  scene_.sprites = {initiator};
  EXPECT_FALSE(g_SpwTicManager.StartTic(initiator, 1000));
}

TEST_F(Sprites, ATicOutlivesTheDescriptionOfItsInitiator) {
  auto [initiator, partner] = MakeBlinkTic();
  initiator->Update(0);
  initiator->Update(250);
  initiator->Update(500);
  ASSERT_EQ(partner->GetCurrentStateName(), "Blink");
  // The initiator and its scene record go (another scene's item list
  // freed them) while the partner's tic plays: it still ends and goes back.
  scene_.sprites = {partner};
  items_.erase(items_.begin());
  descriptions_.erase(descriptions_.begin());
  EXPECT_EQ(g_SpwTicManager.GetTable().at("KLMBlink").record, nullptr);
  partner->Update(600);
  partner->Update(1000);
  EXPECT_EQ(partner->GetCurrentStateName(), "Idle");
  EXPECT_TRUE(g_SpwTicManager.GetTable().empty());
}

TEST_F(Sprites, TicPeriodArmsFirstThenDraws) {
  CSpwTicRecord tic;
  tic.partner = "M_Blink";
  tic.state = "Idle";
  tic.probability = 100;
  tic.period = 500;
  CSpwStateRecord blink;
  blink.hasEndPart = 1, blink.endFirst = 2, blink.endLast = 3;
  CSpwItem* initiator = Make("Arm", "KLaA01.spw", {{"Idle", Loop(0, 1, -1, true)}}, "Idle", {tic});
  CSpwItem* partner = Make("Head", "KLaM01.spw", {{"Idle", Loop(0, 1, -1, true)}, {"Blink", blink}}, "Idle");
  EXPECT_FALSE(g_SpwTicManager.StartTic(initiator, 1000));  // arms the period
  EXPECT_EQ(initiator->GetTics()->front().lastTime, 1000);
  EXPECT_FALSE(g_SpwTicManager.StartTic(initiator, 1499));
  EXPECT_TRUE(g_SpwTicManager.StartTic(initiator, 1500));
  EXPECT_EQ(partner->GetCurrentStateName(), "Blink");
  // While the partner's tic runs on the saved state, it is held.
  EXPECT_TRUE(g_SpwTicManager.CanUpdate(partner));
}

TEST_F(Sprites, StateIsKeptPerDecorAcrossHidingAndSceneChanges) {
  CSpwItem* item = Make("Bird", "KLaB01.spw", {{"Fly", Loop(0, 19, -1, true)}, {"Sit", Loop(2, 9, 5)}}, "Fly");
  ASSERT_TRUE(item->PlayAnim("Sit", 6, true));
  item->GetCurrentState()->loopsDone = 2;
  item->SetVisible(false);
  EXPECT_FALSE(item->HasState());
  ASSERT_EQ(memory_.count("KLB"), 1u);
  EXPECT_EQ(memory_["KLB"].stateName, "Sit");
  EXPECT_EQ(memory_["KLB"].frameOffset, 4);
  item->SetVisible(true);
  EXPECT_EQ(item->GetCurrentStateName(), "Sit");
  EXPECT_EQ(Frame(item), 6);
  EXPECT_EQ(item->GetCurrentState()->loopsDone, 2);
  // Another scene of the decor: a new item of the same family and member
  // resumes where the first one was.
  TestScene other;
  other.states = &memory_;
  scene_ = other;
  CSpwItem* again = Make("Bird2", "KLcB07.spw", {{"Fly", Loop(0, 19, -1, true)}, {"Sit", Loop(2, 9, 5)}}, "Fly");
  again->SetVisible(true);
  EXPECT_EQ(again->GetCurrentStateName(), "Sit");
  EXPECT_EQ(Frame(again), 6);
  // A saved state the item lacks: it starts in its default state.
  memory_["KLB"].stateName = "Gone";
  again->SetVisible(true);
  EXPECT_EQ(again->GetCurrentStateName(), "Fly");
}

TEST_F(Sprites, SpriteWorldDrawsOnSoftwareFacesAndIsPutBack) {
  host_.hardware = false;
  spriteHost_.hardware = false;
  OpenDisplay();
  PutTgaCube("Warp\\Room", 512, 32);
  auto* pano = new CWarpItem();
  ASSERT_TRUE(pano->Create("Pano", "Warp\\Roomft_000.tga", 0, 0, 320, 240));
  std::unique_ptr<CWarpItem> owner(pano);
  scene_.panorama = pano;
  pano->ShowWholeFaces();
  CSpwItem* item = Make("Bird", "KLaB01.spw", {{"Fly", Loop(0, 19, -1, true)}}, "Fly");
  ASSERT_EQ(item->GetSpriteWorld()->GetTarget(), pano);
  // The draw step of a software frame: mark, save, draw, show, put back.
  item->PrePaint();
  EXPECT_TRUE(pano->GetDirtyRegions()[0].IsDirty());
  pano->SaveFacePixels();
  item->OnPaint();
  Halvane::CSurface& face = pano->GetFace(0).Memory();
  face.VirtualLock(0);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(face.Row(108))[108] & 0xFFFFFF, kMark & 0xFFFFFF);
  face.VirtualUnlock();
  // Looking at face 0's pixel (108, 108): the sprite shows on screen.
  LookAtFacePixel(*pano, 0, 108, 108);
  auto frame = DrawFrame(*pano);
  EXPECT_EQ(At(frame, 160, 120), kMark & 0xFFFFFF) << std::hex << At(frame, 160, 120);
  pano->RestoreFacePixels();
  face.VirtualLock(0);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(face.Row(108))[108] & 0xFFFFFF, kFaceColours[0]);
  face.VirtualUnlock();
  EXPECT_FALSE(pano->GetDirtyRegions()[0].IsDirty());
  frame = DrawFrame(*pano);
  EXPECT_EQ(At(frame, 160, 120), kFaceColours[0]);
  // The mouse over the drawn square hits the sprite world.
  item->GetSpriteWorld()->Draw(nullptr, Frame(item));
  EXPECT_TRUE(item->HitTest(160, 120));
  EXPECT_FALSE(item->HitTest(5, 5));
}

// The display rebuilt with another screen depth starts the library again
// with the new pixel layout while the faces keep the one they were loaded
// with: drawn in the new size, the sprite world would land on other rows
// of the face, never put back, and past its end. It waits for the faces of
// the next load.
TEST_F(Sprites, SpriteWorldLeavesFacesOfAnotherPixelSizeAlone) {
  host_.hardware = false;
  spriteHost_.hardware = false;
  OpenDisplay();
  PutTgaCube("Warp\\Room", 512, 32);
  struct Case {
    CPixelFormat::Id faces, library;
  } cases[] = {{CPixelFormat::R5G6B5, CPixelFormat::X8R8G8B8}, {CPixelFormat::X8R8G8B8, CPixelFormat::R5G6B5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.faces));
    host_.textureFormat = c.faces;
    auto pano = std::make_unique<CWarpItem>();
    ASSERT_TRUE(pano->Create("Pano", "Warp\\Roomft_000.tga", 0, 0, 320, 240));
    scene_.panorama = pano.get();
    pano->ShowWholeFaces();
    ReleaseSprLib();
    spriteHost_.format = c.library;
    InitializeSprLib();
    // Far down the face, where rows of the other size reach past its end.
    spriteFiles_.Write("KLaF01.spw", tools::BuildWorld({tools::WorldFrame{{tools::WorldPart{
                                                           0, 300, 480, {16, 16, std::vector<uint32_t>(256, kMark)}}}}},
                                                       512));
    CSpwItem* item = Make("Fish", "KLaF01.spw", {{"Swim", Loop(0, 0, -1, true)}}, "Swim");
    Halvane::CSurface& face = pano->GetFace(0).Memory();
    ASSERT_EQ(face.format, CPixelFormat(c.faces));
    const auto pixels = [&face] {
      const uint8_t* data = face.data;
      return std::vector<uint8_t>(data, data + size_t(face.pitch) * size_t(face.height) * face.BytesPerPixel());
    };
    const std::vector<uint8_t> before = pixels();
    item->PrePaint();
    pano->SaveFacePixels();
    item->OnPaint();
    EXPECT_TRUE(pixels() == before);
    pano->RestoreFacePixels();
    // Started again in the faces' own layout, it draws.
    ReleaseSprLib();
    spriteHost_.format = c.faces;
    InitializeSprLib();
    item->PrePaint();
    pano->SaveFacePixels();
    item->OnPaint();
    EXPECT_FALSE(pixels() == before);
    pano->RestoreFacePixels();
    EXPECT_TRUE(pixels() == before);
    scene_.sprites.clear();
    items_.clear();
    scene_.panorama = nullptr;
  }
}

TEST_F(Sprites, SpriteWorldDrawsAsAQuadOnTheHardwareFace) {
  spriteHost_.hardware = true;
  OpenDisplay();
  std::vector<std::unique_ptr<Halvane::CDirectDrawSurface>> work;
  for (int32_t side = 16; side <= 256; side *= 2) {
    work.push_back(std::make_unique<Halvane::CDirectDrawSurface>());
    work.back()->Create(side, side, CPixelFormat::A8R8G8B8,
                        Halvane::CDirectDrawSurface::kCreateTexture);
    host_.work[side] = work.back().get();
  }
  PutTgaCube("Warp\\Room", 64);
  CWarpItem pano;
  ASSERT_TRUE(pano.Create("Pano", "Warp\\Roomft_000.tga", 0, 0, 320, 240));
  scene_.panorama = &pano;
  pano.ShowWholeFaces();
  CSpwItem* item = Make("Bird", "KLaB01.spw", {{"Fly", Loop(0, 19, -1, true)}}, "Fly");
  LookAtFacePixel(pano, 0, 108, 108);
  CDisplay::ClearViewport(3, CColor32(0xFF000000u), 1.0f, 0);
  pano.OnPaint();
  item->OnPaint();
  CDisplay::Present();
  std::vector<uint32_t> frame(320 * 240);
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, frame.data(), frame.size()));
  EXPECT_EQ(frame[120 * 320 + 160] & 0xFFFFFF, kMark & 0xFFFFFF) << std::hex << frame[120 * 320 + 160];
  // Beside the square the face shows through.
  EXPECT_EQ(frame[120 * 320 + 300] & 0xFFFFFF, kFaceColours[0]) << std::hex << frame[120 * 320 + 300];
  // Hardware drawing marks no dirty region.
  item->PrePaint();
  EXPECT_FALSE(pano.GetDirtyRegions()[0].IsDirty());
  work.clear();
}

TEST_F(Sprites, RecordIsReadFromSceneBytes) {
  std::string bytes;
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) bytes += char(uint32_t(v) >> (8 * k));
  };
  auto str = [&](const std::string& s) {
    i32(int32_t(s.size()));
    bytes += s;
  };
  str("Bird");
  str("Spr\\KLaB01.spw");
  i32(1);
  bytes += char(1);
  i32(4);
  str("Fly");
  bytes += std::string("\1\0\1\0", 4);
  for (int32_t v : {0, 0, 3, 9, -1, 0, 0}) i32(v);
  bytes += std::string("\0\1\0", 3);
  for (int32_t v : {100, 0, 100, 0, 0, 0, 0}) i32(v);  // a sound set without sounds
  i32(1);
  str("M_Blink");
  i32(40);
  i32(300);
  str("Fly");
  PutFile("Rec.bin", bytes);
  audiotest::ScopedAudioHost audio;
  audio.files = files_.get();
  int32_t handle = 0;
  ASSERT_TRUE(files_->Open(&handle, "Rec.bin", "rb"));
  void* data = nullptr;
  ASSERT_TRUE(CSpwItem::Loader(handle, &data));
  files_->Close(handle);
  const CSpwItemDescriptionRef d = *static_cast<CSpwItemDescriptionRef*>(data);
  CSpwItem::Destroyer(data, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->file, "Spr\\KLaB01.spw");
  EXPECT_EQ(d->cursorKind, 4);
  ASSERT_EQ(d->states.count("Fly"), 1u);
  EXPECT_EQ(d->states["Fly"].loopLast, 9);
  EXPECT_EQ(d->states["Fly"].notifyLoop, 1);
  ASSERT_EQ(d->tics.size(), 1u);
  EXPECT_EQ(d->tics[0].state, "Fly");
  EXPECT_EQ(d->tics[0].lastTime, -1);
  EXPECT_EQ(d->defaultState, "Fly");
}

}  // namespace
}  // namespace itemstest
