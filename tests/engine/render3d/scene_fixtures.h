// Scene files for the 3D scene tests: TGA pictures and ".db" databases
// written by the repository's scene-database writer, served from memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/display.h"
#include "engine/render3d/mesh_render_list.h"
#include "platform/d3d9/d3d9.h"
#include "tools/scene3d/db_writer.h"
#include "tools/scene3d/memory_loader.h"

namespace scene_test {

inline const int32_t kD24S8 = CPixelFormat("d24s8").GetId();

using MemoryFiles = tools::CMemoryFiles;

// An uncompressed true-colour TGA, top-down, every pixel the given colour
// (0xAARRGGBB; 24-bit files drop the alpha).
inline std::vector<uint8_t> SolidTga(int width, int height, int bits, uint32_t colour) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = uint8_t(width);
    out[13] = uint8_t(width >> 8);
    out[14] = uint8_t(height);
    out[15] = uint8_t(height >> 8);
    out[16] = uint8_t(bits);
    out[17] = uint8_t(0x20 | (bits == 32 ? 8 : 0));
    for (int i = 0; i < width * height; ++i)
        for (int b = 0; b < bits / 8; ++b) out.push_back(uint8_t(colour >> (8 * b)));
    return out;
}

// A square of two faces in the z = 0 plane of its node, facing -z, one
// material group per name given.
inline CMeshRecord Square(const std::string& name, float half, std::vector<std::string> materials) {
    CMeshRecord m;
    m.name = name;
    m.vertices = {C3DVector(-half, -half, 0), C3DVector(half, -half, 0), C3DVector(half, half, 0),
                  C3DVector(-half, half, 0)};
    m.vertexCount = 4;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.indices = {0, 2, 1, 0, 3, 2};
    m.materialNames = std::move(materials);
    if (m.materialNames.size() >= 2)
        m.groupFaceCounts = {1, 1};
    else
        m.groupFaceCounts = {2};
    m.faceMaterials = m.materialNames.size() >= 2 ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{0, 0};
    m.bounds = COrientedBox(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half,
                            half, 0.01f);
    return m;
}

// A render mesh of two faces: a square `half` wide each way in the plane z
// of its node, in one material slot.
inline CRenderMesh RenderSquare(C3DMaterial* material, float half, float z) {
    CRenderMesh mesh;
    mesh.positions = {C3DVector(-half, -half, z), C3DVector(half, -half, z), C3DVector(half, half, z),
                      C3DVector(-half, half, z)};
    mesh.cornerPositions = {0, 1, 2, 0, 2, 3};
    CRenderSlot slot;
    slot.faceCount = 2;
    slot.material = material;
    mesh.slots.push_back(slot);
    mesh.bounds = COrientedBox(C3DVector(0, 0, z), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half,
                               half, 1.0f);
    return mesh;
}

inline CNodeRecord Node(const std::string& name, const std::string& mesh, const std::string& parent,
                        const C3DVector& position, uint32_t value = 0) {
    CNodeRecord n = tools::NodeRecord(name, mesh, parent, position);
    n.flags = value;
    return n;
}

inline CMaterialRecord Material(const std::string& name, const std::string& texture, uint32_t colour) {
    CMaterialRecord m;
    m.name = name;
    m.textureName = texture;
    // File order of the colour words: ambient, diffuse, emissive, specular.
    m.diffuse = colour;
    m.ambient = colour;
    m.lastFloat = 1.0f;
    return m;
}

// The colour (0xRRGGBB) at the centre of the frame last presented on the
// headless device; 0xDEADBEEF when no frame could be read.
inline uint32_t PresentedCentrePixel() {
    std::vector<uint32_t> pixels(256 * 256);
    UINT w = 0, h = 0;
    if (!d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()) || w == 0 ||
        h == 0)
        return 0xDEADBEEF;
    return pixels[size_t(h / 2) * w + w / 2] & 0xFFFFFF;
}

inline std::vector<uint8_t> Write(const tools::CDbContent& content) {
    return tools::WriteDbFile(content, 18, 18);
}

// A model: a two-sided square 20 wide in the plane of its node "Body",
// showing the picture of the texture file (white diffuse, black ambient).
inline std::vector<uint8_t> PictureSquareModel(const std::string& texture) {
    tools::CDbContent c;
    CMeshRecord box = Square("Box", 10.0f, {"Picture"});
    box.cornerTexCoords = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    c.meshes = {{"Box", box}};
    c.nodes = {{"Body", Node("Body", "Box", "", C3DVector())}};
    CMaterialRecord picture = Material("Picture", texture, 0xFFFFFFFFu);
    picture.ambient = 0xFF000000u;
    picture.flags = 0x20000000;  // two-sided
    c.materials = {{"Picture", picture}};
    return Write(c);
}

// An animation of an automaton state that holds the node "Body" still for
// `frames` frames.
inline std::vector<uint8_t> StillAnimation(int32_t frames = 30) {
    tools::CDbContent c;
    c.meshes = {{"Box", Square("Box", 10.0f, {"Picture"})}};
    c.nodes = {{"Body", Node("Body", "Box", "", C3DVector())}};
    CAnimationRecord track;
    track.name = "Body";
    track.frameCount = frames;
    CLinearVectorKey first, last;
    last.frame = frames;
    track.linearPositionKeys = {first, last};
    track.linearRotationKeys = {CLinearRotationKey()};
    c.animations = {{"Body", track}};
    return Write(c);
}

}  // namespace scene_test
