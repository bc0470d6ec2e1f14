#include "tools/sample/room3d_art.h"

#include <algorithm>
#include <cmath>

#include "tools/audio/sound_files.h"
#include "tools/sample/sounds.h"

namespace sample {

using namespace room3d;

namespace {

uint32_t Shade(uint32_t argb, float factor) {
  auto channel = [&](int shift) {
    return uint32_t(std::clamp(float((argb >> shift) & 0xFF) * factor, 0.0f, 255.0f)) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// ---- The music box -------------------------------------------------------------------------------

// The lid turns about its hinge at the back of the box's top; open, it
// stands a little past upright.
const CQuaternion kLidOpen(C3DVector(1.0f, 0.0f, 0.0f), -1.7453293f);
constexpr uint32_t kStateFrames = 30;

// The keyframes of a state: the lid and the dancer held in one pose.
tools::CDbContent StatePose(const CQuaternion& lid, const C3DVector& dancer) {
  tools::CDbContent content = MusicBoxModel();
  content.meshes.clear();
  for (auto& [name, node] : content.nodes) node.meshName.clear();
  CAnimationRecord lidTrack;
  lidTrack.name = "Lid";
  lidTrack.frameCount = kStateFrames;
  lidTrack.linearRotationKeys = {{0, lid}, {kStateFrames, lid}};
  CAnimationRecord dancerTrack;
  dancerTrack.name = "Dancer";
  dancerTrack.frameCount = kStateFrames;
  dancerTrack.linearPositionKeys = {{0, dancer}, {kStateFrames, dancer}};
  content.animations = {{"Dancer", dancerTrack}, {"Lid", lidTrack}};
  return content;
}

// A tune of struck notes, 1.2 seconds long, which the open box loops.
std::vector<int16_t> Tune() {
  static const double kNotes[] = {523.25, 659.25, 783.99, 659.25, 880.0, 783.99};
  const size_t step = size_t(kSoundRate / 5);
  std::vector<int16_t> track(step * std::size(kNotes), 0);
  for (size_t i = 0; i < std::size(kNotes); ++i) MixInto(track, Bell(kNotes[i], 0.19, 0.35), i * step);
  return track;
}

// ---- Pictures ----------------------------------------------------------------------------------

// The room as the camera sees it: every pixel's ray meets the nearest wall
// or piece of furniture.
CCanvas RoomPicture() {
  CCanvas canvas(kWidth, kHeight);
  const Box furniture[] = {
      kTable,
      {C3DVector(-3.0f, 64.0f, 142.0f), C3DVector(3.0f, kFloor, 148.0f)},
      {C3DVector(67.0f, 64.0f, 142.0f), C3DVector(73.0f, kFloor, 148.0f)},
      {C3DVector(-3.0f, 64.0f, 192.0f), C3DVector(3.0f, kFloor, 198.0f)},
      {C3DVector(67.0f, 64.0f, 192.0f), C3DVector(73.0f, kFloor, 198.0f)},
  };
  for (int32_t py = 0; py < kHeight; ++py) {
    for (int32_t px = 0; px < kWidth; ++px) {
      const C3DVector d((float(px) + 0.5f - kCentreX) / kFocal, (float(py) + 0.5f - kCentreY) / kFocal, 1.0f);
      // The walls: the nearest of the planes ahead of the ray.
      float t = kBack;
      int surface = 0;  // 0 back, 1 left, 2 right, 3 floor, 4 ceiling
      const auto nearer = [&](float plane, float along, int which) {
        if (along == 0.0f) return;
        const float at = plane / along;
        if (at > 0.0f && at < t) {
          t = at;
          surface = which;
        }
      };
      nearer(kLeft, d.x, 1);
      nearer(kRight, d.x, 2);
      nearer(kFloor, d.y, 3);
      nearer(kCeiling, d.y, 4);
      uint32_t colour = 0;
      const C3DVector p = d * t;
      switch (surface) {
        case 0:
          colour = 0xFF4E6E5Au;
          if (p.x >= kDoor[0] && p.x <= kDoor[2] && p.y >= kDoor[1]) {
            const bool frame = p.x < kDoor[0] + 4 || p.x > kDoor[2] - 4 || p.y < kDoor[1] + 4;
            colour = frame ? kBrass : 0xFF4A2E1Cu;
          } else if (p.x >= kMirror[0] - 4 && p.x <= kMirror[2] + 4 && p.y >= kMirror[1] - 4 &&
                     p.y <= kMirror[3] + 4) {
            const bool glass = p.x >= kMirror[0] && p.x <= kMirror[2] && p.y >= kMirror[1] && p.y <= kMirror[3];
            colour = glass ? Shade(0xFF9AB4C4u, 1.0f - 0.25f * (p.y - kMirror[1]) / (kMirror[3] - kMirror[1]))
                           : kBrass;
          }
          break;
        case 1:
        case 2:
          colour = 0xFF3E5A4Au;
          break;
        case 3:
          colour = std::fmod(std::fabs(p.x) + 1000.0f, 40.0f) < 3.0f ? 0xFF3A2616u : 0xFF6A4A30u;
          break;
        default:
          colour = 0xFF24302Au;
          break;
      }
      // The furniture in front of the walls.
      for (const Box& box : furniture) {
        float enter = 0.0f, leave = t;
        int face = -1;
        bool hit = true;
        for (int axis = 0; axis < 3 && hit; ++axis) {
          const float o = 0.0f, dir = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
          const float lo = axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z;
          const float hi = axis == 0 ? box.max.x : axis == 1 ? box.max.y : box.max.z;
          if (dir == 0.0f) {
            hit = o >= lo && o <= hi;
            continue;
          }
          const float a = (lo - o) / dir, b = (hi - o) / dir;
          const float near = std::min(a, b), far = std::max(a, b);
          if (near > enter) {
            enter = near;
            face = axis;
          }
          leave = std::min(leave, far);
          hit = enter <= leave;
        }
        if (hit && face >= 0 && enter < t) {
          t = enter;
          colour = Shade(0xFF5A3820u, face == 1 ? 1.3f : face == 2 ? 1.0f : 0.8f);
        }
      }
      // Farther is darker.
      canvas.Fill(px, py, px + 1, py + 1, Shade(colour, std::clamp(1.35f - t / 500.0f, 0.6f, 1.2f)));
    }
  }
  // The sign over the door back to the hall.
  const float doorCentre = kCentreX + kFocal * (kDoor[0] + kDoor[2]) * 0.5f / kBack;
  canvas.TextCentred(int32_t(doorCentre), int32_t(kCentreY + kFocal * (kDoor[1] + 14.0f) / kBack), "HALL", kParchment,
                     2);
  return canvas;
}

// A flare's picture: white light whose alpha falls off from the centre
// (a glow) or peaks on a circle (a ring).
CCanvas FlarePicture(bool ring) {
  constexpr int32_t kSize = 64;
  CCanvas canvas(kSize, kSize, 0u);
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      const float r = std::hypot(float(x) + 0.5f - kSize / 2.0f, float(y) + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
      const float a = ring ? std::max(0.0f, 1.0f - std::fabs(r - 0.8f) * 6.0f) : std::max(0.0f, 1.0f - r);
      const uint32_t alpha = uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f);
      canvas.Fill(x, y, x + 1, y + 1, alpha << 24 | (ring ? 0xC0E0FFu : 0xFFF0C0u));
    }
  return canvas;
}

}  // namespace

void AddRoom3D(std::map<std::string, std::vector<uint8_t>>& files) {
  files["Pic\\Room3D.jpg"] = RoomPicture().Jpeg(92);
  files["Db3D\\Room3D.db"] = Room3DDatabase();
  files["Db3D\\MusicBox.db"] = tools::WriteDbFile(MusicBoxModel(), 18, 18);
  // The automaton: two states, each holding its pose; the scripts switch
  // between them.
  const std::string automaton = "Closed BoxClosed.db { default Closed }\nOpen BoxOpen.db { default Open }\nend\n";
  files["Db3D\\MusicBox.au2"] = std::vector<uint8_t>(automaton.begin(), automaton.end());
  files["Db3D\\BoxClosed.db"] = tools::WriteDbFile(StatePose(CQuaternion(), kDancerDown), 18, 18);
  files["Db3D\\BoxOpen.db"] = tools::WriteDbFile(StatePose(kLidOpen, kDancerUp), 18, 18);
  files["wav\\MusicBox.wav"] = tools::WavFile(tools::Pcm16(Tune()), kSoundRate, 16, 1);
  files["Pic\\FlareGlow.tga"] = FlarePicture(false).Tga();
  files["Pic\\FlareRing.tga"] = FlarePicture(true).Tga();
}

void FurnishRoom3DDoor(CCanvas& canvas, int32_t face) {
  if (face == 0) {
    // Over the great clock, the sign that turns the view to the arch; its
    // zone covers the same rectangle.
    canvas.Fill(358, 133, 451, 164, kBrass);
    canvas.Frame(358, 133, 451, 164, 0xFF3A2414u, 2);
    canvas.TextCentred(404, 144, "MUSIC >", kInk, 1);
    return;
  }
  if (face != 5) return;
  // The wide arch into the music room, where its zone lies on the wall:
  // from z = 90 to z = -90, from y = -30 down to the floor.
  canvas.Fill(26, 179, 486, 512, 0xFF1E2620u);
  canvas.Fill(26, 179, 70, 512, 0xFF6A1E28u);  // the curtains drawn aside
  canvas.Fill(442, 179, 486, 512, 0xFF6A1E28u);
  canvas.Frame(20, 173, 492, 512, kBrass, 6);
  canvas.TextCentred(256, 200, "MUSIC ROOM", kParchment, 2);
  // The lamp over it: the light of its flare stands on the bulb.
  canvas.Fill(252, 150, 260, 173, kBrass);
  canvas.Fill(246, 132, 266, 150, 0xFFFFF4C0u);
}

}  // namespace sample
