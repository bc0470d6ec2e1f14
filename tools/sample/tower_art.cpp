#include "tools/sample/tower_art.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/render/surface.h"
#include "engine/video/jp6_loader.h"
#include "engine/video/video_files.h"
#include "tools/sample/art.h"
#include "tools/sample/game_art.h"
#include "tools/scene3d/db_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace sample {

namespace {

// The tower's colours: slate walls, worn flagstones, the night sky seen
// through the open roof.
constexpr uint32_t kSlate = 0xFF6A6A86u;
constexpr uint32_t kSlateDark = 0xFF3A3A4Cu;
constexpr uint32_t kFlagstone = 0xFF4E4A44u;
constexpr uint32_t kNight = 0xFF142040u;
constexpr uint32_t kDusk = 0xFF5070B0u;
constexpr int32_t kFace = 512;

// The faces in the panorama's order: ahead, behind, up, down, left, right.
enum Face { kAhead, kBehind, kUp, kDown, kLeft, kRight };

// The JP6 writer works through the engine's file access; this one keeps the
// single file it writes in memory.
class CMemoryFile final : public CVideoFileAccess {
 public:
  std::vector<uint8_t> bytes;

  bool Open(int32_t* handle, const char*, const char* mode) override {
    if (std::strcmp(mode, "wb") != 0) return false;
    bytes.clear();
    m_at = 0;
    *handle = 1;
    return true;
  }
  void Close(int32_t) override {}
  int64_t Read(int32_t, void*, uint32_t) override { return -1; }
  int64_t Write(int32_t handle, const void* data, uint32_t count) override {
    if (handle != 1) return -1;
    if (bytes.size() < m_at + count) bytes.resize(m_at + count);
    std::memcpy(bytes.data() + m_at, data, count);
    m_at += count;
    return count;
  }
  bool Seek(int32_t handle, int64_t offset, int32_t origin) override {
    const int64_t target = origin == 0 ? offset : int64_t(m_at) + offset;
    if (handle != 1 || target < 0) return false;
    m_at = size_t(target);
    return true;
  }
  int64_t Tell(int32_t handle) override { return handle == 1 ? int64_t(m_at) : -1; }
  int64_t GetSize(int32_t handle) override { return handle == 1 ? int64_t(bytes.size()) : -1; }

