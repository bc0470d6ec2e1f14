// Sprite, cursor and picture items and the message box on the real
// headless device: sprite files written with the packer's writer, JPEG
// pictures encoded here, the items drawn by a started core and the pixels
// read back.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/watch.h"
#include "engine/render/spr.h"
#include "engine/script/script_manager.h"
#include "engine/render/surface_copy.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/message_box.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "platform/jpeg/jpeg.h"
#include "tests/engine/ui/ui_device_fixture.h"
#include "tools/sprite/sprite_writer.h"

namespace {

using namespace uiitems_device;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

tools::SpriteFrame Flat(int32_t w, int32_t h, uint32_t rgb) {
  return {{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF000000 | rgb)}, 0, 0};
}

std::string& Log() {
  static std::string log;
  return log;
}
void Capture(const char* text) { Log() += text; }

// Sprite parts come from the core's own sprite items.
class SpriteDevice : public DeviceItems {
 protected:
  SpriteDevice() { boxes_ = false; }
  void SetUp() override {
    InstallScriptApi();
    DeviceItems::SetUp();
    Log().clear();
    win32::SetDebugOutputSink(&Capture);
  }
  void TearDown() override {
    win32::SetDebugOutputSink(nullptr);
    DeviceItems::TearDown();
  }
  // Three frames 10, 40 and 20 pixels wide and 8 high: red, green, blue.
  void PutThreeFrames() {
    PutData("Spr\\Three.spr", tools::BuildSprite({Flat(10, 8, kRed), Flat(40, 8, kGreen), Flat(20, 8, kBlue)}));
  }
  CSprItem* NewSprite(const char* file, int32_t period, float x = 0.25f, float y = 0.25f, const char* name = "S") {
    auto* item = new CSprItem();
    EXPECT_TRUE(item->Create(name, file, period, x, y, 640, 480, true, false));
    return item;
  }
};

