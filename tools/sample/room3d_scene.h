// The music room's geometry and its scene database: the walls, the table
// with the stand that takes the clicks on the music box, the mirror, the
// camera and the lamp, and the music box's model. The room's picture is
// drawn from the same geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scene3d/db_writer.h"

namespace sample {

namespace room3d {

// The room's camera stands at the origin looking along +z (y down, x to the
// right) with a focal length of 768 pixels on the 1024 x 768 screen: a
// point (x, y, z) is seen at (512 + 768 x / z, 384 + 768 y / z).
inline constexpr float kFocal = 768.0f;
inline constexpr float kCentreX = 512.0f, kCentreY = 384.0f;
inline constexpr int32_t kWidth = 1024, kHeight = 768;

// The room: walls at x = -150 and 150, the ceiling at y = -120, the floor at
// y = 100 and the back wall at z = 300.
inline constexpr float kLeft = -150.0f, kRight = 150.0f, kCeiling = -120.0f, kFloor = 100.0f, kBack = 300.0f;

struct Box {
  C3DVector min, max;
};

// On the back wall: the mirror, and the door back to the hall, whose zone
// covers the same rectangle on the screen.
inline constexpr float kMirror[4] = {-20.0f, -30.0f, 80.0f, 60.0f};  // left, top, right, bottom
inline constexpr float kDoor[4] = {95.0f, -40.0f, 140.0f, 100.0f};
// The table, the music box's place on it (the bottom of its body) and the
// stand that takes the clicks on the box.
inline const Box kTable{C3DVector(-5.0f, 60.0f, 140.0f), C3DVector(75.0f, 64.0f, 200.0f)};
inline const C3DVector kMusicBoxPlace(30.0f, 60.0f, 170.0f);
inline const Box kStand{C3DVector(8.0f, 34.0f, 153.0f), C3DVector(52.0f, 60.0f, 187.0f)};
// The dancer in the music box, down, and up out of it when the box opens.
inline const C3DVector kDancerDown(0.0f, -4.0f, 0.0f), kDancerUp(0.0f, -18.0f, 0.0f);
// The mirror's frame name: the decor's scene-database name and the scene's.
inline constexpr char kMirrorNode[] = "GroundRoom3D_Mirror";

}  // namespace room3d

// A box of the room's space under a name: a node the engine neither draws
// nor hits, such as a trigger ("#Trigger...").
struct HiddenBox {
  std::string name;
  room3d::Box box;
};

// The room's scene, with the hidden boxes given besides (the sample's has
// none), and the music box's model, as written into the files.
tools::CDbContent Room3DScene(const std::vector<HiddenBox>& hidden = {});
tools::CDbContent MusicBoxModel();
// The scene's file, Db3D\Room3D.db.
std::vector<uint8_t> Room3DDatabase(const std::vector<HiddenBox>& hidden = {});

}  // namespace sample