 private:
  size_t m_at = 0;
};

// The six faces as one JP6 cube picture, written by the engine's own
// writer. The reader hands the faces out in the record order 2, 0, 5, 1, 3,
// 4, so each face is written in the place that gives it back as itself.
std::vector<uint8_t> Jp6Cube(const std::vector<CCanvas>& faces) {
  static constexpr int kReadOrder[6] = {2, 0, 5, 1, 3, 4};
  const CCanvas* records[6] = {};
  for (int face = 0; face < 6; ++face) records[kReadOrder[face]] = &faces[size_t(face)];
  CMemoryFile file;
  SetVideoFileAccess(&file);
  CJP6Loader writer;
  CMemorySurface shape(kFace, kFace, CPixelFormat::R8G8B8);
  shape.VirtualLock(0);
  bool ok = writer.CheckVersion("v2.00.00") && writer.OpenWrite("Tower.jp6", &shape);
  for (const CCanvas* face : records) {
    const std::vector<uint8_t> jpeg = face->Jpeg(92);
    ok = ok && writer.WriteChunk(CJP6Loader::kJpeg, jpeg.data(), uint32_t(jpeg.size()));
  }
  ok = ok && writer.FinishWrite();
  writer.Close();
  shape.VirtualUnlock();
  SetVideoFileAccess(nullptr);
  if (!ok) {
    std::fprintf(stderr, "sample: the tower's cube picture could not be written\n");
    return {};
  }
  return file.bytes;
}

// Where the things of the wall ahead are, in face pixels; the level's
// zones (Lvl\Tower.txt) and the database's anchor follow them.
struct Box {
  int32_t left, top, right, bottom;
};
constexpr Box kStairDoor{100, 176, 180, 376};
constexpr Box kWindow{200, 150, 300, 290};
constexpr Box kLantern{322, 196, 358, 250};
constexpr Box kKey{330, 300, 382, 322};

std::vector<CCanvas> TowerFaces() {
  static const char* const kLabels[6] = {"TOWER - NORTH", "TOWER - SOUTH", nullptr, nullptr, "TOWER - WEST",
                                         "TOWER - EAST"};
  std::vector<CCanvas> faces;
  for (int32_t face = 0; face < 6; ++face) {
    CCanvas canvas(kFace, kFace);
    if (face == kUp) {
      // The open roof: the night sky and its stars.
      canvas.Fill(0, 0, kFace, kFace, kNight);
      canvas.Frame(0, 0, kFace, kFace, kSlateDark, 40);
      for (int32_t star = 0; star < 40; ++star) {
        const int32_t x = 60 + (star * 149) % 392, y = 60 + (star * 97) % 392;
        canvas.Fill(x, y, x + 4, y + 4, kParchment);
      }
      canvas.TextCentred(256, 240, "STARS", kParchment, 3);
    } else if (face == kDown) {
      canvas.Fill(0, 0, kFace, kFace, kFlagstone);
      for (int32_t i = 0; i < kFace; i += 128) {
        canvas.Fill(i, 0, i + 3, kFace, kSlateDark);
        canvas.Fill(0, i, kFace, i + 3, kSlateDark);
      }
    } else {
      canvas.Gradient(kSlate, kSlateDark);
      // Courses of stone.
      for (int32_t y = 140; y < 460; y += 40) canvas.Fill(0, y, kFace, y + 2, kSlateDark);
      canvas.TextCentred(256, 96, kLabels[face], kParchment, 3);
      canvas.Fill(0, 460, kFace, kFace, kFlagstone);
    }
    if (face == kAhead) {
      // The stair door down to the study.
      const Box d = kStairDoor;
      canvas.Fill(d.left, d.top, d.right, d.bottom, 0xFF4A2E1Cu);
      canvas.Frame(d.left, d.top, d.right, d.bottom, kBrass, 5);
      canvas.TextCentred((d.left + d.right) / 2, d.top + 20, "DOWN", kParchment, 2);
      // The window: dusk outside, where the swallow flies.
      const Box w = kWindow;
      canvas.Fill(w.left, w.top, w.right, w.bottom, kDusk);
      canvas.Frame(w.left - 6, w.top - 6, w.right + 6, w.bottom + 6, kSlateDark, 6);
      // The lantern's hook and the key's nail.
      canvas.Fill((kLantern.left + kLantern.right) / 2 - 1, kLantern.top - 14, (kLantern.left + kLantern.right) / 2 + 2,
                  kLantern.top, kSlateDark);
      canvas.Fill(kKey.left + 6, kKey.top + 6, kKey.left + 10, kKey.top + 10, kSlateDark);
    }
    faces.push_back(std::move(canvas));
  }
  return faces;
}

// A sprite-world frame of one picture on the wall ahead.
tools::WorldFrame OnTheWall(const CCanvas& canvas, int32_t x, int32_t y) {
  return tools::WorldFrame{{tools::WorldPart{kAhead, x, y, FrameAt(canvas).picture}}};
}

// The swallow crossing the window, one place per frame: 23 frames, so that
// no two moments of a short look show it alike.
std::vector<uint8_t> Swallow() {
  std::vector<tools::WorldFrame> frames;
  for (int32_t f = 0; f < 23; ++f) {
    CCanvas bird(16, 8, kClear);
    const uint32_t ink = 0xFF101018u;
    const int32_t wing = f % 2;  // wings up, then level
    bird.Fill(6, 3, 10, 6, ink);
    bird.Fill(0, wing ? 0 : 3, 6, wing ? 2 : 5, ink);
    bird.Fill(10, wing ? 0 : 3, 16, wing ? 2 : 5, ink);
    const int32_t x = kWindow.left + 6 + f * 3;
    const int32_t y = kWindow.top + 30 + int32_t(12.0 * std::sin(f * 0.55));
    frames.push_back(OnTheWall(bird, x, y));
  }
  return tools::BuildWorld(frames, kFace);
}

// The lantern: frames 0 to 3 a flickering flame, 4 to 9 the flame flaring
// up and dying back.
std::vector<uint8_t> Lantern() {
  static const int32_t kFlames[10] = {10, 13, 9, 12, 16, 22, 28, 24, 18, 12};
  std::vector<tools::WorldFrame> frames;
  const int32_t w = kLantern.right - kLantern.left, h = kLantern.bottom - kLantern.top;
  for (int32_t f = 0; f < 10; ++f) {
    CCanvas lantern(w, h, kClear);
    lantern.Fill(0, 0, w, h, 0xFF302418u);  // the glass, dark
    lantern.Frame(0, 0, w, h, kBrass, 3);
    const int32_t flame = kFlames[f];
    const uint32_t colour = f >= 4 ? 0xFFFFF0A0u : 0xFFF0A030u;
    lantern.Fill(w / 2 - flame / 4 - 2, h - 6 - flame, w / 2 + flame / 4 + 2, h - 6, colour);
    frames.push_back(OnTheWall(lantern, kLantern.left, kLantern.top));
  }
  return tools::BuildWorld(frames, kFace);
}

// The key on its nail: its bow catches the light every other frame.
void DrawKey(CCanvas& c, int32_t x, int32_t y, int32_t scale, uint32_t bow) {
  c.Fill(x, y, x + 16 * scale, y + 16 * scale, bow);
  c.Fill(x + 5 * scale, y + 5 * scale, x + 11 * scale, y + 11 * scale, kClear);
  c.Fill(x + 16 * scale, y + 6 * scale, x + 50 * scale, y + 10 * scale, kBrass);
  c.Fill(x + 40 * scale, y + 10 * scale, x + 44 * scale, y + 16 * scale, kBrass);
  c.Fill(x + 46 * scale, y + 10 * scale, x + 50 * scale, y + 18 * scale, kBrass);
}

std::vector<uint8_t> KeyOnTheWall() {
  std::vector<tools::WorldFrame> frames;
  for (uint32_t bow : {kBrass, 0xFFF8E8B0u}) {
    CCanvas key(kKey.right - kKey.left, kKey.bottom - kKey.top, kClear);
    DrawKey(key, 0, 0, 1, bow);
    frames.push_back(OnTheWall(key, kKey.left, kKey.top));
  }
  return tools::BuildWorld(frames, kFace);
}

void DrawKeyObject(CCanvas& c, int32_t size) {
  const int32_t scale = size >= 200 ? 4 : 1;
  DrawKey(c, size / 2 - 25 * scale, size / 2 - 9 * scale - 8, scale, kBrass);
}

// The ring over a way through, its arrow bobbing and its brass brightening
// from frame to frame: 24 frames, each its own, played for ever by the
// automaton beside it ("CursorGo.au2"); the ring's centre is the hot spot.
uint32_t Mix(uint32_t from, uint32_t to, int32_t step, int32_t steps) {
  uint32_t argb = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = int32_t(from >> shift & 0xFF), b = int32_t(to >> shift & 0xFF);
    argb |= uint32_t(a + (b - a) * step / steps) << shift;
  }
  return argb;
}