TEST_F(SpriteDevice, SpriteItemMeasuresDrawsAndAnimatesItsFrames) {
  PutThreeFrames();
  CSprItem* sprite = Add(NewSprite("Spr\\Three.spr", 0));
  EXPECT_FLOAT_EQ(sprite->GetW(), 10.0f / 640.0f);
  EXPECT_FLOAT_EQ(sprite->GetH(), 8.0f / 480.0f);
  EXPECT_FLOAT_EQ(sprite->GetMaxW(), 40.0f / 640.0f);
  EXPECT_EQ(sprite->GetFrameCount(), 3);
  // Drawn at (160, 120), frame by frame.
  const struct {
    int32_t frame, width;
    uint32_t rgb;
  } shown[] = {{0, 10, kRed}, {1, 40, kGreen}, {2, 20, kBlue}};
  for (const auto& s : shown) {
    sprite->SetFrame(s.frame);
    Frames(1);
    EXPECT_EQ(core_->Count(160, 120, 160 + s.width, 128, s.rgb), s.width * 8) << s.frame;
    EXPECT_EQ(core_->Lit(0, 0, 640, 480), s.width * 8) << "nothing else drawn";
  }
  sprite->SetVisible(false);
  Frames(1);
  EXPECT_EQ(core_->Lit(0, 0, 640, 480), 0);

  // Updates 250 ms apart at a period of 100 ms: the first only arms the
  // countdown, each later one advances two or three frames.
  const struct {
    int32_t period;
    bool loop;
    std::vector<int32_t> frames;
  } cases[] = {
      {100, true, {0, 2, 2, 1}}, {100, false, {0, 2, 2, 2}}, {0, true, {0, 0, 0, 0}}, {-1, true, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    std::unique_ptr<CSprItem> item(NewSprite("Spr\\Three.spr", c.period));
    item->SetLoop(c.loop);
    item->Animate(true);
    std::vector<int32_t> frames;
    for (int32_t t = 1000; t <= 1750; t += 250) {
      item->Update(t);
      frames.push_back(item->GetFrame());
    }
    EXPECT_EQ(frames, c.frames) << "period " << c.period << " loop " << c.loop;
    EXPECT_EQ(item->IsAnimating(), c.period > 0);
  }
  // A one-frame sprite never animates.
  PutData("Spr\\One.spr", tools::BuildSprite({Flat(4, 4, kRed)}));
  std::unique_ptr<CSprItem> still(NewSprite("Spr\\One.spr", 100));
  still->Animate(true);
  EXPECT_FALSE(still->IsAnimating());
}

TEST_F(SpriteDevice, SpriteItemTellsItsScriptOfEntryClickAndExitAndKeepsTheClick) {
  PutThreeFrames();
  // Two overlapping items over (160, 120)..(170, 128).
  CSprItem* first = Add(NewSprite("Spr\\Three.spr", 0, 0.25f, 0.25f, "A"));
  CSprItem* second = Add(NewSprite("Spr\\Three.spr", 0, 0.25f, 0.25f, "B"));
  for (CSprItem* item : {first, second}) item->SetScriptHandle(InterfaceScript());
  second->SetNotify(true, nullptr);
  // Items without notifications stay silent.
  first->SetNotify(false, nullptr);
  Pointer(165, 124, false);
  EXPECT_EQ(Notes(), "B:10 ");
  EXPECT_TRUE(second->IsHovered());
  first->SetNotify(true, nullptr);
  core_->GetScriptManager().DoString("notes = ''");

  // The press reaches the item updated first only; holding is no new click.
  Pointer(165, 124, true);
  Pointer(165, 124, true);
  EXPECT_EQ(Notes(), "A:11 B:10 A:10 B:10 ");
  // Hidden while hovered: one exit, then nothing.
  Pointer(165, 124, false);
  core_->GetScriptManager().DoString("notes = ''");
  first->SetVisible(false);
  Frames(2);
  EXPECT_EQ(Notes(), "A:00 B:10 B:10 ");
}

// The sprite item the script deletes when told of the pointer.
CSprItem* g_deleted = nullptr;
int LuaDeleteSprite(lua_State*) {
  delete g_deleted;
  g_deleted = nullptr;
  return 0;
}

TEST_F(SpriteDevice, TheScriptToldOfThePointerMayDeleteTheSpriteItem) {
  PutThreeFrames();
  lua_register(core_->GetScriptManager().GetLuaState(), "DeleteSprite", LuaDeleteSprite);
  // Over (160, 120)..(170, 128): told of the entry, then of the exit.
  const struct {
    const char* deletedOn;
    int x;
  } cases[] = {{"10", 165}, {"00", 5}};
  for (const auto& c : cases) {
    Run(std::string("notes = ''\n"
                    "function INTERFACE.SpriteNotify(name, inside, clicked)\n"
                    "  notes = notes .. name .. ':' .. inside .. clicked .. ' '\n"
                    "  if inside .. clicked == '") +
        c.deletedOn + "' then DeleteSprite() end\nend\n");
    CSprItem* item = NewSprite("Spr\\Three.spr", 0);
    item->SetScriptHandle(InterfaceScript());
    item->SetNotify(true, nullptr);
    g_deleted = item;
    const CWatch<CItem> watch(item);
    std::string expected;
    for (const int x : {165, 5}) {
      g_mouse.x = x;
      g_mouse.y = 124;
      item->Update(1000);
      expected += x == 165 ? "S:10 " : "S:00 ";
      if (x == c.x) break;
    }
    EXPECT_FALSE(watch) << c.deletedOn;
    EXPECT_EQ(Notes(), expected) << c.deletedOn;
  }
}

TEST_F(SpriteDevice, PixelExactHitsFollowTheFramesPixels) {
  // A 4 x 4 frame with a transparent left column.
  tools::SpriteFrame frame = Flat(4, 4, kRed);
  for (int y = 0; y < 4; ++y) frame.picture.argb[size_t(y) * 4] = 0;
  PutData("Spr\\Hole.spr", tools::BuildSprite({frame}));
  std::unique_ptr<CSprItem> item(NewSprite("Spr\\Hole.spr", 0, 0.5f, 0.5f));
  const float x0 = 320.0f / 640.0f, x1 = 322.0f / 640.0f, y = 241.0f / 480.0f;
  EXPECT_TRUE(item->IsInside(x0, y));
  item->SetPixelExact(true);
  EXPECT_FALSE(item->IsInside(x0, y)) << "transparent pixel";
  EXPECT_TRUE(item->IsInside(x1, y));
  item->SetEnabled(false);
  EXPECT_FALSE(item->IsInside(x1, y));
}

TEST_F(SpriteDevice, ClonesShareTheSpriteUntilADisplayResetGivesThemTheirOwn) {
  PutThreeFrames();
  auto* original = NewSprite("Spr\\Three.spr", 0, 0.0f, 0.0f);
  original->SetFrame(1);
  CSprItem* clone = Add(original->Clone("Copy", 0.5f, 0.5f));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsShared());
  EXPECT_EQ(clone->GetSprite(), original->GetSprite());
  EXPECT_EQ(clone->GetFrame(), 1);
  EXPECT_EQ(clone->GetName(), "Copy");
  for (CSprItem* item : {original, clone}) item->PreRefresh();
  for (CSprItem* item : {original, clone}) item->Refresh();
  EXPECT_FALSE(clone->IsShared());
  EXPECT_NE(clone->GetSprite(), original->GetSprite());
  // The clone outlives the original and still draws.
  delete original;
  Frames(1);
  EXPECT_EQ(core_->Count(320, 240, 360, 248, kGreen), 40 * 8);

  // A file that cannot be loaded fails with its line.
  CSprItem missing;
  EXPECT_FALSE(missing.Create("M", "Spr\\None.spr", 0, 0, 0, 640, 480, true, false));
  EXPECT_NE(Log().find("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), std::string::npos);
  missing.Release();
  missing.UseExportCoordinate(false);
  EXPECT_NE(Log().find("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !"),
            std::string::npos);
}

TEST_F(SpriteDevice, ButtonsAreBuiltOnTheCoresSpriteItems) {
  // Normal, hovered, disabled and pressed faces of 64 x 32.
  PutData("Spr\\Btn.spr",
          tools::BuildSprite({Flat(64, 32, kRed), Flat(64, 32, kGreen), Flat(64, 32, kBlue), Flat(64, 32, kWhite)}));
  auto* button = Add(new CButtonItem());
  ASSERT_TRUE(button->Create("Ok", "Spr\\Btn.spr", nullptr, 0, 0.0f, 0.25f, 0.25f, 640, 480, 0.0f, 3));
  const auto face = [&](uint32_t rgb) { return core_->Count(160, 120, 224, 152, rgb); };
  Pointer(10, 10, false);
  EXPECT_EQ(face(kRed), 64 * 32);
  Pointer(190, 130, false);
  EXPECT_EQ(face(kGreen), 64 * 32);
  Pointer(190, 130, true);
  EXPECT_EQ(face(kWhite), 64 * 32);
  Pointer(400, 400, false);
  Frames(1);
  const std::vector<Notice> expected = {{"Ok", "Focus", 1}, {"Ok", "Clic", 0}, {"Ok", "Focus", 0}};
  EXPECT_EQ(core_->notices, expected);
}

TEST_F(SpriteDevice, CursorIsDrawnFromItsSpriteAndKeptInsideTheScreen) {
  PutData("Spr\\Arrow.spr", tools::BuildSprite({Flat(16, 16, kGreen), Flat(16, 16, kBlue)}));
  ASSERT_TRUE(core_->Cursor(8, "Spr\\Arrow.spr"));
  CItem* cursor = core_->GetCurCursorItem();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->GetKind(), kItemSprite);
  EXPECT_EQ(cursor->GetName(), "Spr\\Arrow.spr");
  EXPECT_EQ(core_->FindItem("spr\\arrow.SPR"), cursor) << "a run-time item";
  EXPECT_EQ(static_cast<CSprItem*>(cursor)->GetFramePeriod(), CCursorItem::kFramePeriod);
  // A second entry from the same file reuses the item.
  ASSERT_TRUE(core_->Cursor(3, "Spr\\Arrow.spr"));
  ASSERT_TRUE(core_->SetCurCursor(3));
  EXPECT_EQ(core_->GetCurCursorItem(), cursor);
  core_->SetCurCursor(8);

  Pointer(100, 50, false);
  const int drawn = core_->Count(100, 50, 116, 66, kGreen) + core_->Count(100, 50, 116, 66, kBlue);
  EXPECT_EQ(drawn, 16 * 16);
  // 10 pixels from the right and bottom edges: moved back by 6.
  Pointer(634, 474, false);
  EXPECT_EQ(core_->Lit(624, 464, 640, 480), 16 * 16);
  EXPECT_EQ(core_->Lit(0, 0, 624, 464), 0);

  // The animated picture shows both frames in turn (frames are watched
  // until its period has brought both, however fast they come); as the
  // temporary cursor it stays on its first.
  std::string shown;
  for (int i = 0; i < 2000 && (shown.find('b') == std::string::npos || shown.find('g') == std::string::npos); ++i) {
    Pointer(100, 50, false);
    shown += core_->Count(100, 50, 116, 66, kGreen) == 256  ? 'g'
             : core_->Count(100, 50, 116, 66, kBlue) == 256 ? 'b'
                                                            : '?';
  }
  EXPECT_NE(shown.find('b'), std::string::npos) << shown;
  EXPECT_NE(shown.find('g'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('?'), std::string::npos) << shown;
  ASSERT_TRUE(core_->Cursor(14, "Spr\\Arrow.spr"));
  core_->SetTempCursor(true);
  shown.clear();
  for (int i = 0; i < 6; ++i) {
    Pointer(100, 50, false);
    shown += core_->Count(100, 50, 116, 66, kGreen) == 256 ? 'g' : '?';
  }
  EXPECT_EQ(shown, "gggggg");
  core_->SetTempCursor(false);

  EXPECT_FALSE(core_->Cursor(4, "Spr\\Missing.spr"));
  EXPECT_EQ(core_->FindItem("Spr\\Missing.spr"), nullptr);
}

// ---- Pictures ----------------------------------------------------------------

// A w x h JPEG whose left half is red and right half blue.
std::vector<uint8_t> HalvesJpeg(int32_t w, int32_t h) {
  std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bgr[(size_t(y) * size_t(w) + size_t(x)) * 3];
      if (x < w / 2)
        p[2] = 255;
      else
        p[0] = 255;
    }
  std::vector<uint8_t> jpg;
  EXPECT_TRUE(JpegLib_Encode(bgr.data(), w, h, 3, 95, jpg));
  return jpg;
}

// Mostly red or mostly blue, within JPEG tolerance.
char Hue(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  if (r > 200 && g < 60 && b < 60) return 'r';
  if (b > 200 && g < 60 && r < 60) return 'b';
  if (r < 30 && g < 30 && b < 30) return '.';
  return '?';
}

class PictureDevice : public SpriteDevice {
 protected:
  // The hues along row y from x0 to x1 in steps.
  std::string Row(int y, int x0, int x1, int step) {
    std::string out;
    for (int x = x0; x < x1; x += step) out += Hue(core_->At(x, y));
    return out;
  }
};

TEST_F(PictureDevice, JpegItemShowsThePictureAtItsSizeScaledAndThroughAWindow) {
  PutData("Pic\\Halves.jpg", HalvesJpeg(64, 32));
  Halvane::CSurface* screen = &core_->GetScreenSurface();
  auto* natural = Add(new CJpegItem());
  ASSERT_TRUE(natural->Create("N", "Pic\\Halves.jpg", screen, 0.25f, 0.25f));  // (160, 120)
  EXPECT_FALSE(natural->IsFullScreen());
  EXPECT_FLOAT_EQ(natural->GetW(), 64.0f / 640.0f);
  auto* scaled = Add(new CJpegItem());
  ASSERT_TRUE(scaled->Create("S", "Pic\\Halves.jpg", screen, 320.0f, 240.0f, 128.0f, 64.0f));
  auto* window = Add(new CJpegItem());
  // The right 16 columns of the picture at (64, 48).
  ASSERT_TRUE(window->Create("W", "Pic\\Halves.jpg", screen, 0.1f, 0.1f, 16.0f, 16.0f, 48.0f, 8.0f));
  auto* clipped = Add(new CJpegItem());
  ASSERT_TRUE(clipped->Create("C", "Pic\\Halves.jpg", screen, 608.0f / 640.0f, 0.5f));
  Pointer(1, 1, false);

  // Samples 8 pixels apart, away from the colour edge; exactly the
  // picture's pixels are drawn.
  EXPECT_EQ(Row(136, 164, 224, 8), "rrrrbbbb");
  EXPECT_EQ(Row(150, 168, 224, 32), "rb") << "the bottom rows too";
  EXPECT_EQ(core_->Lit(150, 110, 240, 170), 64 * 32);
  EXPECT_EQ(Row(270, 324, 448, 16), "rrrrbbbb") << "stretched to twice the size";
  EXPECT_EQ(Row(56, 60, 84, 2), "..bbbbbbbb..");
  EXPECT_EQ(Row(250, 604, 640, 4), ".rrrrrrrr") << "clipped at the right edge: the left columns";
  EXPECT_EQ(core_->Lit(0, 304, 640, 480), 0);

  window->SetSourceOrigin(-5.0f, 2000.0f);
  EXPECT_EQ(window->GetSourceX(), 0.0f);
  EXPECT_EQ(window->GetSourceY(), 31.0f);

  // A display reset rebuilds each form where it was.
  for (CItem* item : core_->items) item->PreRefresh();
  for (CItem* item : core_->items) item->Refresh();
  EXPECT_EQ(scaled->GetDisplayedWidth(), 128u);
  EXPECT_FLOAT_EQ(scaled->GetX(), 0.5f);
  Pointer(1, 1, false);
  EXPECT_EQ(Row(270, 324, 448, 16), "rrrrbbbb");
  EXPECT_EQ(Row(136, 164, 224, 8), "rrrrbbbb");
}

TEST_F(PictureDevice, FullScreenJpegCoversTheDisplayFromHalfATexel) {
  PutData("Pic\\Full.jpg", HalvesJpeg(640, 480));
  auto* full = Add(new CJpegItem());
  ASSERT_TRUE(full->Create("F", "Pic\\Full.jpg", &core_->GetScreenSurface(), 0.0f, 0.0f));
  EXPECT_TRUE(full->IsFullScreen());
  CJpegItem::Quad quad;
  ASSERT_TRUE(full->ComputeQuad(quad));
  EXPECT_FLOAT_EQ(quad.right, 640.0f);
  EXPECT_FLOAT_EQ(quad.u0, 0.5f / 640.0f);
  Pointer(1, 1, false);
  EXPECT_EQ(Row(240, 4, 640, 80), "rrrrbbbb");

  CJpegItem missing;
  EXPECT_FALSE(missing.Create("M", "Pic\\None.jpg", nullptr, 0.0f, 0.0f));
  EXPECT_FALSE(missing.Create("M", "Pic\\None.jpg", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f));
  EXPECT_NE(Log().find("Erreur( CJpegItem \\ Create ) : Erreur lecture image jpg !"), std::string::npos);
  EXPECT_NE(Log().find("Erreur( CJpegItem \\ Create ) : Erreur lecture image jpg!"), std::string::npos);
  missing.OnPaint();
}

TEST_F(PictureDevice, JpegItemPostsFocusOnceInItsLifeAndClicWhileHeld) {
  PutData("Pic\\Halves.jpg", HalvesJpeg(64, 32));
  int menu = 0;
  auto* silent = Add(new CJpegItem());
  ASSERT_TRUE(silent->Create("Quiet", "Pic\\Halves.jpg", &core_->GetScreenSurface(), 0.25f, 0.25f));
  silent->SetScriptHandle(InterfaceScript());
  auto* picture = Add(new CJpegItem());
  ASSERT_TRUE(picture->Create("P", "Pic\\Halves.jpg", &core_->GetScreenSurface(), 0.25f, 0.25f));
  picture->SetScriptHandle(InterfaceScript());
  picture->SetNotify(true, &menu);
  Pointer(170, 130, false);
  Pointer(170, 130, true);
  Pointer(170, 130, true);
  Pointer(10, 10, false);
  Pointer(170, 130, false);
  Frames(1);
  const std::vector<Notice> expected = {{"P", "Focus", 1}, {"P", "Clic", 0}, {"P", "Clic", 0}};
  EXPECT_EQ(core_->notices, expected);
}

// A row of pictures' pixels on 16-bit targets, keyed with 0xF8FCF8: on a
// target of five bits of green a true-colour near-white (0xF8F8F8, six bits
// of green in the picture) narrows to the key's pixel and is still drawn,
// one step of blue darker; on a target with an alpha bit a colour-mapped
// picture (whose pixels carry that bit) still leaves the key out.
TEST_F(PictureDevice, TgaKeyLeavesOutExactlyTheKeyColourOnSixteenBitTargets) {
  const struct {
    CPixelFormat::Id target;
    bool mapped;
    std::vector<uint32_t> rgb;
    std::vector<uint16_t> drawn;
  } cases[] = {
      {CPixelFormat::X1R5G5B5, false, {0xF8FCF8, 0xF8F8F8, 0x0000F8}, {0x0000, 0x7FFE, 0x001F, 0x0000}},
      {CPixelFormat::A1R5G5B5, true, {0xF8FCF8, 0x0000F8, 0xF8FCF8}, {0x0000, 0x801F, 0x0000, 0x0000}},
  };
  for (const auto& c : cases) {
    // One row of three pixels: 24-bit colours, or 8-bit indices into a
    // colour map whose entry 0 is left unused.
    std::vector<uint8_t> tga(18, 0);
    tga[12] = 3, tga[14] = 1, tga[17] = 0x20;
    auto put = [&tga](uint32_t rgb) { tga.insert(tga.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)}); };
    if (c.mapped) {
      tga[1] = 1, tga[2] = 1, tga[5] = 4, tga[7] = 24, tga[16] = 8;
      put(0);
      for (uint32_t rgb : c.rgb) put(rgb);
      tga.insert(tga.end(), {1, 2, 3});
    } else {
      tga[2] = 2, tga[16] = 24;
      for (uint32_t rgb : c.rgb) put(rgb);
    }
    PutData("Pic\\Row.tga", tga);
    Halvane::CDirectDrawSurface target;
    target.Create(4, 1, c.target, Halvane::CDirectDrawSurface::kCreateTexture);
    ASSERT_NE(target.GetTexture(), nullptr);
    Clear(target, 0u);
    CTgaItem item;
    ASSERT_TRUE(item.Create("T", "Pic\\Row.tga", &target, 0.0f, 0.0f, CColor32(0xFFF8FCF8u)));
    EXPECT_EQ(item.GetPicture().format,
              CPixelFormat(c.mapped ? CPixelFormat::A1R5G5B5 : CPixelFormat::R5G6B5));
    item.OnPaint();
    std::vector<uint16_t> row(4);
    {
      Halvane::CSurfaceLock lock(target, Halvane::CSurface::kLockRead);
      std::memcpy(row.data(), target.Row(0), sizeof(uint16_t) * 4);
    }
    EXPECT_EQ(row, c.drawn) << CPixelFormat(c.target).GetName();
  }
}

