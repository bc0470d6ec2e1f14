/*
 * Builds the music room's scene database and the music box's model from the shared geometry
 * constants. MeshBuilder collects quads as triangle pairs with one flat normal per corner, and
 * Build fills in the counts, a single material group and an axis-aligned bounding box. AddMesh
 * stores each built mesh together with the node that places it. Room3DScene adds the five walls,
 * the table, the stand, the mirror and any hidden boxes, all in "Plaster", plus the camera and the
 * lamp. MusicBoxModel hangs the lid, lining and dancer under the "Box" node.
 */
#include "tools/sample/room3d_scene.h"

#include <algorithm>
#include <cmath>

namespace sample {

using namespace room3d;

namespace {

constexpr uint32_t kTwoSided = 0x20000000u;

// ---- The scene's meshes ------------------------------------------------------------------------

// A mesh of quads, each two faces whose front (the side a pick hits) looks
// along the normal given; one material, flat normals.
class MeshBuilder {
 public:
  explicit MeshBuilder(std::string name, std::string material) {
    m_mesh.name = std::move(name);
    m_mesh.materialNames = {std::move(material)};
  }
  void Quad(C3DVector a, C3DVector b, C3DVector c, C3DVector d, const C3DVector& normal) {
    // Swapping b and d reverses the winding to a, d, c, b, so the front looks along the given
    // normal. For example, Cuboid's near face has (b-a)×(c-a) pointing +z against the normal
    // (0,0,-1), so it is swapped.
    if (Dot(Cross(b - a, c - a), normal) < 0.0f) std::swap(b, d);
    // Indices are 16-bit, so one mesh can address at most 65536 vertices.
    const uint16_t base = uint16_t(m_mesh.vertices.size());
    for (const C3DVector& p : {a, b, c, d}) m_mesh.vertices.push_back(p);
    // Two triangles share the diagonal a–c. Each corner appends a normal and a texture coordinate,
    // so both arrays stay parallel to the indices.
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
      m_mesh.indices.push_back(uint16_t(base + i));
      m_mesh.cornerNormals.push_back(normal);
      m_mesh.cornerTexCoords.push_back(CTexCoord{0.0f, 0.0f});
    }
  }
  // The six outward faces of a box; `open` leaves its top (the -y side) out.
  void Cuboid(const Box& box, bool open = false) {
    const C3DVector& n = box.min;
    const C3DVector& x = box.max;
    Quad({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, {0, 0, -1});
    Quad({n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 0, 1});
    Quad({n.x, n.y, n.z}, {n.x, x.y, n.z}, {n.x, x.y, x.z}, {n.x, n.y, x.z}, {-1, 0, 0});
    Quad({x.x, n.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {x.x, n.y, x.z}, {1, 0, 0});
    Quad({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 1, 0});
    if (!open) Quad({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, n.y, x.z}, {n.x, n.y, x.z}, {0, -1, 0});
  }
  CMeshRecord Build() {
    CMeshRecord m = m_mesh;
    m.vertexCount = uint32_t(m.vertices.size());
    m.faceCount = uint32_t(m.indices.size() / 3);
    m.cornerCount = uint32_t(m.indices.size());
    m.faceMaterials.assign(m.faceCount, 0);
    m.groupFaceCounts = {uint16_t(m.faceCount)};
    // Starting from the first vertex requires at least one quad. An empty builder has no front().
    C3DVector low = m.vertices.front(), high = m.vertices.front();
    for (const C3DVector& p : m.vertices) {
      low = C3DVector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = C3DVector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const C3DVector half = (high - low) * 0.5f;
    // The 0.01 floor gives flat meshes a thickness. The back wall spans x -150..150 and y
    // -120..100 at z 300, so its half extents (150,110,0) become (150,110,0.01).
    m.bounds = COrientedBox((low + high) * 0.5f, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1),
                            std::max(half.x, 0.01f), std::max(half.y, 0.01f), std::max(half.z, 0.01f));
    return m;
  }

 private:
  CMeshRecord m_mesh;
};

CMaterialRecord Material(const std::string& name, uint32_t colour) {
  CMaterialRecord m;
  m.name = name;
  m.diffuse = colour;
  m.ambient = colour;
  m.lastFloat = 1.0f;
  m.flags = kTwoSided;
  return m;
}

// Mesh and node are stored under their own names. Every call here passes the mesh's name as the
// node's second argument.
void AddMesh(tools::CDbContent& content, MeshBuilder builder, const CNodeRecord& node) {
  CMeshRecord mesh = builder.Build();
  content.meshes.emplace_back(mesh.name, mesh);
  content.nodes.emplace_back(node.name, node);
}
}  // namespace

// Each wall's normal points into the room: the back wall towards the camera (-z), the side walls
// towards the centre, and the floor and ceiling towards each other in this y-down space.
tools::CDbContent Room3DScene(const std::vector<HiddenBox>& hidden) {
  tools::CDbContent content;
  const auto wall = [&](const char* name, C3DVector a, C3DVector b, C3DVector c, C3DVector d, C3DVector normal) {
    MeshBuilder mesh(name, "Plaster");
    mesh.Quad(a, b, c, d, normal);
    AddMesh(content, mesh, tools::NodeRecord(name, name, "", C3DVector()));
  };
  wall("Back", {kLeft, kCeiling, kBack}, {kRight, kCeiling, kBack}, {kRight, kFloor, kBack}, {kLeft, kFloor, kBack},
       {0, 0, -1});
  wall("WallLeft", {kLeft, kCeiling, 0}, {kLeft, kCeiling, kBack}, {kLeft, kFloor, kBack}, {kLeft, kFloor, 0},
       {1, 0, 0});
  wall("WallRight", {kRight, kCeiling, 0}, {kRight, kCeiling, kBack}, {kRight, kFloor, kBack}, {kRight, kFloor, 0},
       {-1, 0, 0});
  wall("Floor", {kLeft, kFloor, 0}, {kRight, kFloor, 0}, {kRight, kFloor, kBack}, {kLeft, kFloor, kBack},
       {0, -1, 0});
  wall("Ceiling", {kLeft, kCeiling, 0}, {kRight, kCeiling, 0}, {kRight, kCeiling, kBack},
       {kLeft, kCeiling, kBack}, {0, 1, 0});
  MeshBuilder table("Table", "Plaster");
  table.Cuboid(kTable);
  AddMesh(content, table, tools::NodeRecord("Table", "Table", "", C3DVector()));
  MeshBuilder stand("Stand", "Plaster");
  stand.Cuboid(kStand);
  AddMesh(content, stand, tools::NodeRecord("Stand", "Stand", "", C3DVector()));
  // The mirror: its frame's +z looks into the room, towards the camera.
  MeshBuilder glass("MirrorGlass", "Plaster");
  // kMirror {-20,-30,80,60} gives half sizes 50 and 45. The quad is built about its own origin and
  // its node centres it at (30,15), half a unit in front of the back wall.
  const float halfWidth = (kMirror[2] - kMirror[0]) * 0.5f, halfHeight = (kMirror[3] - kMirror[1]) * 0.5f;
  glass.Quad({-halfWidth, -halfHeight, 0}, {halfWidth, -halfHeight, 0}, {halfWidth, halfHeight, 0},
             {-halfWidth, halfHeight, 0}, {0, 0, 1});
  AddMesh(content, glass,
          tools::NodeRecord(kMirrorNode, "MirrorGlass", "",
               C3DVector((kMirror[0] + kMirror[2]) * 0.5f, (kMirror[1] + kMirror[3]) * 0.5f, kBack - 0.5f),
               CQuaternion(C3DVector(0.0f, 1.0f, 0.0f), 3.1415927f)));
  for (const HiddenBox& node : hidden) {
    MeshBuilder mesh(node.name, "Plaster");
    mesh.Cuboid(node.box);
    AddMesh(content, mesh, tools::NodeRecord(node.name, node.name, "", C3DVector()));
  }
  content.materials = {{"Plaster", Material("Plaster", 0xFFFFFFFFu)}};
  // The field of view 2·atan(512/768) ≈ 1.176 rad spans exactly the 1024-pixel width at the
  // 768-pixel focal length, so the scene lines up with the drawn picture.
  CCameraRecord camera = tools::CameraRecord("Room3D", C3DVector(), 2.0f * std::atan(kWidth * 0.5f / kFocal), 1.0f,
                                             10000.0f);
  content.cameras = {{camera.name, camera}};
  // The lamp that lights the music box, high above the table.
  CLightRecord lamp;
  lamp.name = "Lamp";
  lamp.position = C3DVector(-40.0f, -110.0f, 90.0f);
  lamp.ambient = 0xFF505050u;
  lamp.diffuse = 0xFFFFFFFFu;
  lamp.specular = 0xFFFFFFFFu;
  lamp.intensity = 1.0f;
  lamp.flags = 0x8;  // a point light
  content.lights = {{lamp.name, lamp}};
  return content;
}
tools::CDbContent MusicBoxModel() {
  tools::CDbContent content;
  MeshBuilder body("BoxBody", "Wood");
  // The body runs from y -20 to 0, so its node origin is the bottom. Placed at kMusicBoxPlace (y
  // 60, the table's top face), it stands on the table with its top at y -20 in box space and left
  // open.
  body.Cuboid({C3DVector(-20.0f, -20.0f, -15.0f), C3DVector(20.0f, 0.0f, 15.0f)}, true);
  AddMesh(content, body, tools::NodeRecord("Box", "BoxBody", "", kMusicBoxPlace));
  // The lid hangs from its hinge, along the back of the box's top.
  MeshBuilder lid("Lid", "Brass");
  lid.Cuboid({C3DVector(-20.0f, -4.0f, -30.0f), C3DVector(20.0f, 0.0f, 0.0f)});
  // The lid's node origin sits on the top's back edge (y -20, z 15). The lid extends from there to
  // z -30, so closed it covers the box's full depth of 30 and lies 4 units thick above the rim.
  AddMesh(content, lid, tools::NodeRecord("Lid", "Lid", "Box", C3DVector(0.0f, -20.0f, 15.0f)));
  MeshBuilder lining("Lining", "Velvet");
  lining.Quad({-19, 0, -14}, {19, 0, -14}, {19, 0, 14}, {-19, 0, 14}, {0, -1, 0});
  // The lining quad lies 8 units up from the bottom and faces -y, towards the open top.
  AddMesh(content, lining, tools::NodeRecord("Lining", "Lining", "Box", C3DVector(0.0f, -8.0f, 0.0f)));
  MeshBuilder dancer("Dancer", "Dancer");
  dancer.Cuboid({C3DVector(-4.0f, -16.0f, -4.0f), C3DVector(4.0f, 0.0f, 4.0f)});
  // The dancer is 16 tall with its base at its node origin. At kDancerDown it spans y -20..-4,
  // topping out at the rim; kDancerUp raises it to -34..-18, 14 units above the rim.
  AddMesh(content, dancer, tools::NodeRecord("Dancer", "Dancer", "Box", kDancerDown));
  content.materials = {{"Brass", Material("Brass", 0xFFE0B040u)},
                       {"Dancer", Material("Dancer", 0xFFE02030u)},
                       {"Velvet", Material("Velvet", 0xFF802050u)},
                       {"Wood", Material("Wood", 0xFFA0522Du)}};
  return content;
}

std::vector<uint8_t> Room3DDatabase(const std::vector<HiddenBox>& hidden) {
  return tools::WriteDbFile(Room3DScene(hidden), 18, 18);
}

}  // namespace sample