std::vector<uint8_t> GoCursor() {
  static const int32_t kLift[8] = {0, 1, 2, 3, 3, 2, 1, 0};
  std::vector<tools::SpriteFrame> frames;
  for (int32_t f = 0; f < 24; ++f) {
    CCanvas canvas(32, 32, kClear);
    canvas.Frame(2, 2, 30, 30, Mix(kBrass, 0xFFFFF4C8u, f, 23), 3);
    const int32_t top = 8 - kLift[f % 8];
    for (int32_t row = 0; row < 10; ++row)
      canvas.Fill(16 - row, top + row, 16 + row + 1, top + row + 1, kParchment);
    canvas.Fill(13, top + 10, 20, top + 17, kParchment);
    frames.push_back(FrameAt(canvas, -16, -16));
  }
  return tools::BuildSprite(frames);
}

constexpr char kGoCursorAutomaton[] =
    "; The ring over a way through: frames 1 to 24 for ever.\r\n"
    "Bob \"1 24\" \"loop -1\" default {\r\n"
    "}\r\n"
    "end\r\n";

// The tower's database: where the room stands (its warp frame) and the
// lantern's anchor on the wall ahead, which its sprite takes by its name.
std::vector<uint8_t> TowerDatabase() {
  tools::CDbContent content;
  auto node = [&content](const char* name, const C3DVector& position) {
    CNodeRecord record;
    record.name = name;
    record.position = position;
    content.nodes.emplace_back(name, record);
  };
  node("warp000", C3DVector(0.0f, 0.0f, 0.0f));  // the frame of the scene "Tower"
  // Face pixels to the cube's space: 512 pixels across 200 units.
  const float x = (kLantern.left + kLantern.right) / 2 * 200.0f / kFace - 100.0f;
  const float y = (kLantern.top + kLantern.bottom) / 2 * 200.0f / kFace - 100.0f;
  node("Lantern", C3DVector(x, y, 100.0f));
  return tools::WriteDbFile(content, 18, 18);
}

}  // namespace

void TowerSign(CCanvas& canvas) {
  canvas.Fill(330, 150, 420, 200, 0xFF3A2A20u);
  canvas.Frame(330, 150, 420, 200, kBrass, 3);
  canvas.TextCentred(375, 168, "TOWER >", kParchment, 1);
}

void DrawTowerArt(std::map<std::string, std::vector<uint8_t>>& out) {
  out["Warp\\Tower.jp6"] = Jp6Cube(TowerFaces());
  out["Spr\\TWaB.spw"] = Swallow();
  out["Spr\\TWaC.spw"] = Lantern();
  out["Spr\\TWaK.spw"] = KeyOnTheWall();
  out["Spr\\O_CleTour.spr"] = ObjectSprite("tower key", DrawKeyObject);
  out["Spr\\CursorGo.spr"] = GoCursor();
  out["Spr\\CursorGo.au2"] =
      std::vector<uint8_t>(kGoCursorAutomaton, kGoCursorAutomaton + sizeof kGoCursorAutomaton - 1);
  out["db\\Tower.db"] = TowerDatabase();
}

}  // namespace sample