TEST_F(PictureDevice, MissingTgaGivesACheckerboardAndSaysSo) {
  testing::internal::CaptureStdout();
  CTgaItem item;
  ASSERT_TRUE(item.Create("T", "Pic\\Gone.tga", &core_->GetBackBufferSurface(), 0.0f, 0.0f, CColor32(0)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Missing : Pic\\Gone.tga\n");
  EXPECT_EQ(item.GetPicture().width, 32);
  EXPECT_EQ(item.GetPicture().format, CPixelFormat(CPixelFormat::R8G8B8));
  EXPECT_FLOAT_EQ(item.GetW(), 32.0f / 640.0f);
  // Damaged bytes draw the same board.
  PutData("Pic\\Bad.tga", std::vector<uint8_t>(10, 7));
  CTgaItem bad;
  ASSERT_TRUE(bad.Create("T", "Pic\\Bad.tga", &core_->GetBackBufferSurface(), 0.0f, 0.0f, CColor32(0)));
  EXPECT_EQ(bad.GetPicture().height, 32);
}

// ---- Message box ---------------------------------------------------------------

// Sprites whose position is their centre, as the game's are.
tools::SpriteFrame Centred(int32_t w, int32_t h, uint32_t rgb) {
  tools::SpriteFrame frame = Flat(w, h, rgb);
  frame.exportX = -w / 2;
  frame.exportY = -h / 2;
  return frame;
}

// An 800 x 600 screen, the game's reference size: a 400 x 300 picture
// centred at (200, 150)..(600, 450) with buttons of 80 x 30 at its bottom.
class MessageBoxDevice : public SpriteDevice {
 protected:
  MessageBoxDevice() { screenWidth_ = 800; }
  void SetUp() override {
    SpriteDevice::SetUp();
    PutData("Spr\\Box.spr", tools::BuildSprite({Centred(400, 300, kGrey)}));
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kYellow};
    const char* const files[4] = {"Spr\\W.spr", "Spr\\X.spr", "Spr\\Y.spr", "Spr\\Z.spr"};
    CMsgBox& box = CMsgBox::Instance();
    box.SetBackground("Spr\\Box.spr");
    for (int slot = 0; slot < 4; ++slot) {
      PutData(files[slot], tools::BuildSprite({Centred(80, 30, colours[slot])}));
      box.SetSlot(slot, slot % 2 == 0 ? 2 : 3, files[slot]);
    }
    answers.clear();
  }
  void Show(int32_t kind, const char* text) {
    CMessageBoxRequest request;
    request.kind = kind;
    request.value = 7;
    request.scriptHandle = 0;
    request.callback = [](int32_t answer, int32_t value) { answers.push_back({answer, value}); };
    core_->GetActiveInterface()->ShowMessageBoxText(request, text);
  }
  // Most of the button at that left edge, at the bottom of the picture,
  // shows the colour (its caption lies over it).
  bool Shows(int left, uint32_t rgb) {
    const int bottom = core_->GetScreenHeight() / 2 + 150;
    return core_->Count(left, bottom - 30, left + 80, bottom, rgb) > 80 * 30 / 2;
  }

  static constexpr uint32_t kGrey = 0x404040, kYellow = 0xFFFF00;
  static inline std::vector<std::pair<int32_t, int32_t>> answers;
};

TEST_F(MessageBoxDevice, ButtonsSitAtTheBottomCornersAndCentreAndAnswerWithTheirNumber) {
  Show(3, "Quitter ?");
  CInterface* ui = core_->GetActiveInterface();
  ASSERT_TRUE(ui->IsMessageBoxShown());
  Pointer(10, 10, false);
  EXPECT_GT(core_->Count(200, 150, 600, 420, kGrey), 400 * 200) << "the picture, centred";
  EXPECT_GT(core_->Lit(300, 200, 500, 300) - core_->Count(300, 200, 500, 300, kGrey), 0) << "the message, centred";
  EXPECT_TRUE(Shows(200, kBlue)) << "slot Y at the bottom left";
  EXPECT_TRUE(Shows(360, kYellow)) << "slot Z at the bottom centre";
  EXPECT_TRUE(Shows(520, kGreen)) << "slot X at the bottom right";
  EXPECT_EQ(core_->Lit(0, 0, 200, 600) + core_->Lit(600, 0, 800, 600) + core_->Lit(0, 0, 800, 150), 0);

  // Pressing and releasing over the second button answers 2; the button
  // also tells the interface's script.
  Pointer(400, 435, true);
  Pointer(400, 435, false);
  EXPECT_EQ(answers, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
  EXPECT_NE(std::find(core_->notices.begin(), core_->notices.end(), Notice{"MsgBox_Button2", "Clic", 0}),
            core_->notices.end());
  EXPECT_TRUE(ui->IsMessageBoxShown()) << "the owner closes the box";

  // The next box replaces this one, hovered button and all.
  Pointer(240, 435, false);
  Show(0, "Encore");
  Pointer(240, 435, false);
  EXPECT_TRUE(Shows(200, kRed)) << "kind 0: slot W alone, bottom left";
  EXPECT_FALSE(Shows(520, kGreen));
  // A kind outside the table leaves the box as it is.
  Show(9, "Rien");
  Pointer(240, 435, false);
  EXPECT_TRUE(Shows(200, kRed));
  ui->CloseMessageBox();
  Pointer(240, 435, false);
  EXPECT_EQ(core_->Lit(0, 0, 800, 600), 0);
}

TEST_F(MessageBoxDevice, AScriptOpensTheBoxWithItsBackgroundAndHearsTheButtonClicked) {
  // The look without a picture: the script's first box brings it, and it
  // stays for the next box that gives none.
  CMsgBox::Instance().SetBackground("");
  const std::string handle = std::to_string(InterfaceScript());
  Run("r = '' .. ShowMessageHBox(" + handle + ", 'Spr\\\\Box.spr', 1, 1, 1)");
  EXPECT_EQ(ScriptText("r"), "0");
  Pointer(10, 10, false);
  ASSERT_TRUE(core_->GetActiveInterface()->IsMessageBoxShown());
  EXPECT_GT(core_->Count(200, 150, 600, 420, kGrey), 400 * 200) << "the script's picture";
  EXPECT_TRUE(Shows(200, kRed)) << "slot W at the bottom left";
  EXPECT_TRUE(Shows(520, kGreen)) << "slot X at the bottom right";
  // The captions "Oui" and "Non" lie over the buttons.
  EXPECT_GT(80 * 30 - core_->Count(200, 420, 280, 450, kRed), 0);
  EXPECT_GT(80 * 30 - core_->Count(520, 420, 600, 450, kGreen), 0);

  // The script hears which button was clicked.
  Pointer(560, 435, true);
  Pointer(560, 435, false);
  const std::string answers = Answers();
  EXPECT_NE(answers.find("MsgBox_Button2:Clic"), std::string::npos) << answers;
  EXPECT_EQ(answers.find("MsgBox_Button1"), std::string::npos) << answers;
  Run("r = CloseMessageBox() .. ShowMessageTBox(" + handle + ", nil, 'Encore ?', 1, 0)");
  Pointer(10, 10, false);
  EXPECT_GT(core_->Count(200, 150, 600, 420, kGrey), 400 * 200) << "the picture is kept";
  EXPECT_TRUE(Shows(200, kRed));
  EXPECT_FALSE(Shows(520, kGreen)) << "one button";
  Run("r = CloseMessageBox() .. ShowMessageHBox(-1, nil, 1, 1, 1)");
  EXPECT_EQ(ScriptText("r"), "0-1");
  Pointer(10, 10, false);
  EXPECT_EQ(core_->Lit(0, 0, 800, 600), 0);
}

TEST_F(MessageBoxDevice, LabelWithoutTextStopsTheBoxAfterTheButtonsBeforeIt) {
  CMsgBox::Instance().SetSlot(CMsgBox::kSlotX, 99, "Spr\\X.spr");
  Show(1, "Sauver ?");
  Pointer(10, 10, false);
  EXPECT_NE(Log().find("Erreur ( CMsgBox \\ Init ) : Creation TxtItem (handle : 99) impossible."), std::string::npos);
  EXPECT_TRUE(Shows(200, kRed));
  EXPECT_EQ(core_->Count(520, 420, 600, 450, kGreen), 0);
  EXPECT_NE(CMsgBox::Instance().GetButton(1), nullptr);
  EXPECT_EQ(CMsgBox::Instance().GetButton(2), nullptr);
}

// The picture and the buttons are drawn at their own pixels whatever the
// screen's size, and the box lays them out at those sizes: the buttons on
// the picture's bottom corners and middle, the message within it.
class MessageBoxSizes : public MessageBoxDevice, public ::testing::WithParamInterface<int32_t> {
 protected:
  MessageBoxSizes() { screenWidth_ = GetParam(); }
};

TEST_P(MessageBoxSizes, TheButtonsAndTheMessageLieOnThePicture) {
  const int W = core_->GetScreenWidth(), H = core_->GetScreenHeight();
  ASSERT_EQ(W, GetParam());
  const int left = W / 2 - 200, right = W / 2 + 200, top = H / 2 - 150, bottom = H / 2 + 150;
  struct Row {
    int32_t kind;
    std::vector<std::pair<int, uint32_t>> buttons;  // left edge, colour
  } const rows[] = {{0, {{left, kRed}}},
                    {1, {{left, kRed}, {right - 80, kGreen}}},
                    {3, {{left, kBlue}, {W / 2 - 40, kYellow}, {right - 80, kGreen}}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Show(row.kind, "Une question ?");
    Pointer(10, 10, false);
    ASSERT_TRUE(core_->GetActiveInterface()->IsMessageBoxShown());
    EXPECT_GT(core_->Count(left, top, right, bottom - 30, kGrey), 400 * 270 * 9 / 10) << "the picture, centred";
    for (const auto& [x, rgb] : row.buttons) EXPECT_TRUE(Shows(x, rgb)) << "a button at " << x;
    EXPECT_EQ(core_->Lit(0, 0, W, H), core_->Lit(left, top, right, bottom)) << "nothing off the picture";
    // The message's area, its item as last drawn, lies within the picture.
    CWidget* message = CMsgBox::Instance().GetBox()->FindByName("MsgBox_Txt");
    ASSERT_NE(message, nullptr);
    CItem* text = message->GetItem();
    EXPECT_GE(text->GetX() * float(W), float(left) - 0.5f);
    EXPECT_LE((text->GetX() + text->GetW()) * float(W), float(right) + 0.5f);
    EXPECT_GE(text->GetY() * float(H), float(top) - 0.5f);
    EXPECT_LE((text->GetY() + text->GetH()) * float(H), float(bottom) + 0.5f);
  }
  core_->GetActiveInterface()->CloseMessageBox();
}

INSTANTIATE_TEST_SUITE_P(Screens, MessageBoxSizes, ::testing::Values(640, 800, 1024));

}  // namespace
